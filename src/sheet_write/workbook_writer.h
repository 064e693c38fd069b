// A document as an Office Open XML workbook.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/book.h"
#include "sheet_write/save_outcome.h"

namespace tavok {

// The worksheet name for a sheet name: the characters [ ] : * ? / and the
// backslash removed, and control characters, U+FFFE and U+FFFF (which the
// workbook part cannot hold), cut after 31 characters; "Sheet" when
// nothing remains.
std::string clean_sheet_name(std::string_view name);

// How the package reaches the temporary file: through an anonymous memory
// file that is then copied (so that write errors carry the system's error
// number), or written there by the writer library itself, which is what
// happens where memory files are not available.
enum class PackageRoute { MemoryFile, Direct };

// Fails with the early failure that write_workbook would end with (a
// refused sheet name or cell), found without building anything.
Result<void> workbook_refusal(const Book& book);

// Checks the whole document, then builds the workbook and saves it to
// `temp_path`, with the library's scratch files in `scratch_dir` (empty: the
// library's own choice). Refused names and cells are early failures (nothing
// is created); duplicate names and file errors are save failures.
SaveOutcome write_workbook(const Book& book, const std::string& temp_path,
                           PackageRoute route = PackageRoute::MemoryFile,
                           const std::string& scratch_dir = {});

}  // namespace tavok
