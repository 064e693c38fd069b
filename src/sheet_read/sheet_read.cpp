#include "sheet_read/sheet_read.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/path.h"
#include "formats/delimited_reader.h"
#include "formats/file_formats.h"
#include "sheet_read/delimited_sheet.h"
#include "sheet_read/grid.h"
#include "sheet_read/grid_sink.h"

namespace tavok {

SourceKind source_kind(std::string_view path) {
  const FileFormat* format = file_format_of(path);
  if (format && format->content == FileContent::CommaText) return SourceKind::CommaText;
  if (format && format->content == FileContent::TabText) return SourceKind::TabText;
  return SourceKind::Workbook;
}

namespace {

// Writes each sheet into the document as it comes, as the reading of the
// listed sheets below does; stops where that reading would go another way
// (cells out of order, a document too large), which the caller then takes.
class OnePassSheets final : public SheetVisitor {
 public:
  OnePassSheets(std::string& doc, std::size_t max_bytes) : doc_(doc), max_bytes_(max_bytes) {}

  CellSink& begin_sheet(std::string_view name) override {
    std::string sheet = first_ ? "{\"name\":" : ",{\"name\":";
    append_json_string(sheet, name);
    if (doc_.size() + sheet.size() + 8 > max_bytes_) {
      refused_ = true;
      return refuse_;
    }
    first_ = false;
    doc_ += sheet;
    doc_ += ",\"rows\":";
    return sink_.emplace(doc_, max_bytes_);
  }

  bool sheet_done() override {
    if (refused_) return false;
    const bool written = sink_->finish_stream() == GridSink::Stream::Written;
    const bool truncated = sink_->truncated();
    sink_.reset();
    if (!written) return false;
    doc_ += truncated ? ",\"truncated\":true}" : ",\"truncated\":false}";
    return doc_.size() <= max_bytes_;
  }

 private:
  struct Refuse final : CellSink {
    bool cell(std::uint32_t, std::uint32_t, const CellValue&) override { return false; }
  };

  std::string& doc_;
  std::size_t max_bytes_;
  bool first_ = true;
  bool refused_ = false;
  std::optional<GridSink> sink_;
  Refuse refuse_;
};

// The document up to its list of sheets. Keys in byte order: a mark
// ("readOnly" or "saveAs") comes before "sheets".
std::string document_head(std::string_view path) {
  std::string doc = "{";
  const FileFormat* format = file_format_of(path);
  const DocumentMark mark = format ? format->mark : DocumentMark::None;
  if (mark == DocumentMark::ReadOnly) {
    doc += "\"readOnly\":true,";
  } else if (mark == DocumentMark::SaveAs) {
    doc += "\"saveAs\":";
    append_json_string(doc, path_with_extension(path, "xlsx"));
    doc += ',';
  }
  doc += "\"sheets\":[";
  return doc;
}

Failure too_large(std::size_t max_bytes) {
  return fail("the document would be larger than " + std::to_string(max_bytes >> 20) + " MiB");
}

// Where a sheet read from a source left its "rows" and "truncated" text in
// the document, for later sheets of the same source to copy.
struct SourceText {
  bool read = false;
  std::size_t begin = 0, end = 0;
};

// How the rows of one sheet came out.
struct SheetRows {
  bool read = false;  // false: the sheet could not be read
  GridSink::Stream stream = GridSink::Stream::Written;
  bool truncated = false;
};

// The rows of sheet `i`, written into the document as the cells come; cells
// out of order are read again into a sink that holds them.
SheetRows append_sheet_rows(WorkbookReader& reader, std::size_t i, std::string& doc,
                            std::size_t max_bytes) {
  const std::size_t rows_at = doc.size();
  SheetRows rows;
  GridSink sink(doc, max_bytes);
  rows.read = reader.read_sheet(i, sink).ok();
  rows.stream = rows.read ? sink.finish_stream() : GridSink::Stream::Written;
  rows.truncated = sink.truncated();
  if (rows.read && rows.stream == GridSink::Stream::OutOfOrder) {
    doc.resize(rows_at);
    GridSink held;
    rows.read = reader.read_sheet(i, held).ok();
    if (rows.read) {
      rows.stream = held.append_rows_json(doc, max_bytes) ? GridSink::Stream::Written
                                                          : GridSink::Stream::TooLarge;
      rows.truncated = held.truncated();
    }
  }
  return rows;
}

// Sheet `i`, read, after `sheet` (its opening and name); a sheet that can't
// be read is left out (read false).
Result<SourceText> append_read_sheet(WorkbookReader& reader, std::size_t i,
                                     const std::string& sheet, std::string& doc,
                                     std::size_t max_bytes) {
  if (doc.size() + sheet.size() + 8 > max_bytes) return too_large(max_bytes);
  const std::size_t sheet_at = doc.size();
  doc += sheet;
  const std::size_t begin = doc.size();
  doc += ",\"rows\":";
  const SheetRows rows = append_sheet_rows(reader, i, doc, max_bytes);
  if (!rows.read) {
    doc.resize(sheet_at);
    return SourceText{};
  }
  if (rows.stream == GridSink::Stream::TooLarge) return too_large(max_bytes);
  doc += rows.truncated ? ",\"truncated\":true}" : ",\"truncated\":false}";
  return SourceText{true, begin, doc.size()};
}

// A sheet of a source already read, after `sheet`: false when it would make
// the document too large. The size is known before anything is copied; the
// copy is taken from the document itself.
bool append_copied_sheet(const std::string& sheet, const SourceText& text, std::string& doc,
                         std::size_t max_bytes) {
  const std::size_t len = text.end - text.begin;
  if (doc.size() + sheet.size() + len > max_bytes) return false;
  if (doc.size() + sheet.size() + len > doc.capacity()) doc.reserve(max_bytes + 4096);
  doc += sheet;
  doc.append(doc, text.begin, len);
  return true;
}

// The listed sheets, in order. Sheets that share one source (a file may list
// thousands of sheets on one part) are read once: later ones copy the text
// of the first, or are left out like it.
Result<void> append_listed_sheets(WorkbookReader& reader, std::string& doc, std::size_t max_bytes) {
  const std::vector<std::string>& names = reader.sheet_names();
  std::unordered_map<std::string, SourceText> by_source;
  bool first = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string source = reader.sheet_source(i);
    auto seen = source.empty() ? by_source.end() : by_source.find(source);
    if (seen != by_source.end() && !seen->second.read) continue;
    std::string sheet = first ? "{\"name\":" : ",{\"name\":";
    append_json_string(sheet, names[i]);
    if (seen != by_source.end()) {
      if (!append_copied_sheet(sheet, seen->second, doc, max_bytes)) return too_large(max_bytes);
    } else {
      auto text = append_read_sheet(reader, i, sheet, doc, max_bytes);
      if (!text) return text.failure();
      if (!source.empty()) by_source[source] = *text;
      if (!text->read) continue;
    }
    first = false;
    if (doc.size() > max_bytes) return too_large(max_bytes);
  }
  return {};
}

}  // namespace

