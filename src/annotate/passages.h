// The passages of a commented file that notes are matched against:
// paragraphs of a docx, slide texts of a pptx, cell texts of a workbook.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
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
  std::string_view text;  // trimmed, never empty; in its list's text blocks
  // Text of the latest heading, this one included; shared by the paragraphs
  // under it. Null before the first heading.
  std::shared_ptr<const std::string> section;
};

// The paragraphs of a document, their texts one after another in large
// blocks: a document of two million short paragraphs costs their bytes and
// a view each, not an allocation each. Moving keeps the views valid.
class ParagraphList {
 public:
  ParagraphList() = default;
  ParagraphList(std::initializer_list<Paragraph> paragraphs);
  ParagraphList(ParagraphList&&) = default;
  ParagraphList& operator=(ParagraphList&&) = default;

  // Adds a paragraph with a copy of `text`.
  void add(std::string_view text, std::shared_ptr<const std::string> section);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Paragraph& operator[](std::size_t i) const { return items_[i]; }
  std::deque<Paragraph>::const_iterator begin() const { return items_.begin(); }
  std::deque<Paragraph>::const_iterator end() const { return items_.end(); }

 private:
  // A deque grows by blocks, not by doubling: the list costs its size.
  std::deque<Paragraph> items_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = 0, block_size_ = 0;
};

struct CellText {
  std::string label;  // Sales!B7
  std::string text;
};

// At most one list is filled, by the file's kind.
struct PassageIndex {
  ParagraphList paragraphs;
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
ParagraphList read_document_paragraphs(std::string_view document_xml);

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
