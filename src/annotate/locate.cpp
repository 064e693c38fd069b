#include "annotate/locate.h"

#include <limits>
#include <optional>
#include <span>

#include "annotate/pattern_automaton.h"
#include "annotate/substring_index.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tavok {

namespace {

// Quotes shorter than this (in scalar values) must occur whole.
constexpr std::size_t kShortQuote = 24;
// How much of a long quote's beginning or end is enough to match.
constexpr std::size_t kQuoteEnd = 40;
// Cell texts shorter than this (in bytes) are too common to locate a quote
// that spans cells.
constexpr std::size_t kMinCellInQuote = 3;

constexpr std::size_t kNone = kNoPassage;

std::string_view quote_head(std::string_view q) {
  return trim_unicode_white_space(q.substr(0, utf8_prefix_bytes(q, kQuoteEnd)));
}

std::string_view quote_tail(std::string_view q) {
  std::size_t n = utf8_count_scalars(q);
  std::size_t skip = n > kQuoteEnd ? utf8_prefix_bytes(q, n - kQuoteEnd) : 0;
  return trim_unicode_white_space(q.substr(skip));
}

bool is_long_quote(std::string_view q) {
  return utf8_count_scalars(q) >= kShortQuote;
}

// normalize_passage into `out`, whose room is kept from one text to the
// next.
void normalize_passage_into(std::string& out, std::string_view text) {
  // Most passages are ASCII: join and lowercase them in one pass.
  out.resize(text.size());
  char* w = out.data();
  bool gap = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) break;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      gap = w != out.data();
      continue;
    }
    if (gap) {
      *w++ = ' ';
      gap = false;
    }
    *w++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (i == text.size()) {
    out.resize(static_cast<std::size_t>(w - out.data()));
    return;
  }
  // Otherwise split at Unicode White_Space, join, and lowercase the joined
  // text as a whole (the final-sigma rule looks at the neighbours).
  std::string joined;
  joined.reserve(text.size());
  gap = false;
  i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t c = utf8_next(text, i);
    if (is_unicode_white_space(c)) {
      gap = !joined.empty();
      continue;
    }
    if (gap) {
      joined += ' ';
      gap = false;
    }
    joined.append(text.substr(start, i - start));
  }
  out = unicode_lowercase(joined);
}

