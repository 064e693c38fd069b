// Reading a saved workbook back before it replaces the user's file.
//
// The writer library does not look at the results of its own scratch-file
// writes: on a full disk it reports success for a package whose parts are
// cut short or empty. So the package is read with this program's own
// readers: every member inflated and checked against its size and CRC, and
// every cell of every sheet compared with what the document asked for.
#pragma once

#include <string>

#include "base/result.h"
#include "json/book.h"

namespace tavok {

// Succeeds when the package at `path` holds exactly `book`: one worksheet
// per sheet (one empty "Sheet1" for a book without sheets), named as
// clean_sheet_name gives it, each holding exactly the non-empty cells of the
// document with equal values (a formula cell only has to be there or not;
// its text is the library's to store). The error says what differs.
Result<void> read_back_workbook(const Book& book, const std::string& path);

}  // namespace tavok
