// Passages of the files the annotate job reads: paragraphs of a docx, slide
// texts of a pptx (both through the ZIP archive and the XML pull reader) and
// cell texts of a workbook.

#include <algorithm>
#include <string>

#include "annotate/passages.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "formats/utf16_source.h"
#include "formats/xml_pull.h"
#include "formats/zip_archive.h"

namespace tavok {

namespace {

// Passes a ZIP member through to the XML reader while checking that its
// bytes are UTF-8 as a whole; the member reader itself checks size and CRC.
// A member that fails either way counts as unreadable, whatever the XML
// reader made of its beginning.
class CheckedMember final : public ByteSource {
 public:
  explicit CheckedMember(ByteSource& in) : in_(in) {}

  Result<std::size_t> read(char* dst, std::size_t n) override {
    if (bad_) return fail("unreadable member");
    Result<std::size_t> got = in_.read(dst, n);
    if (!got) {
      bad_ = true;
      return got;
    }
    if (*got == 0) {
      if (!utf8_.complete()) bad_ = true;
      done_ = true;
    } else if (!utf8_.feed(dst, *got)) {
      bad_ = true;
      return fail("member is not UTF-8");
    }
    return got;
  }

  // Reads what the XML reader left, so that the whole member is checked.
  bool finish() {
    char buf[16384];
    while (!bad_ && !done_) {
      if (!read(buf, sizeof buf)) break;
    }
    return !bad_;
  }

 private:
  ByteSource& in_;
  bool bad_ = false;
  bool done_ = false;
  Utf8StreamValidator utf8_;
};

// Runs `consume` (which reads events from an XmlPullReader) over the member
// `name`; false when the member is missing or cannot be read whole as UTF-8
// (a UTF-16 member is decoded first).
template <class Consume>
bool read_member_xml(const ZipArchive& zip, std::string_view name, Consume&& consume) {
  const ZipEntry* entry = zip.find(name);
  if (!entry) return false;
  auto member = zip.open_member(*entry);
  if (!member) return false;
  Utf16Source decoded(**member);
  CheckedMember checked(decoded);
  {
    XmlPullReader xml(checked);
    consume(xml);
  }
  return checked.finish();
}

class ParagraphCollector {
 public:
  void run(XmlPullReader& xml) {
    for (;;) {
      XmlEvent ev = xml.next();
      switch (ev) {
        case XmlEvent::StartTag:
        case XmlEvent::EmptyTag: {
          std::string_view name = xml.name();
          if (name == "w:p") {
            text_.clear();
            style_.clear();
          } else if (name == "w:t") {
            // An empty <w:t/> holds no text and has no end tag to turn
            // capture off again, so it leaves capture as it is.
            if (ev == XmlEvent::StartTag) capture_ = true;
          } else if (name == "w:tab") {
            text_ += ' ';
          } else if (name == "w:pStyle") {
            // A repeated w:val is a malformed attribute and is passed
            // over, so the first one gives the style.
            for (const XmlAttribute& a : xml.attributes()) {
              if (a.name == "w:val") {
                style_.assign(a.raw_value);
                break;
              }
            }
          }
          break;
        }
        case XmlEvent::EndTag: {
          std::string_view name = xml.name();
          if (name == "w:t") {
            capture_ = false;
          } else if (name == "w:p") {
            finish_paragraph();
            if (paragraphs_.size() >= kParagraphLimit) return;
          }
          break;
        }
        case XmlEvent::Text:
          if (capture_) text_ += xml.text();
          break;
        case XmlEvent::UnresolvedText:  // dropped whole; capture stays on
        case XmlEvent::CData:
          break;
        case XmlEvent::End:
        case XmlEvent::Error:
          return;  // an unfinished paragraph is dropped
      }
    }
  }

  ParagraphList take() { return std::move(paragraphs_); }