// For every normalized quote, the position of the first passage that
// matches it (as passage_matches decides), or kNone. One automaton holds
// each quote's head and tail (or the whole of a short quote); one pass over
// the passages, each normalized as it comes, records where each pattern
// first occurs. (Normalized passages are not kept: they would be a second
// copy of the passages.)
std::vector<std::size_t> first_matching_batch(const std::vector<std::string_view>& passages,
                                              std::span<const std::string_view> quotes) {
  using Node = PatternAutomaton::Node;
  constexpr Node kNoKey = std::numeric_limits<Node>::max();
  PatternAutomaton automaton;
  // Two keys per quote: head and tail, or the whole quote and none.
  std::vector<Node> keys(2 * quotes.size(), kNoKey);
  for (std::size_t q = 0; q < quotes.size(); ++q) {
    std::string_view quote = quotes[q];
    if (quote.empty()) continue;  // an empty quote matches nothing
    if (is_long_quote(quote)) {
      // The head lies inside the quote, so a passage holding the whole
      // quote holds the head too: the head and the tail decide alone.
      keys[2 * q] = automaton.add(quote_head(quote));
      keys[2 * q + 1] = automaton.add(quote_tail(quote));
    } else {
      keys[2 * q] = automaton.add(quote);
    }
  }
  automaton.build();
  for (Node& key : keys) {
    if (key != kNoKey) key = automaton.node(key);
  }

  // The distinct pattern ends are numbered. out[v]: the deepest pattern end
  // on v's failure chain (v included); link[t]: the next pattern end below
  // pattern end t. Once a pattern has been seen it is spliced out of these
  // chains, so each is reported once.
  const std::size_t n = automaton.node_count();
  std::vector<Node> out(n, kNoKey);
  std::size_t ends = 0;
  for (Node v : keys) {
    if (v != kNoKey && v != PatternAutomaton::kRoot && out[v] == kNoKey) {
      out[v] = static_cast<Node>(ends++);
    }
  }
  // From here on a key is the number of its pattern end, or kAny for an
  // empty head or tail, which would occur in any passage.
  constexpr Node kAny = kNoKey - 1;
  for (Node& key : keys) {
    if (key != kNoKey) key = key == PatternAutomaton::kRoot ? kAny : out[key];
  }
  std::vector<Node> link(ends, kNoKey);
  for (Node v = 1; v < n; ++v) {  // breadth first: fail(v) is done before v
    Node below = out[automaton.fail(v)];
    if (out[v] == kNoKey) {
      out[v] = below;
    } else {
      link[out[v]] = below;
    }
  }
  std::vector<std::size_t> first(ends, kNone);
  std::size_t remaining = ends;
  auto live = [&](Node x) {
    Node r = x;
    while (r != kNoKey && first[r] != kNone) r = link[r];
    while (x != kNoKey && first[x] != kNone) {
      Node next = link[x];
      link[x] = r;
      x = next;
    }
    return r;
  };
  std::string normalized;
  for (std::size_t p = 0; p < passages.size() && remaining > 0; ++p) {
    normalize_passage_into(normalized, passages[p]);
    Node s = PatternAutomaton::kRoot;
    for (char ch : normalized) {
      s = automaton.step(s, static_cast<unsigned char>(ch));
      // Seen patterns are skipped from then on, also when s comes again.
      Node t = out[s];
      if (t == kNoKey) continue;
      if (first[t] != kNone) t = out[s] = live(t);
      for (; t != kNoKey; t = live(link[t])) {
        first[t] = p;
        --remaining;
      }
    }
  }

  std::vector<std::size_t> result(quotes.size(), kNone);
  for (std::size_t q = 0; q < quotes.size(); ++q) {
    for (Node v : {keys[2 * q], keys[2 * q + 1]}) {
      if (v == kNoKey) continue;
      std::size_t at = v == kAny ? (passages.empty() ? kNone : 0) : first[v];
      if (at < result[q]) result[q] = at;
    }
  }
  return result;
}

// The automaton takes some fifteen bytes per byte of its patterns while it
// is built (some 150 MiB for a batch), so the quotes go through it in
// batches of this many bytes: memory stays bounded however many notes there
// are, for one more pass over the passages per batch.
constexpr std::size_t kQuoteBatchBytes = std::size_t{8} << 20;

std::vector<std::size_t> first_matching(const std::vector<std::string_view>& passages,
                                        const std::vector<std::string_view>& quotes) {
  std::vector<std::size_t> result;
  result.reserve(quotes.size());
  std::size_t begin = 0;
  while (begin < quotes.size()) {
    std::size_t end = begin, bytes = 0;
    while (end < quotes.size() && (end == begin || bytes + quotes[end].size() <= kQuoteBatchBytes))
      bytes += quotes[end++].size();
    std::vector<std::size_t> part = first_matching_batch(
        passages, std::span<const std::string_view>(quotes).subspan(begin, end - begin));
    result.insert(result.end(), part.begin(), part.end());
    begin = end;
  }
  return result;
}

