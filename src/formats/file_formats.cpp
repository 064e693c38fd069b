/*
 * Holds two constant tables and answers lookups in them. A path is cut down to its extension,
 * which selects a row of the first table; that row's reader value then matches an entry of the
 * second. Callers get pointers and a span into static storage, so nothing is copied or freed.
 */
#include "formats/file_formats.h"

#include "base/path.h"
#include "formats/readers.h"

namespace tavok {

namespace {

using enum FileContent;
using enum DocumentMark;
using enum SaveTarget;

// Only rows with Workbook content name a reader. The SaveAs mark goes together with BesideAsXlsx,
// so the path announced and the path written agree.
constexpr FileFormat kFormats[] = {
    {"csv", CommaText, std::nullopt, None, SameFile, false},
    {"tsv", TabText, std::nullopt, None, SameFile, false},
    {"xlsx", Workbook, WorkbookFormat::OfficeOpenXml, None, SameFile, true},
    {"xlsm", Workbook, WorkbookFormat::OfficeOpenXml, None, SameFile, true},
    {"xlam", Workbook, WorkbookFormat::OfficeOpenXml, None, Refused, false},
    {"xlsb", Workbook, WorkbookFormat::BinaryOfficeOpenXml, ReadOnly, Refused, true},
    {"xls", Workbook, WorkbookFormat::LegacyBinary, SaveAs, BesideAsXlsx, true},
    {"xla", Workbook, WorkbookFormat::LegacyBinary, None, Refused, false},
    {"ods", Workbook, WorkbookFormat::OpenDocument, SaveAs, BesideAsXlsx, true},
    {"docx", WordDocument, std::nullopt, None, Refused, false},
    {"pptx", Presentation, std::nullopt, None, Refused, false},
};

// Only the last row fills open_unlisted; the others keep its nullptr default.
constexpr WorkbookReaderEntry kReaders[] = {
    {WorkbookFormat::LegacyBinary, open_xls, "Xls error: "},
    {WorkbookFormat::OfficeOpenXml, open_xlsx, "Xlsx error: "},
    {WorkbookFormat::BinaryOfficeOpenXml, open_xlsb, "Xlsb error: "},
    {WorkbookFormat::OpenDocument, open_ods, "Ods error: ", open_ods_unlisted},
};

}  // namespace

// The comparison is exact: "csv" finds the first row, "CSV" finds none.
const FileFormat* file_format(std::string_view lower_extension) {
  for (const FileFormat& f : kFormats) {
    if (f.extension == lower_extension) return &f;
  }
  return nullptr;
}

const FileFormat* file_format_of(std::string_view path) {
  return file_format(source_extension(path));
}

std::span<const WorkbookReaderEntry> workbook_readers() {
  return kReaders;
}

}  // namespace tavok
