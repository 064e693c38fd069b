#include "annotate/locate.h"

#include <gtest/gtest.h>

#include <random>

#include "annotate/kept_text.h"
#include "annotate/substring_index.h"

namespace tavok {
namespace {

TEST(NormalizePassage, CollapsesWhiteSpaceAndLowercases) {
  EXPECT_EQ(normalize_passage("  Hello,\t\n  WORLD  "), "hello, world");
  EXPECT_EQ(normalize_passage("a\xC2\xA0\xE2\x80\x83"
                              "B"),
            "a b");  // NBSP, em space
  EXPECT_EQ(normalize_passage("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(normalize_passage(" \n\t "), "");
  // Final sigma is decided on the joined text.
  EXPECT_EQ(normalize_passage("\xCE\x9F\xCE\xA3\n x"), "\xCE\xBF\xCF\x82 x");
}

struct MatchCase {
  const char* passage;
  const char* quote;
  bool matches;
};

class PassageMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PassageMatches, FollowsHeadAndTailRule) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(passage_matches(c.passage, c.quote), c.matches) << c.passage << " / " << c.quote;
}

// 60 characters: the first 40 are in one paragraph, the rest in the next.
constexpr const char* kFirst40 = "The committee approved the annual budget";
constexpr const char* kLong60 = "The committee approved the annual budget after long debates";

INSTANTIATE_TEST_SUITE_P(
    Locate, PassageMatches,
    ::testing::Values(
        MatchCase{"Some text here", "", false}, MatchCase{"Some text here", " \n ", false},
        MatchCase{"Some Text\n\nhere", "some   TEXT here", true}, MatchCase{"abc", "abcd", false},
        // 20 characters must occur whole.
        MatchCase{"twenty characters xx", "twenty characters xy", false},
        MatchCase{kFirst40, kLong60, true},
        MatchCase{"after long debates on cost, the committee approved the annual budget", kLong60,
                  true},
        // Tail only: the last 40 characters.
        MatchCase{"the annual budget after long debates", kLong60, false},
        MatchCase{"committee approved the annual budget after long debates", kLong60, true},
        // The head is the first 40 characters, trimmed.
        MatchCase{"abcdefghijklmnopqrstuvwxyz0123456789abc",
                  "abcdefghijklmnopqrstuvwxyz0123456789abc  missing", true},
        MatchCase{"abcdefghijklmnopqrstuvwxyz0123456789ab",
                  "abcdefghijklmnopqrstuvwxyz0123456789abcd missing", false},
        // Characters, not bytes: 24 two-byte letters count as 24.
        MatchCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                  "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                  "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                  "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                  "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 and something that is not there",
                  true}));

Note note(std::string quote, std::uint64_t page = 0, std::string location = "") {
  Note n;
  n.quote = kept(std::move(quote));
  n.page = page;
  n.location = kept(std::move(location));
  return n;
}

PassageIndex word_document() {
  PassageIndex index;
  auto budget = std::make_shared<const std::string>("Budget");
  index.paragraphs = {
      {"Opening words before any heading.", nullptr},
      {"Budget", budget},
      {"The budget grows by ten percent.", budget},
      {"Staff numbers stay the same.", budget},
  };
  return index;
}

struct LabelCase {
  FileKind kind;
  Note note;
  const char* label;
};

class LocateNote : public ::testing::TestWithParam<LabelCase> {};

PassageIndex index_for(FileKind kind) {
  PassageIndex index;
  switch (kind) {
    case FileKind::WordDocument:
      return word_document();
    case FileKind::Presentation:
      index.slides = {"Intro\n", "\n  \nQuarterly results\nRevenue up\n", "Thanks\n", "",
                      "Appendix\n"};
      return index;
    case FileKind::Spreadsheet:
      index.cells = {{"Sales!A1", "Region"}, {"Sales!B1", "Total"},
                     {"Sales!A2", "North"},  {"Sales!B2", "1200"},
                     {"Sales!C2", "ok"},     {"Data!AB7", "Northern lights"}};
      return index;
    case FileKind::Other:
      break;
  }
  return index;
}

TEST_P(LocateNote, GivesLabel) {
  const LabelCase& c = GetParam();
  PassageIndex index = index_for(c.kind);
  EXPECT_EQ(locate_note(c.note, c.kind, index), c.label);
  // The batch form gives the same.
  EXPECT_EQ(locate_notes({c.note}, c.kind, index).front(), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LocateNote,
    ::testing::Values(
        // A given location wins, trimmed, whatever the kind.
        LabelCase{FileKind::WordDocument, note("The budget grows", 2, "  Intro, line 3 \n"),
                  "Intro, line 3"},
        LabelCase{FileKind::Spreadsheet, note("North", 0, "\t"), "Cell Sales!A2"},
        LabelCase{FileKind::WordDocument, note("budget GROWS by", 2),
                  "Section \"Budget\", paragraph 3 (page 2)"},
        LabelCase{FileKind::WordDocument, note("the budget grows", 0),
                  "Section \"Budget\", paragraph 3 (page 1)"},
        LabelCase{FileKind::WordDocument, note("budget", 5), "Paragraph 2 (page 5)"},
        LabelCase{FileKind::WordDocument, note("opening words"), "Paragraph 1 (page 1)"},
        LabelCase{FileKind::WordDocument, note("nowhere to be found", 4), "Page 4"},
        LabelCase{FileKind::WordDocument, note(""), "Page 1"},
        LabelCase{FileKind::Presentation, note("revenue up"), "Slide 2 \"Quarterly results\""},
        LabelCase{FileKind::Presentation, note("nothing like it", 7), "Slide 7"},
        LabelCase{FileKind::Presentation, note("nothing like it", 2),
                  "Slide 2 \"Quarterly results\""},
        LabelCase{FileKind::Presentation, note("nothing like it", 0), "Slide 1 \"Intro\""},
        LabelCase{FileKind::Presentation, note("nothing like it", 4), "Slide 4"},
        LabelCase{FileKind::Spreadsheet, note("north"), "Cell Sales!A2"},
        LabelCase{FileKind::Spreadsheet, note("northern"), "Cell Data!AB7"},
        // Across cells: no single cell matches; the first cell (of 3 bytes or
        // more) inside the quote stands for it. "ok" is too short.
        LabelCase{FileKind::Spreadsheet, note("North\t1200\tok"), "Cell Sales!A2"},
        LabelCase{FileKind::Spreadsheet, note("x ok y", 3), "Page 3"},
        LabelCase{FileKind::Spreadsheet, note("total\nregion"), "Cell Sales!A1"},
        LabelCase{FileKind::Other, note("anything", 9), "Page 9"}));

TEST(LocateNote, EmptyIndexFallsBack) {
  PassageIndex empty;
  EXPECT_EQ(locate_note(note("x", 3), FileKind::WordDocument, empty), "Page 3");
  EXPECT_EQ(locate_note(note("x", 3), FileKind::Presentation, empty), "Slide 3");
  EXPECT_EQ(locate_note(note("x", 0), FileKind::Spreadsheet, empty), "Page 1");
  EXPECT_EQ(locate_note(note("x", 18446744073709551615ull), FileKind::Presentation, empty),
            "Slide 18446744073709551615");
}

// The batch search must agree with matching each note against each passage
// in turn, also for quotes that share prefixes and suffixes and repeat.
TEST(LocateNotes, AgreesWithPassageByPassageSearch) {
  std::mt19937 rng(12345);
  const std::vector<std::string> words = {"alpha", "Beta", "gamma",   "delta",
                                          "ab",    "a",    "b",       "\xC3\x89t\xC3\xA9",
                                          "  ",    "\n",   "alphabet"};
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += words[rng() % words.size()];
      s += ' ';
    }
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    PassageIndex index;
    for (int p = 0; p < 40; ++p) {
      std::string t = text(1 + static_cast<int>(rng() % 12));
      if (!normalize_passage(t).empty()) {
        index.paragraphs.add(t, nullptr);
        index.slides.push_back(t);
        index.cells.push_back({"S!A" + std::to_string(p + 1), t});
      }
    }
    std::vector<Note> notes;
    for (int n = 0; n < 60; ++n) notes.push_back(note(text(1 + static_cast<int>(rng() % 10))));
    notes.push_back(notes.front());
    for (FileKind kind : {FileKind::WordDocument, FileKind::Presentation, FileKind::Spreadsheet}) {
      std::vector<std::string> batch = locate_notes(notes, kind, index);
      for (std::size_t n = 0; n < notes.size(); ++n) {
        std::string expected = "Page 1";
        if (kind == FileKind::Presentation) expected = locate_note(note("\x01", 1), kind, index);
        std::size_t count = kind == FileKind::WordDocument   ? index.paragraphs.size()
                            : kind == FileKind::Presentation ? index.slides.size()
                                                             : index.cells.size();
        std::size_t hit = count;
        for (std::size_t p = 0; p < count; ++p) {
          std::string_view t = kind == FileKind::WordDocument   ? index.paragraphs[p].text
                               : kind == FileKind::Presentation ? index.slides[p]
                                                                : index.cells[p].text;
          if (passage_matches(t, notes[n].quote)) {
            hit = p;
            break;
          }
        }
        if (hit == count && kind == FileKind::Spreadsheet) {
          std::string q = normalize_passage(notes[n].quote);
          for (std::size_t p = 0; p < count; ++p) {
            std::string t = normalize_passage(index.cells[p].text);
            if (t.size() >= 3 && q.find(t) != std::string::npos) {
              hit = p;
              break;
            }
          }
        }
        if (hit < count) {
          if (kind == FileKind::WordDocument) {
            expected = "Paragraph " + std::to_string(hit + 1) + " (page 1)";
          } else if (kind == FileKind::Spreadsheet) {
            expected = "Cell " + index.cells[hit].label;
          } else {
            Note probe = note("\x01", hit + 1);
            expected = locate_note(probe, kind, index);
          }
        }
        ASSERT_EQ(batch[n], expected) << "round " << round << " note " << n;
      }
    }
  }
}

}  // namespace
}  // namespace tavok

namespace tavok {
namespace {

// The suffix automaton against plain substring search, on texts over a small
// alphabet (many repeats, so states are split and rows made dense).
TEST(SubstringIndex, AgreesWithFind) {
  std::mt19937 rng(7);
  auto random_text = [&](std::size_t n, const char* alphabet, std::size_t k) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % k];
    return s;
  };
  for (int round = 0; round < 30; ++round) {
    SubstringIndex index;
    std::vector<std::string> texts;
    for (int t = 0; t < 5; ++t) {
      texts.push_back(random_text(rng() % 60, "abcdefghijklmnopqrstuvwxyz", 2 + round % 20));
      index.add(texts.back(), '\n');
    }
    for (int probe = 0; probe < 200; ++probe) {
      std::string s = random_text(1 + rng() % 6, "abcdefghijklmnopqrstuvwxyz", 2 + round % 20);
      bool expected = false;
      for (const std::string& t : texts) expected = expected || t.find(s) != std::string::npos;
      ASSERT_EQ(index.contains(s), expected) << s;
    }
  }
}

}  // namespace
}  // namespace tavok
