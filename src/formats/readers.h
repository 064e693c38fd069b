// The openers of the individual workbook formats; open_workbook dispatches
// to them.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "formats/workbook.h"

namespace tavok {

Result<std::unique_ptr<WorkbookReader>> open_xls(std::string_view path);
Result<std::unique_ptr<WorkbookReader>> open_xlsx(std::string_view path);
Result<std::unique_ptr<WorkbookReader>> open_xlsb(std::string_view path);
Result<std::unique_ptr<WorkbookReader>> open_ods(std::string_view path);
// Leaves the listing of the tables to list_sheets(), for a caller that
// reads them with read_sheets_in_one_pass().
Result<std::unique_ptr<WorkbookReader>> open_ods_unlisted(std::string_view path);

}  // namespace tavok
