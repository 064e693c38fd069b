#include "sheet_write/xlsxwriter_api.h"

#include "base/shared_library.h"

namespace tavok {

namespace {

// The versioned name: the library's interface changes between major versions.
constexpr const char* kLibraryName = "libxlsxwriter.so.4";

}  // namespace

Result<XlsxWriterApi> load_xlsxwriter(const char* soname) {
  LibraryLoader lib(soname, "the spreadsheet writer library");
  XlsxWriterApi api{};
  lib.bind("workbook_new_opt", api.workbook_new_opt);
  lib.bind("workbook_add_worksheet", api.workbook_add_worksheet);
  lib.bind("workbook_validate_sheet_name", api.workbook_validate_sheet_name);
  lib.bind("workbook_close", api.workbook_close);
  lib.bind("lxw_workbook_free", api.lxw_workbook_free);
  lib.bind("worksheet_write_boolean", api.worksheet_write_boolean);
  lib.bind("worksheet_write_number", api.worksheet_write_number);
  lib.bind("worksheet_write_string", api.worksheet_write_string);
  lib.bind("worksheet_write_formula", api.worksheet_write_formula);
  lib.bind("worksheet_write_dynamic_formula", api.worksheet_write_dynamic_formula);
  lib.bind("lxw_strerror", api.lxw_strerror);
  if (auto loaded = lib.finish(); !loaded) return loaded.failure();
  return api;
}

Result<const XlsxWriterApi*> xlsxwriter_api() {
  static const Result<XlsxWriterApi> loaded = load_xlsxwriter(kLibraryName);
  if (!loaded) return loaded.failure();
  return &loaded.value();
}

}  // namespace tavok