 private:
  void finish_paragraph() {
    std::string style = unicode_lowercase(style_);
    std::string_view text = trim_unicode_white_space(text_);
    bool heading = (style.size() >= 7 && style.compare(0, 7, "heading") == 0) || style == "title";
    if (text.empty()) return;  // empty paragraphs and headings are not counted
    if (heading) section_ = std::make_shared<const std::string>(text);
    paragraphs_.add(text, section_);
  }

  std::string text_, style_;
  bool capture_ = false;
  std::shared_ptr<const std::string> section_;
  ParagraphList paragraphs_;
};

std::string collect_slide_text(XmlPullReader& xml) {
  std::string text;
  bool capture = false;
  for (;;) {
    switch (xml.next()) {
      case XmlEvent::StartTag:
        if (xml.name() == "a:t") capture = true;
        break;
      case XmlEvent::EndTag:
        if (xml.name() == "a:t") {
          capture = false;
        } else if (xml.name() == "a:p") {
          text += '\n';
        }
        break;
      case XmlEvent::Text:
        if (capture) text += xml.text();
        break;
      case XmlEvent::EmptyTag:
      case XmlEvent::UnresolvedText:
      case XmlEvent::CData:
        break;
      case XmlEvent::End:
      case XmlEvent::Error:
        return text;
    }
  }
}

// The most slides read; the list stops earlier at the first missing one.
constexpr int kMaxSlides = 2001;

}  // namespace

namespace {
// Paragraph texts go into blocks of this size; a longer text gets a block
// of its own.
constexpr std::size_t kParagraphBlock = std::size_t{1} << 20;
}  // namespace

ParagraphList::ParagraphList(std::initializer_list<Paragraph> paragraphs) {
  for (const Paragraph& p : paragraphs) add(p.text, p.section);
}

void ParagraphList::add(std::string_view text, std::shared_ptr<const std::string> section) {
  if (blocks_.empty() || block_size_ - block_used_ < text.size()) {
    block_size_ = std::max(kParagraphBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  std::copy(text.begin(), text.end(), at);
  block_used_ += text.size();
  items_.push_back(Paragraph{std::string_view(at, text.size()), std::move(section)});
}

ParagraphList read_document_paragraphs(std::string_view document_xml) {
  XmlPullReader xml(document_xml);
  ParagraphCollector collector;
  collector.run(xml);
  return collector.take();
}

std::string read_slide_text(std::string_view slide_xml) {
  XmlPullReader xml(slide_xml);
  return collect_slide_text(xml);
}

std::optional<std::string> read_archive_text(std::string_view path, std::string_view member) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::nullopt;
  auto data = (*zip)->read_member(member, kZipMaxMemberSize);
  if (!data) return std::nullopt;
  auto text = xml_text_as_utf8(std::move(*data));
  if (!text || !utf8_valid(*text)) return std::nullopt;
  return std::move(*text);
}

PassageIndex read_passages(std::string_view path, FileKind kind) {
  PassageIndex index;
  switch (kind) {
    case FileKind::WordDocument: {
      auto zip = ZipArchive::open(path);
      if (!zip) break;
      ParagraphCollector collector;
      if (read_member_xml(**zip, "word/document.xml",
                          [&](XmlPullReader& xml) { collector.run(xml); })) {
        index.paragraphs = collector.take();
      }
      break;
    }
    case FileKind::Presentation: {
      // One opening of the archive serves every slide.
      auto zip = ZipArchive::open(path);
      if (!zip) break;
      for (int k = 1; k <= kMaxSlides; ++k) {
        std::string name = "ppt/slides/slide" + std::to_string(k) + ".xml";
        std::string text;
        if (!read_member_xml(**zip, name,
                             [&](XmlPullReader& xml) { text = collect_slide_text(xml); })) {
          break;
        }
        index.slides.push_back(std::move(text));
      }
      break;
    }
    case FileKind::Spreadsheet: {
      auto workbook = open_workbook_any(path);
      if (workbook) index.cells = read_cell_texts(**workbook);
      break;
    }
    case FileKind::Other:
      break;
  }
  return index;
}

}  // namespace tavok
