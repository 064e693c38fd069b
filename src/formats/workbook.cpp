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

// The reader that the extension as written chooses; an upper-case one is
// tried in turn like any unknown one.
const WorkbookReaderEntry* reader_by_extension(std::string_view path) {
  auto ext = path_extension(path);
  if (!ext || !utf8_valid(*ext)) return nullptr;
  const FileFormat* known = file_format(*ext);
  return known && known->reader ? reader_of(*known->reader) : nullptr;
}

// The readers quote names from the file in their messages; whatever the
// file holds, the description stays one line of UTF-8.
Failure reader_failure(const WorkbookReaderEntry& reader, const Failure& failure) {
  std::string message(reader.prefix);
  message += single_line_text(failure.message);
  return fail(failure.kind, std::move(message));
}

Result<std::unique_ptr<WorkbookReader>> open_with(const WorkbookReaderEntry& reader,
                                                  std::string_view path, bool unlisted) {
  auto opened = unlisted && reader.open_unlisted ? reader.open_unlisted(path) : reader.open(path);
  if (opened.ok()) return opened;
  return reader_failure(reader, opened.failure());
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_workbook(std::string_view path,
                                                      WorkbookFormat format) {
  const WorkbookReaderEntry* reader = reader_of(format);
  if (!reader) return fail("Cannot detect file format");
  return open_with(*reader, path, /*unlisted=*/false);
}

std::string_view workbook_error_prefix(WorkbookFormat format) {
  const WorkbookReaderEntry* reader = reader_of(format);
  return reader ? reader->prefix : std::string_view();
}

Result<void> list_workbook_sheets(WorkbookReader& reader, std::string_view path) {
  auto listed = reader.list_sheets();
  if (listed.ok()) return listed;
  const WorkbookReaderEntry* entry = reader_by_extension(path);
  if (!entry) return listed;  // opened in turn: listed at its opening
  return reader_failure(*entry, listed.failure());
}

Result<std::unique_ptr<WorkbookReader>> open_workbook_any(std::string_view path, bool one_pass) {
  // Only a reader chosen by the extension may leave its sheets unlisted: one
  // tried in turn must fail at once for the next to be tried.
  if (const WorkbookReaderEntry* chosen = reader_by_extension(path)) {
    return open_with(*chosen, path, one_pass);
  }
  for (const WorkbookReaderEntry& r : workbook_readers()) {
    auto opened = open_workbook(path, r.format);
    if (opened) return opened;
  }
  return fail("Cannot detect file format");
}

}  // namespace tavok
