#include "markdown/inline_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/options.h"
#include "markdown/syntax.h"

namespace tavok::md {
namespace {

// Bytes that may start an inline construct; everything else is plain text.
constexpr std::array<bool, 256> make_special() {
  std::array<bool, 256> t{};
  // As the text runs of step() end.
  for (unsigned char c : std::string_view("\n\\`*_~[]!<&")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = make_special();

bool is_email_char(char c) {
  return is_ascii_alnum(c) || (c != '<' && c != '>' && c != '@' && c != '(' && c != ')' &&
                               c != ',' && c != ';' && c != ':' && c != '\\' && c != '"' &&
                               c != '[' && c != ']' && c != ' ' && is_ascii_punct(c));
}

}  // namespace

class InlineParser {
 public:
  InlineParser(Tree& tree) : t_(tree) {}

  void parse(std::uint32_t block, std::string_view subject) {
    parent_ = block;
    s_ = subject;
    pos_ = 0;
    plain_ = kNone32;
    delims_.clear();
    last_delim_ = kNone32;
    brackets_.clear();
    open_images_ = 0;
    inactive_below_ = 0;
    runs_built_ = false;
    runs_.clear();
    run_cursor_ = 0;
    no_close_.fill(std::string_view::npos);
    while (pos_ < s_.size()) step();
    process_emphasis(kNone32);
  }

 private:
  static constexpr std::uint32_t kNone32 = kNone;

  struct Delim {
    std::uint32_t node;
    std::uint32_t prev;
    std::uint32_t next;
    char c;
    int length;
    int orig;
    bool can_open;
    bool can_close;
  };
  struct Bracket {
    std::uint32_t node;
    std::uint32_t delim_bottom;  // the last delimiter before the bracket
    std::size_t after;           // offset after "[" or "!["
    bool image;
    bool bracket_after;
  };

  Tree& t_;
  std::uint32_t parent_ = 0;
  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<Delim> delims_;
  std::uint32_t last_delim_ = kNone32;
  std::vector<Bracket> brackets_;
  // Image openers among brackets_: inside a possible image description a
  // soft break stays a node of its own, since the alt text writes it as a
  // space but a line feed from a character reference as it is.
  std::size_t open_images_ = 0;
  std::size_t inactive_below_ = 0;
  // Backtick runs of the subject, built the first time a code span opens.
  bool runs_built_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
  std::vector<std::size_t> last_run_of_length_;
  std::size_t run_cursor_ = 0;
  // Offsets from which a closing text is known to be missing: "-->", "?>",
  // "]]>", ">", and the two quote characters of titles.
  std::array<std::size_t, 6> no_close_{};

  // The last node appended when it is plain text that later text may
  // extend in place (not a delimiter run or bracket, which are referenced).
  std::uint32_t plain_ = kNone32;

  std::uint32_t append(NodeKind k, std::string_view text = {}) {
    plain_ = kNone32;
    std::uint32_t n = t_.add(k);
    t_.nodes[n].set_text(text);
    t_.nodes[n].open = false;
    t_.append_child(parent_, n);
    return n;
  }

  // Plain text: extends the previous plain text node when the two are
  // adjacent in the same buffer, so that ordinary prose stays one node.
  void append_text(std::string_view text) {
    if (plain_ != kNone32 && t_.nodes[parent_].last_child == plain_) {
      Node& prev = t_.nodes[plain_];
      if (prev.text_data + prev.text_size == text.data() &&
          prev.text_size + text.size() < 0x80000000u) {
        prev.text_size += static_cast<std::uint32_t>(text.size());
        return;
      }
    }
    append(NodeKind::Text, text);
    plain_ = t_.nodes[parent_].last_child;
  }

  std::string_view store(std::string s) {
    t_.strings.push_front(std::move(s));
    return t_.strings.front();
  }

  void step() {
    char c = s_[pos_];
    if (!kSpecial[static_cast<unsigned char>(c)]) {
      std::size_t e = find_any_of<'\n', '\\', '`', '*', '_', '~', '[', ']', '!', '<', '&'>(
          s_.substr(0, std::min(s_.size(), pos_ + 0x40000000u)), pos_ + 1);
      append_text(s_.substr(pos_, e - pos_));
      pos_ = e;
      return;
    }
    switch (c) {
      case '\n':
        line_end(false);
        return;
      case '\\':
        backslash();
        return;
      case '`':
        code_span();
        return;
      case '*':
      case '_':
      case '~':
        delimiter_run(c);
        return;
      case '[':
        push_bracket(false, pos_ + 1);
        append(NodeKind::Text, s_.substr(pos_, 1));
        brackets_.back().node = t_.nodes[parent_].last_child;
        ++pos_;
        return;
      case '!':
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '[') {
          push_bracket(true, pos_ + 2);
          append(NodeKind::Text, s_.substr(pos_, 2));
          brackets_.back().node = t_.nodes[parent_].last_child;
          pos_ += 2;
        } else {
          append_text(s_.substr(pos_, 1));
          ++pos_;
        }
        return;
      case ']':
        close_bracket();
        return;
      case '<':
        angle();
        return;
      case '&': {
        std::string out;
        std::size_t p = pos_;
        if (decode_entity(s_, p, out)) {
          append(NodeKind::Text, store(std::move(out)));
          pos_ = p;
        } else {
          append_text(s_.substr(pos_, 1));
          ++pos_;
        }
        return;
      }
      default:
        append(NodeKind::Text, s_.substr(pos_, 1));
        ++pos_;
        return;
    }
  }

  // A line ending: a hard break after two spaces or a backslash, else soft.
  void line_end(bool hard) {
    std::uint32_t last = t_.nodes[parent_].last_child;
    if (!hard && open_images_ == 0 && last != kNone32 && last == plain_ && pos_ > 0 &&
        s_[pos_ - 1] != ' ' && s_[pos_ - 1] != '\t' && pos_ + 1 < s_.size() &&
        !is_space_tab(s_[pos_ + 1])) {
      // A soft break inside prose: the line feed stays part of the text.
      append_text(s_.substr(pos_, 1));
      ++pos_;
      return;
    }
    if (!hard) {
      // Two spaces before the line ending make it a hard break; spaces and
      // tabs there are not part of the text either way.
      hard = pos_ >= 2 && s_[pos_ - 1] == ' ' && s_[pos_ - 2] == ' ';
      if (last != kNone && t_.nodes[last].kind == NodeKind::Text) {
        std::string_view tx = t_.nodes[last].text();
        if (tx.data() + tx.size() == s_.data() + pos_) {
          std::size_t e = tx.size();
          while (e > 0 && is_space_tab(tx[e - 1])) --e;
          t_.nodes[last].set_text(tx.substr(0, e));
        }
      }
    }
    append(hard ? NodeKind::LineBreak : NodeKind::SoftBreak);
    ++pos_;
    while (pos_ < s_.size() && is_space_tab(s_[pos_])) ++pos_;
  }

  void backslash() {
    if (pos_ + 1 < s_.size()) {
      char n = s_[pos_ + 1];
      if (n == '\n') {
        ++pos_;
        line_end(true);
        return;
      }
      if (is_ascii_punct(n)) {
        append_text(s_.substr(pos_ + 1, 1));
        pos_ += 2;
        return;
      }
    }
    append_text(s_.substr(pos_, 1));
    ++pos_;
  }

  void build_runs() {
    runs_built_ = true;
    std::size_t p = 0;
    while (true) {
      const void* hit = std::memchr(s_.data() + p, '`', s_.size() - p);
      if (hit == nullptr) break;
      std::size_t b = static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data());
      std::size_t e = b;
      while (e < s_.size() && s_[e] == '`') ++e;
      std::size_t len = e - b;
      runs_.emplace_back(b, len);
      if (last_run_of_length_.size() <= len) last_run_of_length_.resize(len + 1, 0);
      last_run_of_length_[len] = b + 1;  // stored as start + 1, 0 meaning none
      p = e;
    }
  }

