// The names of the tables of an OpenDocument spreadsheet's content.xml,
// found quickly from its bytes, and what a single pass over the member
// needs to tell whether that quick listing would have found the tables it
// finds itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/byte_source.h"

namespace tavok::ods {

enum class TableNameScan { Listed, GaveUp };

// Lists the tables of content.xml without the XML reader (see the scanner in
// ods_table_names.cpp). On Listed, `names` holds the table names in order;
// on GaveUp the document does not have the plain shape the scan follows,
// and the tables are to be listed with the XML reader (list_table_names).
Result<TableNameScan> scan_table_names(ByteSource& content, std::vector<std::string>* names);

// The end tag of a table as writers write it, and as the quick listing
// searches for it.
constexpr std::string_view kTableQname = "table:table";
constexpr std::string_view kTableEnd = "</table:table>";

// Passes content.xml to the XML reader and notes where the bytes
// "</table:table>" occur in it, so that a single pass can tell whether the
// quick listing would have ended each table where the XML reader does (it
// takes the first such bytes after the start tag, be they a nested table's
// end tag or the text of a comment).
class TableEndFinder final : public ByteSource {
 public:
  explicit TableEndFinder(ByteSource& in) : in_(in) {}

  Result<std::size_t> read(char* dst, std::size_t n) override;

  // Whether the first occurrence at or after `from` starts at `end_tag`;
  // the occurrences before it are dropped.
  bool first_from(std::uint64_t from, std::uint64_t end_tag);

  bool lost() const { return lost_; }

 private:
  // A file may hold any number of these bytes ahead of the XML reader;
  // beyond this many the finder stops keeping them and vouches for nothing.
  static constexpr std::size_t kMaxPending = 1u << 16;

  void note(std::uint64_t at);

  void scan(std::string_view chunk);

  ByteSource& in_;
  std::uint64_t offset_ = 0;
  std::string carry_;
  std::deque<std::uint64_t> found_;
  bool lost_ = false;
};

}  // namespace tavok::ods
