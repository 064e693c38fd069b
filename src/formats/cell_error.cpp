#include "formats/workbook.h"

namespace tavok {

namespace {
struct ErrorTexts {
  std::string_view name, code;
};
// Indexed by CellError.
constexpr ErrorTexts kErrorTexts[] = {
    {"#Div0", "#DIV/0!"}, {"#NA", "#N/A"},   {"#Name", "#NAME?"},   {"#Null", "#NULL!"},
    {"#Num", "#NUM!"},    {"#Ref", "#REF!"}, {"#Value", "#VALUE!"}, {"#GettingData", "#DATA!"},
};
constexpr std::string_view kGettingDataAlias = "#GETTING_DATA";
}  // namespace

std::string_view cell_error_name(CellError e) {
  return kErrorTexts[static_cast<int>(e)].name;
}
std::string_view cell_error_code(CellError e) {
  return kErrorTexts[static_cast<int>(e)].code;
}

std::optional<CellError> cell_error_from_code(std::string_view code) {
  for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
    if (kErrorTexts[i].code == code) return static_cast<CellError>(i);
  }
  if (code == kGettingDataAlias) return CellError::GettingData;
  return std::nullopt;
}

}  // namespace tavok