  void code_span() {
    std::size_t b = pos_;
    std::size_t e = b;
    while (e < s_.size() && s_[e] == '`') ++e;
    std::size_t len = e - b;
    if (!runs_built_) build_runs();
    std::size_t close = std::string_view::npos;
    if (len < last_run_of_length_.size() && last_run_of_length_[len] > e) {
      while (run_cursor_ < runs_.size() && runs_[run_cursor_].first < e) ++run_cursor_;
      for (std::size_t i = run_cursor_; i < runs_.size(); ++i) {
        if (runs_[i].second == len) {
          close = runs_[i].first;
          run_cursor_ = i + 1;
          break;
        }
      }
    }
    if (close == std::string_view::npos) {
      append_text(s_.substr(b, len));
      pos_ = e;
      return;
    }
    std::string_view content = s_.substr(e, close - e);
    if (content.find('\n') != std::string_view::npos) {
      std::string c(content);
      for (char& ch : c) {
        if (ch == '\n') ch = ' ';
      }
      content = store(std::move(c));
    }
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
        content.find_first_not_of(' ') != std::string_view::npos) {
      content = content.substr(1, content.size() - 2);
    }
    append(NodeKind::Code, content);
    pos_ = close + len;
  }

  void delimiter_run(char c) {
    std::size_t b = pos_;
    std::size_t e = b;
    while (e < s_.size() && s_[e] == c) ++e;
    int len = static_cast<int>(e - b);
    std::uint32_t node = append(NodeKind::Text, s_.substr(b, e - b));
    pos_ = e;
    if (c == '~' && (len > 2 || !kMarkdownOptions.strikethrough)) return;
    char32_t before = previous_char(s_, b);
    char32_t after = char_at(s_, e);
    bool after_ws = is_unicode_whitespace(after);
    bool after_p = is_unicode_punctuation(after);
    bool before_ws = is_unicode_whitespace(before);
    bool before_p = is_unicode_punctuation(before);
    bool left = !after_ws && (!after_p || before_ws || before_p);
    bool right = !before_ws && (!before_p || after_ws || after_p);
    bool can_open, can_close;
    if (c == '_') {
      can_open = left && (!right || before_p);
      can_close = right && (!left || after_p);
    } else {
      can_open = left;
      can_close = right;
    }
    if (!can_open && !can_close) return;
    Delim d{node, last_delim_, kNone32, c, len, len, can_open, can_close};
    delims_.push_back(d);
    std::uint32_t idx = static_cast<std::uint32_t>(delims_.size() - 1);
    if (last_delim_ != kNone32) delims_[last_delim_].next = idx;
    last_delim_ = idx;
  }

