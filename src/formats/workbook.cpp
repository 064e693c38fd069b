#include "formats/workbook.h"

#include "base/message_text.h"
#include "base/path.h"
#include "base/utf8.h"
#include "formats/file_formats.h"

namespace tavok {

namespace {

const WorkbookReaderEntry* reader_of(WorkbookFormat format) {
  for (const WorkbookReaderEntry& r : workbook_readers()) {
    if (r.format == format) return &r;
  }
  return nullptr;
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_workbook(std::string_view path,
                                                      WorkbookFormat format) {
  const WorkbookReaderEntry* reader = reader_of(format);
  if (!reader) return fail("Cannot detect file format");
  auto opened = reader->open(path);
  if (opened.ok()) return opened;
  // The readers quote names from the file in their messages; whatever the
  // file holds, the description stays one line of UTF-8.
  std::string message(reader->prefix);
  message += single_line_text(opened.error());
  return fail(opened.error_kind(), std::move(message));
}

std::string_view workbook_error_prefix(WorkbookFormat format) {
  const WorkbookReaderEntry* reader = reader_of(format);
  return reader ? reader->prefix : std::string_view();
}

Result<std::unique_ptr<WorkbookReader>> open_workbook_any(std::string_view path) {
  // The extension as written: an upper-case one is tried in turn like any
  // unknown one.
  auto ext = path_extension(path);
  if (ext && utf8_valid(*ext)) {
    const FileFormat* known = file_format(*ext);
    if (known && known->reader) return open_workbook(path, *known->reader);
  }
  for (const WorkbookReaderEntry& r : workbook_readers()) {
    auto opened = open_workbook(path, r.format);
    if (opened) return opened;
  }
  return fail("Cannot detect file format");
}

}  // namespace tavok
