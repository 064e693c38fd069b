// Quote matching on arbitrary UTF-8: the batch search over all notes must
// give the same labels as matching every note against every passage in turn.
// Input: passages, then a 0x00 byte, then quotes; each list separated by 0x01.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/locate.h"
#include "base/utf8.h"

namespace {

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = s.find('\x01', begin);
    out.emplace_back(s.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return out;
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavok;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!utf8_valid(text)) return -1;
  std::size_t cut = text.find('\0');
  if (cut == std::string_view::npos) return -1;
  std::vector<std::string> passages = split(text.substr(0, cut));
  std::vector<std::string> quotes = split(text.substr(cut + 1));
  PassageIndex index;
  for (std::size_t p = 0; p < passages.size(); ++p) {
    index.paragraphs.add(passages[p], nullptr);
    index.cells.push_back({"S!A" + std::to_string(p + 1), passages[p]});
  }
  std::vector<Note> notes;
  for (const std::string& q : quotes) {
    Note n;
    n.quote = q;
    notes.push_back(n);
  }
  std::vector<std::string> word = locate_notes(notes, FileKind::WordDocument, index);
  std::vector<std::string> sheet = locate_notes(notes, FileKind::Spreadsheet, index);
  for (std::size_t n = 0; n < notes.size(); ++n) {
    std::size_t hit = passages.size();
    for (std::size_t p = 0; p < passages.size() && hit == passages.size(); ++p) {
      if (passage_matches(passages[p], quotes[n])) hit = p;
    }
    std::string want_word =
        hit < passages.size() ? "Paragraph " + std::to_string(hit + 1) + " (page 1)" : "Page 1";
    if (hit == passages.size()) {
      std::string q = normalize_passage(quotes[n]);
      for (std::size_t p = 0; p < passages.size() && hit == passages.size(); ++p) {
        std::string t = normalize_passage(passages[p]);
        if (t.size() >= 3 && q.find(t) != std::string::npos) hit = p;
      }
    }
    std::string want_sheet =
        hit < passages.size() ? "Cell S!A" + std::to_string(hit + 1) : "Page 1";
    if (word[n] != want_word || sheet[n] != want_sheet) std::abort();
  }
  return 0;
}