  void remove_delim(std::uint32_t i) {
    Delim& d = delims_[i];
    if (d.prev != kNone32) delims_[d.prev].next = d.next;
    if (d.next != kNone32) {
      delims_[d.next].prev = d.prev;
    } else {
      last_delim_ = d.prev;
    }
  }

  static int bottom_index(const Delim& closer) {
    int base = closer.c == '*' ? 0 : closer.c == '_' ? 6 : 12;
    if (closer.c == '~') return base + (closer.orig == 2 ? 1 : 0);
    return base + (closer.can_open ? 3 : 0) + closer.orig % 3;
  }

  // Resolves emphasis among the delimiters after `bottom` (kNone: all).
  void process_emphasis(std::uint32_t bottom) {
    std::array<std::uint32_t, 14> openers_bottom;
    openers_bottom.fill(bottom);
    std::uint32_t closer = bottom == kNone32 ? first_delim() : delims_[bottom].next;
    while (closer != kNone32) {
      Delim& cl = delims_[closer];
      if (!cl.can_close) {
        closer = cl.next;
        continue;
      }
      int bi = bottom_index(cl);
      std::uint32_t opener = cl.prev;
      bool found = false;
      while (opener != kNone32 && opener != bottom && opener != openers_bottom[bi]) {
        const Delim& op = delims_[opener];
        if (op.c == cl.c && op.can_open) {
          bool ok;
          if (cl.c == '~') {
            ok = op.length == cl.length;
          } else {
            bool odd = (cl.can_open || op.can_close) && (op.orig + cl.orig) % 3 == 0 &&
                       !(op.orig % 3 == 0 && cl.orig % 3 == 0);
            ok = !odd;
          }
          if (ok) {
            found = true;
            break;
          }
        }
        opener = op.prev;
      }
      std::uint32_t next = cl.next;
      if (found) {
        Delim& op = delims_[opener];
        int use;
        NodeKind k;
        if (cl.c == '~') {
          use = cl.length;
          k = NodeKind::Strikethrough;
        } else {
          use = (cl.length >= 2 && op.length >= 2) ? 2 : 1;
          k = use == 2 ? NodeKind::Strong : NodeKind::Emphasis;
        }
        std::uint32_t on = op.node, cn = cl.node;
        op.length -= use;
        cl.length -= use;
        std::string_view ot = t_.nodes[on].text();
        t_.nodes[on].set_text(ot.substr(0, ot.size() - static_cast<std::size_t>(use)));
        std::string_view ct = t_.nodes[cn].text();
        t_.nodes[cn].set_text(ct.substr(static_cast<std::size_t>(use)));
        // Wrap the nodes between opener and closer.
        std::uint32_t em = t_.add(k);
        t_.nodes[em].open = false;
        std::uint32_t cur = t_.nodes[on].next;
        t_.insert_after(on, em);
        while (cur != kNone && cur != cn) {
          std::uint32_t nx = t_.nodes[cur].next;
          t_.unlink(cur);
          t_.append_child(em, cur);
          cur = nx;
        }
        // Delimiters between the two are spent.
        std::uint32_t between = op.next;
        while (between != closer) {
          std::uint32_t nx = delims_[between].next;
          remove_delim(between);
          between = nx;
        }
        if (op.length == 0) {
          t_.unlink(on);
          remove_delim(opener);
        }
        if (cl.length == 0) {
          t_.unlink(cn);
          remove_delim(closer);
          closer = next;
        }
      } else {
        openers_bottom[bi] = cl.prev;
        if (!cl.can_open) remove_delim(closer);
        closer = next;
      }
    }
    // Drop the delimiters above the bottom.
    while (last_delim_ != kNone32 && last_delim_ != bottom) remove_delim(last_delim_);
  }

