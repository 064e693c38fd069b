#include "sheet_write/write_request.h"

#include "base/path.h"
#include "formats/file_formats.h"

namespace tavok {

Result<Book> parse_write_request(std::string_view text) {
  auto book = read_book(text);
  if (!book) return fail("The grid could not be read: " + book.error());
  return std::move(book).value();
}

Result<Target> resolve_target(std::string_view path, std::string_view ext) {
  const FileFormat* format = file_format(ext);
  if (!format || format->save == SaveTarget::Refused) {
    return fail("Tavok can't save this kind of spreadsheet.");
  }
  std::string written = format->save == SaveTarget::BesideAsXlsx ? path_with_extension(path, "xlsx")
                                                                 : std::string(path);
  switch (format->content) {
    case FileContent::CommaText:
      return Target{TargetKind::CommaText, std::move(written)};
    case FileContent::TabText:
      return Target{TargetKind::TabText, std::move(written)};
    default:
      return Target{TargetKind::Workbook, std::move(written)};
  }
}

}  // namespace tavok