// For every normalized quote, the position of the first normalized cell text
// of at least three bytes that occurs inside the quote, or kNone. Here the
// cell texts are the patterns and each quote is scanned once.
std::vector<std::size_t> first_contained(const std::vector<std::string_view>& cells,
                                         const std::vector<std::string_view>& quotes) {
  using Node = PatternAutomaton::Node;
  std::size_t longest = 0, quote_bytes = 0;
  for (std::string_view q : quotes) {
    longest = q.size() > longest ? q.size() : longest;
    quote_bytes += q.size();
  }
  // A text longer than every quote cannot occur in one.
  auto eligible = [&](std::string_view cell) {
    return cell.size() >= kMinCellInQuote && cell.size() <= longest;
  };
  std::size_t cell_bytes = 0;
  for (std::string_view cell : cells) {
    if (eligible(cell)) cell_bytes += cell.size();
  }
  // Most cells lie in no quote at all; when the quotes are the smaller
  // side, a suffix automaton of the quotes finds the few cells that do, and
  // only those go into the pattern automaton. When the quotes are larger
  // than the cells, that prefilter would cost more than it saves (its
  // size follows the quotes), and every eligible cell goes in.
  const bool prefilter = quote_bytes <= cell_bytes;
  SubstringIndex inside;
  if (prefilter) {
    for (std::string_view q : quotes) inside.add(q, '\n');  // never in normalized text
  }
  PatternAutomaton automaton;
  std::vector<std::pair<Node, std::size_t>> ends;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (!eligible(cells[c])) continue;
    if (prefilter && !inside.contains(cells[c])) continue;
    ends.emplace_back(automaton.add(cells[c]), c);
  }
  automaton.build();
  // best[v]: the first cell whose text is a suffix of v's string.
  std::vector<std::size_t> best(automaton.node_count(), kNone);
  for (const auto& [key, c] : ends) {
    Node v = automaton.node(key);
    if (c < best[v]) best[v] = c;
  }
  for (Node v = 1; v < automaton.node_count(); ++v) {
    std::size_t below = best[automaton.fail(v)];
    if (below < best[v]) best[v] = below;
  }
  std::vector<std::size_t> result(quotes.size(), kNone);
  if (ends.empty()) return result;
  for (std::size_t q = 0; q < quotes.size(); ++q) {
    Node s = PatternAutomaton::kRoot;
    std::size_t found = kNone;
    for (char ch : quotes[q]) {
      s = automaton.step(s, static_cast<unsigned char>(ch));
      if (best[s] < found) found = best[s];
    }
    result[q] = found;
  }
  return result;
}

std::string page_label(std::uint64_t page) {
  return "Page " + std::to_string(page);
}

std::string slide_label(std::uint64_t number, const std::vector<std::string>& slides) {
  std::string label = "Slide " + std::to_string(number);
  if (number - 1 >= slides.size()) return label;
  std::string_view text = slides[number - 1];
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim_unicode_white_space(text.substr(begin, end - begin));
    if (!line.empty()) {
      label += " \"";
      label += line;
      label += '"';
      return label;
    }
    begin = end + 1;
  }
  return label;
}

std::string paragraph_label(const ParagraphList& paragraphs, std::size_t j, std::uint64_t page) {
  const Paragraph& para = paragraphs[j];
  std::string label;
  if (!para.section || *para.section == para.text) {
    label = "Paragraph " + std::to_string(j + 1);
  } else {
    label = "Section \"" + *para.section + "\", paragraph " + std::to_string(j + 1);
  }
  return label + " (page " + std::to_string(page) + ")";
}

// The normalized texts, one after another in `arena` (which the views
// point into), so that each costs its bytes and one view.
std::vector<std::string_view> normalize_all(const std::vector<std::string_view>& texts,
                                            std::string& arena) {
  std::size_t bytes = 0;
  for (std::string_view t : texts) bytes += t.size();
  arena.reserve(bytes);  // normalizing seldom makes a text longer
  std::vector<std::size_t> ends;
  ends.reserve(texts.size());
  for (std::string_view t : texts) {
    arena += normalize_passage(t);
    ends.push_back(arena.size());
  }
  arena.shrink_to_fit();
  std::vector<std::string_view> out;
  out.reserve(texts.size());
  std::size_t begin = 0;
  for (std::size_t end : ends) {
    out.emplace_back(arena.data() + begin, end - begin);
    begin = end;
  }
  return out;
}

}  // namespace

std::string normalize_passage(std::string_view text) {
  std::string out;
  normalize_passage_into(out, text);
  return out;
}

