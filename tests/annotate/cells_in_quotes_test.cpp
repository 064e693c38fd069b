// The second pass over a spreadsheet's cells (the first cell whose text of
// three bytes or more lies inside the quote) when the quotes outweigh the
// cells, checked against a plain search cell by cell.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "annotate/kept_text.h"
#include "annotate/locate.h"

namespace tavok {
namespace {

std::string expected_label(const PassageIndex& index, const Note& note) {
  for (const CellText& c : index.cells) {
    if (passage_matches(c.text, note.quote)) return "Cell " + c.label;
  }
  std::string q = normalize_passage(note.quote);
  for (const CellText& c : index.cells) {
    std::string t = normalize_passage(c.text);
    if (t.size() >= 3 && q.find(t) != std::string::npos) return "Cell " + c.label;
  }
  return "Page 1";
}

TEST(AnnotateCellsInQuotes, LongQuotesAgainstFewCells) {
  std::mt19937 rng(2024);
  const std::vector<std::string> words = {"North", "south", "Total", "q1", "x", "\xC3\x89t\xC3\xA9",
                                          "1200",  "12",    "00",    "ab"};
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += words[rng() % words.size()] + (rng() % 3 ? " " : "\t");
    return s;
  };
  for (int round = 0; round < 10; ++round) {
    PassageIndex index;
    for (int c = 0; c < 12; ++c) {
      index.cells.push_back({"S!A" + std::to_string(c + 1), text(1 + static_cast<int>(rng() % 3))});
    }
    // A quote of 40 words outweighs all the cells together.
    std::vector<Note> notes(20);
    for (Note& n : notes) n.quote = kept(text(40));
    notes.push_back(notes.front());
    std::vector<std::string> labels = locate_notes(notes, FileKind::Spreadsheet, index);
    for (std::size_t n = 0; n < notes.size(); ++n) {
      ASSERT_EQ(labels[n], expected_label(index, notes[n])) << "round " << round << " note " << n;
    }
  }
}

}  // namespace
}  // namespace tavok
