// Every file extension the jobs know, in one table: which reader opens it,
// the mark sheet-read gives its document, where sheet-write saves it, and
// what annotate reads from it. Adding a format is a row here plus its reader.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "formats/workbook.h"

namespace tavok {

// What the file holds, as far as the jobs care.
enum class FileContent { CommaText, TabText, Workbook, WordDocument, Presentation };

// The mark at the head of a sheet-read document.
enum class DocumentMark {
  None,
  ReadOnly,  // "readOnly": true; Tavok cannot write the format back
  SaveAs,    // "saveAs": the path with the extension "xlsx"
};

// Where sheet-write puts an edited grid.
enum class SaveTarget {
  Refused,       // "Tavok can't save this kind of spreadsheet."
  SameFile,      // replaces the file in its own format
  BesideAsXlsx,  // written as xlsx beside the source (the saveAs path)
};

struct FileFormat {
  std::string_view extension;  // lower case
  FileContent content;
  std::optional<WorkbookFormat> reader;  // chosen when the extension is written in lower case
  DocumentMark mark = DocumentMark::None;
  SaveTarget save = SaveTarget::Refused;
  bool annotate_cells = false;  // annotate labels notes with the cells they quote
};

// The row for a lower-case extension, or null.
const FileFormat* file_format(std::string_view lower_extension);

// The row for the extension of `path`, compared in lower case, or null.
const FileFormat* file_format_of(std::string_view path);

// How each workbook format is opened and named in its messages. The order is
// the order in which a file of unknown kind is tried. An opener's failures
// are bare descriptions; open_workbook puts the prefix in front.
struct WorkbookReaderEntry {
  WorkbookFormat format;
  Result<std::unique_ptr<WorkbookReader>> (*open)(std::string_view path);
  std::string_view prefix;  // "Xls error: "
  // The opening that leaves the sheets unlisted, for readers that can read
  // them in one pass; nullptr for the others.
  Result<std::unique_ptr<WorkbookReader>> (*open_unlisted)(std::string_view path) = nullptr;
};
std::span<const WorkbookReaderEntry> workbook_readers();

}  // namespace tavok
