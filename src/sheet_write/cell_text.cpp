#include "sheet_write/cell_text.h"

#include <charconv>

namespace tavok {

void append_cell_text(std::string& out, const GridCell& cell) {
  char buf[24];
  switch (cell.kind) {
    case GridCell::Kind::Null:
      return;
    case GridCell::Kind::Boolean:
      out += cell.boolean ? "true" : "false";
      return;
    case GridCell::Kind::Text:
    case GridCell::Kind::Json:
      out += cell.text;
      return;
    case GridCell::Kind::Double:
      append_json_double(out, cell.d);
      return;
    case GridCell::Kind::Unsigned:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, cell.u).ptr);
      return;
    case GridCell::Kind::Negative:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, cell.i).ptr);
      return;
  }
}

std::string cell_text(const GridCell& cell) {
  std::string out;
  append_cell_text(out, cell);
  return out;
}

}  // namespace tavok