bool passage_matches(std::string_view passage, std::string_view quote) {
  std::string t = normalize_passage(passage);
  std::string q = normalize_passage(quote);
  if (q.empty()) return false;
  if (t.find(q) != std::string::npos) return true;
  if (!is_long_quote(q)) return false;
  if (t.find(quote_head(q)) != std::string::npos) return true;
  return t.find(quote_tail(q)) != std::string::npos;
}

std::vector<std::size_t> locate_passages(const std::vector<Note>& notes, FileKind kind,
                                         const PassageIndex& index) {
  std::vector<std::size_t> found(notes.size(), kNone);
  // The notes whose label comes from the file, and their quotes.
  std::vector<std::size_t> open;
  std::vector<std::string_view> open_quotes;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    if (!trim_unicode_white_space(notes[n].location).empty()) continue;
    open.push_back(n);
    open_quotes.push_back(notes[n].quote);
  }
  std::vector<std::string_view> texts;
  switch (kind) {
    case FileKind::WordDocument:
      for (const Paragraph& p : index.paragraphs) texts.push_back(p.text);
      break;
    case FileKind::Presentation:
      for (const std::string& s : index.slides) texts.push_back(s);
      break;
    case FileKind::Spreadsheet:
      for (const CellText& c : index.cells) texts.push_back(c.text);
      break;
    case FileKind::Other:
      break;
  }
  if (open.empty() || texts.empty()) return found;

  std::string quote_arena;
  std::vector<std::string_view> quotes = normalize_all(open_quotes, quote_arena);
  std::vector<std::string_view>().swap(open_quotes);
  std::vector<std::size_t> hit = first_matching(texts, quotes);

  if (kind == FileKind::Spreadsheet) {
    // A quote that runs across cells matches no single one; then the first
    // cell whose text lies inside the quote stands for it.
    std::vector<std::size_t> again;
    std::vector<std::string_view> again_quotes;
    for (std::size_t k = 0; k < open.size(); ++k) {
      if (hit[k] != kNone) continue;
      again.push_back(k);
      again_quotes.push_back(quotes[k]);
    }
    if (!again.empty()) {
      // Cells are few (kCellTextLimit): here they are normalized once.
      std::string cell_arena;
      std::vector<std::size_t> inside =
          first_contained(normalize_all(texts, cell_arena), again_quotes);
      for (std::size_t a = 0; a < again.size(); ++a) hit[again[a]] = inside[a];
    }
  }
  for (std::size_t k = 0; k < open.size(); ++k) found[open[k]] = hit[k];
  return found;
}

std::string note_label(const Note& note, FileKind kind, const PassageIndex& index,
                       std::size_t passage) {
  std::string_view given = trim_unicode_white_space(note.location);
  if (!given.empty()) return std::string(given);
  std::uint64_t page = note.page == 0 ? 1 : note.page;
  switch (kind) {
    case FileKind::WordDocument:
      return passage == kNone ? page_label(page) : paragraph_label(index.paragraphs, passage, page);
    case FileKind::Presentation:
      return slide_label(passage == kNone ? page : std::uint64_t{passage} + 1, index.slides);
    case FileKind::Spreadsheet:
      return passage == kNone ? page_label(page) : "Cell " + index.cells[passage].label;
    case FileKind::Other:
      break;
  }
  return page_label(page);
}

std::vector<std::string> locate_notes(const std::vector<Note>& notes, FileKind kind,
                                      const PassageIndex& index) {
  std::vector<std::size_t> found = locate_passages(notes, kind, index);
  std::vector<std::string> labels;
  labels.reserve(notes.size());
  for (std::size_t n = 0; n < notes.size(); ++n) {
    labels.push_back(note_label(notes[n], kind, index, found[n]));
  }
  return labels;
}

std::string locate_note(const Note& note, FileKind kind, const PassageIndex& index) {
  return locate_notes(std::vector<Note>{note}, kind, index).front();
}

}  // namespace tavok
