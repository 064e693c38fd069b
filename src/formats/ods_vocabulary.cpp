#include "formats/ods_vocabulary.h"

namespace tavok::ods {

Ns ns_of_uri(std::string_view uri) {
  if (uri == kOfficeNs) return Ns::Office;
  if (uri == kTableNs) return Ns::Table;
  if (uri == kTextNs) return Ns::Text;
  if (uri == kCalcextNs) return Ns::Calcext;
  return Ns::Other;
}

El element_kind(Ns ns, std::string_view local) {
  switch (ns) {
    case Ns::Office:
      if (local == "spreadsheet") return El::Spreadsheet;
      if (local == "annotation") return El::Annotation;
      break;
    case Ns::Table:
      if (local == "table") return El::Table;
      if (local == "table-row") return El::Row;
      if (local == "table-cell" || local == "covered-table-cell") return El::Cell;
      break;
    case Ns::Text:
      if (local == "p" || local == "h") return El::Para;
      if (local == "s") return El::Space;
      if (local == "tab") return El::Tab;
      if (local == "line-break") return El::LineBreak;
      if (local == "list" || local == "list-item" || local == "list-header") return El::List;
      break;
    default:
      break;
  }
  return El::Other;
}

At attribute_kind(Ns ns, std::string_view local) {
  switch (ns) {
    case Ns::Table:
      if (local == "number-columns-repeated") return At::ColumnsRepeated;
      if (local == "number-rows-repeated") return At::RowsRepeated;
      if (local == "name") return At::Name;
      if (local == "formula") return At::Formula;
      break;
    case Ns::Office:
      if (local == "value-type") return At::ValueType;
      if (local == "value") return At::Value;
      if (local == "boolean-value") return At::BooleanValue;
      if (local == "date-value") return At::DateValue;
      if (local == "time-value") return At::TimeValue;
      if (local == "string-value") return At::StringValue;
      break;
    case Ns::Calcext:
      if (local == "value-type") return At::CalcValueType;
      break;
    case Ns::Text:
      if (local == "c") return At::SpaceCount;
      break;
    default:
      break;
  }
  return At::Other;
}

bool is_xmlns(std::string_view name) {
  return name.size() >= 5 && name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' &&
         name[4] == 's' && (name.size() == 5 || name[5] == ':');
}

bool declares_namespaces(const XmlPullReader& xml) {
  for (const auto& a : xml.attributes()) {
    if (is_xmlns(a.name)) return true;
  }
  return false;
}

}  // namespace tavok::ods
