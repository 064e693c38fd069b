#include <string>

#include "formats/workbook.h"

namespace tavok {

namespace {
struct RelationshipKind {
  std::string_view type_name;
  SheetKind kind;
};
constexpr RelationshipKind kRelationshipKinds[] = {
    {"worksheet", SheetKind::Worksheet}, {"chartsheet", SheetKind::Chart},
    {"xlMacrosheet", SheetKind::Macro},  {"xlIntlMacrosheet", SheetKind::Macro},
    {"dialogsheet", SheetKind::Dialog},
};
}  // namespace

std::string quoted_sheet_name(std::string_view name) {
  std::string out = "'";
  for (char c : name) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return out + "'";
}

SheetKind sheet_kind_of_relationship(std::string_view type_name) {
  for (const RelationshipKind& r : kRelationshipKinds) {
    if (r.type_name == type_name) return r.kind;
  }
  return SheetKind::Unknown;
}

Failure unreadable_sheet(std::string_view sheet, SheetKind kind) {
  return fail(quoted_sheet_name(sheet) +
              (kind == SheetKind::Module ? " is a Visual Basic module" : " is not a worksheet"));
}

}  // namespace tavok
