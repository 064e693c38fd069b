// The tables of an OpenDocument spreadsheet's content.xml as the XML reader
// finds them: the direct children of office:spreadsheet that are
// table:table elements in the table namespace, walked one after another.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/byte_source.h"
#include "formats/ods_vocabulary.h"
#include "formats/xml_pull.h"

namespace tavok::ods {

class TableCursor {
 public:
  explicit TableCursor(ByteSource& content) : xml_(content) {}

  // Moves past the start tag of the next table. False when the spreadsheet
  // has no more tables. `name` gets the table's name, `empty_element`
  // whether its start tag is also its end.
  Result<bool> next_table(bool* empty_element, std::string* name);
  // Reads past the content and the end tag of the table just entered.
  Result<void> skip_table();
  // The table just entered has been read to its end tag (TableReader).
  void table_read() { in_table_ = false; }

  XmlPullReader& xml() { return xml_; }
  NameKinds& names() { return names_; }
  std::size_t next_index() const { return next_table_; }  // of the next table to come
  bool in_table() const { return in_table_; }             // between the start and end tags of one
  bool done() const { return done_; }  // office:spreadsheet or the document has ended
  bool saw_spreadsheet() const { return saw_spreadsheet_; }

 private:
  // A start tag met outside the tables; true when it is a table's.
  bool start_tag(bool empty, std::string* name);

  XmlPullReader xml_;
  NameKinds names_;
  std::size_t depth_ = 0;              // open elements
  std::size_t spreadsheet_depth_ = 0;  // depth inside office:spreadsheet; 0 before it
  std::size_t next_table_ = 0;
  bool saw_spreadsheet_ = false;
  bool in_table_ = false;
  bool done_ = false;
};

// Lists the tables of content.xml with the XML reader: their names in
// order, or the reader's message ("content.xml: ...").
Result<std::vector<std::string>> list_table_names(ByteSource& content);

}  // namespace tavok::ods
