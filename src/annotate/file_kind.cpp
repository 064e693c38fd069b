#include "annotate/passages.h"
#include "formats/file_formats.h"

namespace tavok {

FileKind file_kind_of(std::string_view path) {
  const FileFormat* format = file_format_of(path);
  if (!format) return FileKind::Other;
  if (format->content == FileContent::WordDocument) return FileKind::WordDocument;
  if (format->content == FileContent::Presentation) return FileKind::Presentation;
  return format->annotate_cells ? FileKind::Spreadsheet : FileKind::Other;
}

}  // namespace tavok