Result<std::string> read_workbook_document(WorkbookReader& reader, std::string_view path,
                                           std::size_t max_bytes) {
  std::string doc = document_head(path);
  // A reader that can vouch for one pass gives the same sheets without
  // listing them first; where it cannot, the document starts again, and a
  // too large one is refused below as it is refused there.
  const std::size_t head = doc.size();
  if (OnePassSheets once(doc, max_bytes); reader.read_sheets_in_one_pass(once)) {
    doc += "]}";
    return doc;
  }
  doc.resize(head);
  if (auto listed = list_workbook_sheets(reader, path); !listed) return listed.failure();
  if (auto sheets = append_listed_sheets(reader, doc, max_bytes); !sheets) {
    return sheets.failure();
  }
  doc += "]}";
  return doc;
}

namespace {

JobResult read_delimited(std::string_view path, char delimiter, std::string_view kind_name) {
  auto reader = DelimitedReader::open(path, delimiter);
  if (!reader) return JobResult::error("Couldn't open the file: " + reader.error());
  std::string doc = "{\"sheets\":[";
  Result<void> sheet = append_delimited_sheet_json(doc, **reader, path);
  if (!sheet) {
    return JobResult::error("The file isn't valid " + std::string(kind_name) + ": " +
                            sheet.error());
  }
  doc += "]}";
  return JobResult::output(std::move(doc));
}

}  // namespace

JobResult run_sheet_read(std::string_view path) {
  switch (source_kind(path)) {
    case SourceKind::CommaText:
      return read_delimited(path, ',', "CSV");
    case SourceKind::TabText:
      return read_delimited(path, '\t', "TSV");
    case SourceKind::Workbook:
      break;
  }
  auto opened = open_workbook_any(path, /*one_pass=*/true);
  if (!opened) return JobResult::error("Couldn't read the workbook: " + opened.error());
  auto doc = read_workbook_document(**opened, path);
  opened->reset();  // the file is closed before the output is written
  if (!doc) return JobResult::error("Couldn't read the workbook: " + doc.error());
  return JobResult::output(std::move(*doc));
}

}  // namespace tavok