  std::uint32_t first_delim() const {
    std::uint32_t d = last_delim_;
    if (d == kNone32) return kNone32;
    while (delims_[d].prev != kNone32) d = delims_[d].prev;
    return d;
  }

  void push_bracket(bool image, std::size_t after) {
    if (!brackets_.empty()) brackets_.back().bracket_after = true;
    brackets_.push_back(Bracket{kNone, last_delim_, after, image, false});
    if (image) ++open_images_;
  }

  void pop_bracket() {
    if (brackets_.back().image) --open_images_;
    brackets_.pop_back();
    inactive_below_ = std::min(inactive_below_, brackets_.size());
  }

  bool bracket_active(std::size_t i) const { return brackets_[i].image || i >= inactive_below_; }

  std::size_t skip_spnl(std::size_t p) const {
    bool nl;
    return skip_spaces_one_newline(s_, p, nl);
  }

  bool title_at(std::size_t p, std::size_t& end, std::string_view& raw) {
    char c = s_[p];
    int slot = c == '"' ? 4 : c == '\'' ? 5 : -1;
    if (slot >= 0 && p >= no_close_[static_cast<std::size_t>(slot)]) return false;
    if (scan_link_title(s_, p, end, raw)) return true;
    if (slot >= 0) no_close_[static_cast<std::size_t>(slot)] = p;
    return false;
  }

  void close_bracket() {
    std::size_t close_pos = pos_;
    ++pos_;
    if (brackets_.empty()) {
      append(NodeKind::Text, s_.substr(close_pos, 1));
      return;
    }
    std::size_t bi = brackets_.size() - 1;
    Bracket br = brackets_[bi];
    if (!bracket_active(bi)) {
      pop_bracket();
      append(NodeKind::Text, s_.substr(close_pos, 1));
      return;
    }
    std::string_view inner = s_.substr(br.after, close_pos - br.after);
    if (!br.image && footnote_reference(br, inner)) return;
    LinkTarget target;
    if (!inline_link(target) && !reference_link(br, inner, target)) {
      pop_bracket();
      append(NodeKind::Text, s_.substr(close_pos, 1));
      return;
    }
    pos_ = target.after;
    make_link(br, std::move(target));
  }

  // Where a link points and where the text after it resumes.
  struct LinkTarget {
    std::string url, title;
    std::size_t after = 0;
  };

