#include "formats/ods_tables.h"

namespace tavok::ods {

Result<bool> TableCursor::next_table(bool* empty_element, std::string* name) {
  while (!done_) {
    XmlEvent ev = xml_.next();
    switch (ev) {
      case XmlEvent::Error:
        return fail(xml_.error());
      case XmlEvent::End:
        done_ = true;
        break;
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag: {
        bool empty = ev == XmlEvent::EmptyTag;
        if (!start_tag(empty, name)) break;
        ++next_table_;
        in_table_ = !empty;
        *empty_element = empty;
        return true;
      }
      case XmlEvent::EndTag:
        if (spreadsheet_depth_ != 0 && depth_ == spreadsheet_depth_) done_ = true;
        --depth_;
        names_.clear();
        break;
      default:
        break;
    }
  }
  return false;
}

bool TableCursor::start_tag(bool empty, std::string* name) {
  bool declares = declares_namespaces(xml_);
  if (declares) names_.clear();
  if (!empty) ++depth_;
  El kind = names_.element(xml_);
  bool table = false;
  if (spreadsheet_depth_ == 0) {
    if (kind == El::Spreadsheet) {
      saw_spreadsheet_ = true;
      if (empty) {
        done_ = true;
      } else {
        spreadsheet_depth_ = depth_;
      }
    }
  } else {
    // Tables are the direct children of office:spreadsheet.
    std::size_t level = empty ? depth_ + 1 : depth_;
    table = level == spreadsheet_depth_ + 1 && kind == El::Table;
  }
  if (table) {
    name->clear();
    for (const auto& a : xml_.attributes()) {
      if (names_.attribute(xml_, a.name) == At::Name) {
        if (!xml_resolve_value(a.raw_value, *name)) name->clear();
        break;
      }
    }
  }
  if (declares) names_.clear();
  if (table && !empty) --depth_;  // the table reader counts from inside the table
  return table;
}

Result<void> TableCursor::skip_table() {
  std::size_t inner = 0;
  for (;;) {
    XmlEvent ev = xml_.next();
    if (ev == XmlEvent::Error) return fail(xml_.error());
    if (ev == XmlEvent::End) return fail("the document ends inside a table");
    if (ev == XmlEvent::StartTag) ++inner;
    if (ev == XmlEvent::EndTag) {
      if (inner == 0) break;
      --inner;
    }
  }
  names_.clear();
  in_table_ = false;
  return {};
}

Result<std::vector<std::string>> list_table_names(ByteSource& content) {
  TableCursor tables(content);
  std::vector<std::string> names;
  std::string name;
  bool empty = false;
  for (;;) {
    auto found = tables.next_table(&empty, &name);
    if (!found) return fail("content.xml: " + found.error());
    if (!*found) break;
    names.push_back(name);
    if (!empty) {
      if (auto r = tables.skip_table(); !r) return fail("content.xml: " + r.error());
    }
  }
  if (!tables.saw_spreadsheet()) return fail("content.xml holds no spreadsheet");
  return names;
}

}  // namespace tavok::ods
