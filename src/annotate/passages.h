// The passages of a commented file that notes are matched against:
// paragraphs of a docx, slide texts of a pptx, cell texts of a workbook.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/workbook.h"

namespace tavok {

enum class FileKind { WordDocument, Presentation, Spreadsheet, Other };

// The kind of file by the extension of its last component, ASCII-lowercased.
FileKind file_kind_of(std::string_view path);

struct Paragraph {
  std::string text;  // trimmed, never empty
  // Text of the latest heading, this one included; shared by the paragraphs
  // under it. Null before the first heading.
  std::shared_ptr<const std::string> section;
};

struct CellText {
  std::string label;  // Sales!B7
  std::string text;
};

// At most one list is filled, by the file's kind.
struct PassageIndex {
  std::vector<Paragraph> paragraphs;
  std::vector<std::string> slides;  // slide k of the file at position k - 1
  std::vector<CellText> cells;      // sheet order, then row-major
};

// Reads the passages of the file at `path`. Never fails: a missing, damaged
// or foreign file leaves the index empty.
PassageIndex read_passages(std::string_view path, FileKind kind);

// The content of ZIP member `member` of the archive at `path`, when it can be
// read and is UTF-8.
std::optional<std::string> read_archive_text(std::string_view path, std::string_view member);

// The paragraphs of a WordprocessingML main document part.
std::vector<Paragraph> read_document_paragraphs(std::string_view document_xml);

// The text of one PresentationML slide part: runs of a:t, a line feed after
// each a:p.
std::string read_slide_text(std::string_view slide_xml);

// The most paragraphs read from a document: what lies beyond is not looked
// at, so that a document of tens of millions of paragraphs costs bounded
// memory and time (notes quoting it get page labels).
inline constexpr std::size_t kParagraphLimit = 2000000;

// The most cell entries read from a workbook; the bound is checked at row ends.
inline constexpr std::size_t kCellTextLimit = 200001;

// The cell texts of an open workbook, every sheet in order.
std::vector<CellText> read_cell_texts(WorkbookReader& workbook);

// The text a cell contributes: numbers in the shortest round-trip digits
// without exponent, errors as the spreadsheet's codes, dates as their serial.
std::string cell_passage_text(const CellValue& value);

}  // namespace tavok