  // "[^label]" naming a footnote defined in this text becomes its
  // reference, in place of the bracket's text.
  bool footnote_reference(const Bracket& br, std::string_view inner) {
    if (inner.size() <= 1 || inner[0] != '^' || t_.footnotes.empty()) return false;
    std::string_view label = inner.substr(1);
    bool plain =
        label.size() <= 999 &&
        std::any_of(label.begin(), label.end(), [](char ch) { return !is_blank_char(ch); }) &&
        std::none_of(label.begin(), label.end(), [](char ch) { return ch == '[' || ch == ']'; });
    if (!plain || t_.footnotes.count(normalize_label(label)) == 0) return false;
    std::uint32_t on = br.node;
    while (t_.nodes[on].next != kNone) t_.unlink(t_.nodes[on].next);
    t_.nodes[on].kind = NodeKind::FootnoteReference;
    t_.nodes[on].set_text(label);
    while (last_delim_ != br.delim_bottom && last_delim_ != kNone32) remove_delim(last_delim_);
    pop_bracket();
    return true;
  }

  // "(destination title)" right after the bracket.
  bool inline_link(LinkTarget& target) {
    if (pos_ >= s_.size() || s_[pos_] != '(') return false;
    std::size_t p = skip_spnl(pos_ + 1);
    std::size_t dest_end;
    std::string_view dest;
    if (!scan_link_destination(s_, p, dest_end, dest)) return false;
    std::size_t q = skip_spnl(dest_end);
    std::size_t title_end = q;
    std::string_view raw_title;
    bool has_title = false;
    if (q > dest_end && q < s_.size() && title_at(q, title_end, raw_title)) {
      has_title = true;
      q = skip_spnl(title_end);
    } else {
      q = skip_spnl(dest_end);
    }
    if (q >= s_.size() || s_[q] != ')') return false;
    append_unescaped(target.url, dest);
    if (has_title) append_unescaped(target.title, raw_title);
    target.after = q + 1;
    return true;
  }

  // A reference link: full ("[text][label]"), collapsed ("[text][]") or
  // shortcut ("[text]"), whose label a definition names.
  bool reference_link(const Bracket& br, std::string_view inner, LinkTarget& target) {
    std::string_view label;
    bool found_label = false;
    std::size_t label_end = pos_;
    bool collapsed = false;
    if (pos_ < s_.size() && s_[pos_] == '[') {
      if (pos_ + 1 < s_.size() && s_[pos_ + 1] == ']') {
        collapsed = true;
        label_end = pos_ + 2;
      } else if (scan_link_label(s_, pos_, label_end, label)) {
        found_label = true;
      }
    }
    if (!found_label && !br.bracket_after) {
      label = inner;
      found_label = inner.size() <= 999;
      if (!collapsed) label_end = pos_;
    }
    if (!found_label) return false;
    auto it = t_.references.find(normalize_label(label));
    if (it == t_.references.end()) return false;
    std::size_t cost = it->second.url.size() + it->second.title.size();
    if (cost > t_.reference_budget) return false;
    t_.reference_budget -= cost;
    target.url = it->second.url;
    target.title = it->second.title;
    target.after = label_end;
    return true;
  }

  // Moves the nodes after the bracket into a new link or image node, which
  // takes the bracket's place, and resolves the emphasis inside it.
  void make_link(const Bracket& br, LinkTarget target) {
    std::uint32_t on = br.node;
    std::uint32_t link = t_.add(br.image ? NodeKind::Image : NodeKind::Link);
    t_.nodes[link].open = false;
    t_.nodes[link].data = static_cast<std::uint32_t>(t_.links.size());
    t_.links.push_back(LinkInfo{std::move(target.url), std::move(target.title)});
    t_.insert_after(on, link);
    std::uint32_t cur = t_.nodes[link].next;
    while (cur != kNone) {
      std::uint32_t nx = t_.nodes[cur].next;
      t_.unlink(cur);
      t_.append_child(link, cur);
      cur = nx;
    }
    t_.unlink(on);
    std::uint32_t saved_parent = parent_;
    parent_ = link;
    process_emphasis(br.delim_bottom);
    parent_ = saved_parent;
    pop_bracket();
    if (!br.image) inactive_below_ = brackets_.size();
  }

