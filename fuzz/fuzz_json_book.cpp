// JSON reading on arbitrary UTF-8 input: the value tree, the Book records
// of sheet-write and the Input and Note records of annotate. A value that
// reads must write back to a text that reads to the same tree, and the
// compact rows of a Book must read like value trees (same values, or the
// same message at the same position).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/json/tree_book.h"
#include "annotate/request.h"
#include "base/utf8.h"
#include "json/book.h"
#include "json/json_read.h"
#include "json/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tavok::utf8_valid(text)) return -1;  // the front end refuses such input
  if (!tavok::test::book_reader_difference(text).empty()) std::abort();
  auto request = tavok::parse_annotate_request(text);
  if (!request.ok() && request.error().rfind("Notes are not valid JSON: ", 0) != 0) std::abort();
  auto value = tavok::parse_json_value(text);
  if (value.ok()) {
    std::string written = tavok::to_json_text(*value);
    auto again = tavok::parse_json_value(written);
    if (!again.ok() || tavok::to_json_text(*again) != written) std::abort();
  } else if (value.error().find(" at line ") == std::string::npos) {
    std::abort();
  }
  return 0;
}