  void angle() {
    std::size_t b = pos_;
    std::size_t end = 0;
    // Autolink: scheme ":" then no spaces or angle brackets.
    std::size_t p = b + 1;
    if (p < s_.size() && is_ascii_alpha(s_[p])) {
      std::size_t q = p + 1;
      while (q < s_.size() && q - p < 32 &&
             (is_ascii_alnum(s_[q]) || s_[q] == '+' || s_[q] == '.' || s_[q] == '-'))
        ++q;
      if (q < s_.size() && s_[q] == ':' && q - p >= 2 && q - p <= 32) {
        std::size_t r = q + 1;
        while (r < s_.size() && s_[r] != '>' && s_[r] != '<' &&
               static_cast<unsigned char>(s_[r]) > 0x20)
          ++r;
        if (r < s_.size() && s_[r] == '>') {
          std::string_view target = s_.substr(p, r - p);
          autolink(target, false);
          pos_ = r + 1;
          return;
        }
      }
    }
    // E-mail autolink.
    {
      std::size_t q = p;
      while (q < s_.size() && is_email_char(s_[q])) ++q;
      if (q > p && q < s_.size() && s_[q] == '@') {
        std::size_t r = q + 1;
        bool ok = true;
        int labels = 0;
        while (true) {
          std::size_t ls = r;
          while (r < s_.size() && (is_ascii_alnum(s_[r]) || s_[r] == '-') && r - ls < 64) ++r;
          std::size_t ll = r - ls;
          if (ll == 0 || ll > 63 || s_[ls] == '-' || s_[r - 1] == '-') {
            ok = false;
            break;
          }
          ++labels;
          if (r < s_.size() && s_[r] == '.') {
            ++r;
            continue;
          }
          break;
        }
        if (ok && labels > 0 && r < s_.size() && s_[r] == '>') {
          autolink(s_.substr(p, r - p), true);
          pos_ = r + 1;
          return;
        }
      }
    }
    // Raw HTML.
    if (p < s_.size()) {
      char c = s_[p];
      if (is_ascii_alpha(c)) {
        end = scan_open_tag(s_, b);
      } else if (c == '/') {
        end = scan_closing_tag(s_, b);
      } else if (c == '!') {
        if (s_.substr(p, 3) == "!--") {
          if (s_.substr(p + 3, 1) == ">") {
            end = p + 4;
          } else if (s_.substr(p + 3, 2) == "->") {
            end = p + 5;
          } else {
            end = find_close(p + 3, "-->", 0);
          }
        } else if (s_.substr(p, 8) == "![CDATA[") {
          end = find_close(p + 8, "]]>", 2);
        } else if (p + 1 < s_.size() && is_ascii_alpha(s_[p + 1])) {
          end = find_close(p + 1, ">", 3);
        }
      } else if (c == '?') {
        end = find_close(p + 1, "?>", 1);
      }
    }
    if (end != 0) {
      append(NodeKind::HtmlInline, s_.substr(b, end - b));
      pos_ = end;
      return;
    }
    append_text(s_.substr(b, 1));
    ++pos_;
  }

  // Offset after the first `close` at or after `from`, or 0; remembers a
  // miss so that many unclosed openers stay linear.
  std::size_t find_close(std::size_t from, std::string_view close, int slot) {
    std::size_t& miss = no_close_[static_cast<std::size_t>(slot)];
    if (from >= miss) return 0;
    std::size_t at = s_.find(close, from);
    if (at == std::string_view::npos) {
      miss = std::min(miss, from);
      return 0;
    }
    return at + close.size();
  }

  void autolink(std::string_view target, bool email) {
    std::uint32_t link = append(NodeKind::Link);
    t_.nodes[link].data = static_cast<std::uint32_t>(t_.links.size());
    std::string url = email ? "mailto:" : "";
    url += target;
    t_.links.push_back(LinkInfo{std::move(url), {}});
    std::uint32_t text = t_.add(NodeKind::Text);
    t_.nodes[text].set_text(target);
    t_.nodes[text].open = false;
    t_.append_child(link, text);
  }
};

// Splits an attribute group "{#id .class key=value}" into the heading.
namespace {

void apply_heading_attributes(BlockExtra& extra, std::string_view group) {
  std::size_t p = 0;
  while (p < group.size()) {
    while (p < group.size() && is_ascii_whitespace(group[p])) ++p;
    std::size_t e = p;
    while (e < group.size() && !is_ascii_whitespace(group[e])) ++e;
    std::string_view item = group.substr(p, e - p);
    p = e;
    if (item.empty()) continue;
    if (item[0] == '#') {
      if (item.size() > 1) extra.id = std::string(item.substr(1));
    } else if (item[0] == '.') {
      if (item.size() > 1) extra.classes.emplace_back(item.substr(1));
    } else {
      std::size_t eq = item.find('=');
      std::string_view name = item.substr(0, eq);
      if (name.empty()) continue;
      std::string_view value =
          eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
      extra.attributes.emplace_back(std::string(name), std::string(value));
    }
  }
}

// The heading text without its attribute group and closing hashes.
std::string_view heading_text(Tree& t, BlockInfo& b) {
  std::string_view s = t.content(b);
  auto rtrim = [](std::string_view v) {
    while (!v.empty() && is_blank_char(v.back())) v.remove_suffix(1);
    return v;
  };
  auto ltrim = [](std::string_view v) {
    while (!v.empty() && is_blank_char(v.front())) v.remove_prefix(1);
    return v;
  };
  s = rtrim(ltrim(s));
  if (kMarkdownOptions.heading_attributes && !s.empty() && s.back() == '}') {
    std::size_t open = s.rfind('{');
    // The group stands on the heading's last line.
    if (open != std::string_view::npos && s.find('\n', open) == std::string_view::npos) {
      apply_heading_attributes(t.ext(b), s.substr(open + 1, s.size() - open - 2));
      s = rtrim(s.substr(0, open));
    }
  }
  if (!b.setext) {
    // Closing sequence: hashes preceded by a space or tab, or the whole text.
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == '#') --e;
    if (e < s.size() && (e == 0 || is_space_tab(s[e - 1]))) s = rtrim(s.substr(0, e));
  }
  return s;
}

}  // namespace

LeafInlines::LeafInlines(Tree& tree) : t_(tree), parser_(std::make_unique<InlineParser>(tree)) {}

LeafInlines::~LeafInlines() = default;

void LeafInlines::parse(std::uint32_t n) {
  Tree& tree = t_;
  node_mark_ = tree.nodes.size();
  link_mark_ = tree.links.size();
  NodeKind k = tree.nodes[n].kind;
  BlockInfo& b = tree.info(n);
  std::string_view subject = tree.content(b);
  if (k == NodeKind::Heading) {
    subject = heading_text(tree, b);
  } else if (k == NodeKind::Paragraph) {
    // The marker is looked for before the trailing spaces go: the space
    // or tab after "[ ]" is part of it, also in an item holding nothing else.
    // It starts the item's first block: not after link reference
    // definitions, which are a block of their own.
    std::uint32_t item = tree.nodes[n].parent;
    if (kMarkdownOptions.task_lists && item != kNone && tree.nodes[item].kind == NodeKind::Item &&
        tree.nodes[item].first_child == n && !b.after_definitions && subject.size() >= 4 &&
        subject[0] == '[' && (subject[1] == ' ' || subject[1] == 'x' || subject[1] == 'X') &&
        subject[2] == ']' && is_space_tab(subject[3])) {
      std::uint32_t marker = tree.add(NodeKind::TaskMarker);
      tree.nodes[marker].open = false;
      tree.nodes[marker].set_text(subject[1] == ' ' ? "" : "x");
      tree.append_child(n, marker);
      subject.remove_prefix(4);
      while (!subject.empty() && is_blank_char(subject.front())) subject.remove_prefix(1);
    }
    while (!subject.empty() && is_blank_char(subject.back())) subject.remove_suffix(1);
  }
  parser_->parse(n, subject);
}

void LeafInlines::release(std::uint32_t n) {
  t_.nodes.resize(node_mark_);
  t_.links.resize(link_mark_);
  t_.strings.clear();
  t_.nodes[n].first_child = t_.nodes[n].last_child = kNone;
}

}  // namespace tavok::md
