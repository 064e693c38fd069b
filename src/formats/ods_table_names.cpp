#include "formats/ods_table_names.h"

#include <cstring>
#include <optional>

#include "formats/ods_vocabulary.h"
#include "formats/utf16_source.h"
#include "formats/xml_pull.h"
#include "formats/xml_scan.h"

namespace tavok::ods {

namespace {

// Lists the tables of content.xml from its bytes, without the XML reader:
// the markup outside the tables is taken apart tag by tag, and each table's
// content is passed over by searching for its end tag. That costs little
// more than inflating the member. The scan gives up (and the caller lists
// the tables with the XML reader instead) when the document does not have
// the plain shape it follows: a table whose end tag it cannot find, a table
// inside a table, markup it cannot take apart. Where it lists, the names
// are the ones the XML reader finds: each construct is taken apart as the
// XML reader takes it apart, and the forms that reader passes over or reads
// leniently (a bare attribute name, an unquoted value) make the scan give
// up rather than guess.
class TableNameScanner {
 public:
  explicit TableNameScanner(ByteSource& source) : buf_(source, kChunk, kMaxTag) {}

  Result<TableNameScan> run(std::vector<std::string>* names);

 private:
  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kMaxTag = 1u << 20;

  enum class Step { Next, Listed, GaveUp };
  // How a construct at the front of the buffer reads: whole, cut off by the
  // end of the bytes read so far, or in a form the scan does not follow.
  enum class Tag { Whole, Cut, Odd };

  struct Attr {
    std::string_view name, value;  // the value raw
  };
  struct StartTag {
    std::string_view qname;
    std::vector<Attr> attrs;
    bool empty = false;
    std::size_t size = 0;
  };
  struct Binding {
    std::string prefix, uri;
    std::size_t depth;
  };

  static Tag parse_start_tag(std::string_view s, StartTag& out);
  static Tag parse_end_tag(std::string_view s, std::size_t* size);
  static Tag parse_doctype(std::string_view s, std::size_t* size);

  Step markup_declaration();  // at "<!" or "<?"
  Step end_tag();
  Step start_tag();
  bool bind(const StartTag& tag);
  void unbind() {
    while (!bindings_.empty() && bindings_.back().depth > depth_) bindings_.pop_back();
  }
  std::optional<std::string_view> uri_of(std::string_view prefix) const;
  std::string table_name(const StartTag& tag) const;

  // Reads more data after what is left from pos_. False at the end of the
  // data, when a tag outgrows the buffer, or on a failure of the source.
  bool more() {
    bool got = buf_.refill(pos_);
    pos_ = 0;
    return got;
  }

  bool have(std::size_t n) {
    while (buf_.size() - pos_ < n) {
      if (!more()) return false;
    }
    return true;
  }

  // Moves pos_ to the next occurrence of `s`; false when there is none.
  bool find(std::string_view s) {
    for (;;) {
      const void* hit = memmem(buf_.data() + pos_, buf_.size() - pos_, s.data(), s.size());
      if (hit) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.data());
        return true;
      }
      if (buf_.size() - pos_ >= s.size()) pos_ = buf_.size() - (s.size() - 1);
      if (!more()) return false;
    }
  }

  // Takes the construct at pos_ that `parse` reads from the front of the
  // bytes, reading more while it is cut off: tag_ gets its text and pos_
  // moves past it.
  template <class Parse>
  bool take(Parse parse) {
    for (;;) {
      std::string_view rest(buf_.data() + pos_, buf_.size() - pos_);
      std::size_t size = 0;
      switch (parse(rest, &size)) {
        case Tag::Whole:
          tag_.assign(rest.substr(0, size));
          pos_ += size;
          return true;
        case Tag::Odd:
          return false;
        case Tag::Cut:
          if (rest.size() > kMaxTag || !more()) return false;
          break;
      }
    }
  }

  SourceBuffer buf_;
  std::size_t pos_ = 0;
  std::string tag_;
  std::vector<Binding> bindings_;
  std::vector<std::string>* names_ = nullptr;
  std::size_t depth_ = 0;              // open elements
  std::size_t spreadsheet_depth_ = 0;  // depth inside office:spreadsheet; 0 before it
  std::string spreadsheet_qname_;
  std::string value_;
};

// A start tag from its '<', as the XML reader reads one: the name up to
// white space, '>' or '/'; then attributes, each a name up to white space,
// '>', '/' or '=', an '=' and a quoted value, with or without white space
// between them; then '>' or "/>".
TableNameScanner::Tag TableNameScanner::parse_start_tag(std::string_view s, StartTag& out) {
  const char* end = s.data() + s.size();
  auto name_end = [&](std::size_t from, bool attribute) {
    return static_cast<std::size_t>(scan_name_end(s.data() + from, end, attribute) - s.data());
  };
  auto spaces = [&](std::size_t p) {
    while (p < s.size() && is_space(s[p])) ++p;
    return p;
  };
  std::size_t p = name_end(1, false);
  if (p >= s.size()) return Tag::Cut;
  if (p == 1) return Tag::Odd;
  out.qname = s.substr(1, p - 1);
  out.attrs.clear();
  for (;;) {
    p = spaces(p);
    if (p >= s.size()) return Tag::Cut;
    if (s[p] == '>' || s[p] == '/') {
      out.empty = s[p] == '/';
      out.size = p + (out.empty ? 2 : 1);
      if (out.size > s.size()) return Tag::Cut;
      return !out.empty || s[p + 1] == '>' ? Tag::Whole : Tag::Odd;
    }
    std::size_t an = p;
    p = name_end(p, true);
    if (p >= s.size()) return Tag::Cut;
    if (p == an) return Tag::Odd;
    std::string_view name = s.substr(an, p - an);
    p = spaces(p);
    if (p >= s.size()) return Tag::Cut;
    if (s[p] != '=') return Tag::Odd;
    p = spaces(p + 1);
    if (p >= s.size()) return Tag::Cut;
    if (s[p] != '"' && s[p] != '\'') return Tag::Odd;
    std::size_t close = s.find(s[p], p + 1);
    if (close == std::string_view::npos) return Tag::Cut;
    out.attrs.push_back({name, s.substr(p + 1, close - p - 1)});
    p = close + 1;
  }
}

// An end tag runs to the first '>', as the XML reader reads one.
TableNameScanner::Tag TableNameScanner::parse_end_tag(std::string_view s, std::size_t* size) {
  std::size_t gt = s.find('>', 2);
  if (gt == std::string_view::npos) return Tag::Cut;
  *size = gt + 1;
  return Tag::Whole;
}

// A DOCTYPE without an internal subset: up to the first '>' outside quoted
// text.
TableNameScanner::Tag TableNameScanner::parse_doctype(std::string_view s, std::size_t* size) {
  char quote = 0;
  for (std::size_t i = 9; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      return Tag::Odd;
    } else if (c == '>') {
      *size = i + 1;
      return Tag::Whole;
    }
  }
  return Tag::Cut;
}

Result<TableNameScan> TableNameScanner::run(std::vector<std::string>* names) {
  names_ = names;
  for (;;) {
    // The data ending before the spreadsheet does is a reason to give up.
    Step step = Step::GaveUp;
    if (find("<") && have(2)) {
      char c = buf_.data()[pos_ + 1];
      step = c == '!' || c == '?' ? markup_declaration() : c == '/' ? end_tag() : start_tag();
    }
    if (step == Step::Next) continue;
    if (step == Step::Listed) return TableNameScan::Listed;
    if (buf_.failed()) return buf_.failure();
    return TableNameScan::GaveUp;
  }
}

TableNameScanner::Step TableNameScanner::markup_declaration() {
  // Each terminator is searched for after the whole opening, as the XML
  // reader does: neither "<!-->" nor "<?>" ends where it begins.
  if (buf_.data()[pos_ + 1] == '?') {
    pos_ += 2;
    if (!find("?>")) return Step::GaveUp;
    pos_ += 2;
    return Step::Next;
  }
  if (!have(9)) return Step::GaveUp;
  std::string_view head(buf_.data() + pos_, 9);
  if (head.substr(0, 4) == "<!--" || head == "<![CDATA[") {
    const bool comment = head[2] == '-';
    pos_ += comment ? 4 : 9;
    std::string_view close = comment ? "-->" : "]]>";
    if (!find(close)) return Step::GaveUp;
    pos_ += close.size();
    return Step::Next;
  }
  if (head != "<!DOCTYPE") return Step::GaveUp;
  return take(parse_doctype) ? Step::Next : Step::GaveUp;
}

TableNameScanner::Step TableNameScanner::end_tag() {
  if (!take(parse_end_tag)) return Step::GaveUp;
  std::string_view name = std::string_view(tag_).substr(2, tag_.size() - 3);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  if (depth_ == 0) return Step::GaveUp;
  --depth_;
  unbind();
  if (spreadsheet_depth_ != 0 && depth_ < spreadsheet_depth_) {
    // The spreadsheet ends: the scan is right only when this is its tag.
    return name == spreadsheet_qname_ ? Step::Listed : Step::GaveUp;
  }
  return Step::Next;
}

TableNameScanner::Step TableNameScanner::start_tag() {
  StartTag tag;
  auto parse = [&tag](std::string_view s, std::size_t* size) {
    Tag t = parse_start_tag(s, tag);
    *size = tag.size;
    return t;
  };
  if (!take(parse)) return Step::GaveUp;
  parse_start_tag(tag_, tag);  // its views into tag_
  if (!bind(tag)) return Step::GaveUp;
  auto uri = uri_of(xml_prefix(tag.qname));
  El kind = element_kind(uri ? ns_of_uri(*uri) : Ns::Other, xml_local_name(tag.qname));
  if (spreadsheet_depth_ == 0) {
    if (kind == El::Spreadsheet) {
      if (tag.empty) return Step::Listed;
      spreadsheet_depth_ = depth_ + 1;
      spreadsheet_qname_ = tag.qname;
    }
  } else if (depth_ == spreadsheet_depth_ && kind == El::Table) {
    names_->push_back(table_name(tag));
    if (!tag.empty) {
      // Pass over the content to the table's end tag. Were there a table
      // inside this one, its end tag would be found first; the markup of
      // the outer table that follows then ends the spreadsheet with a
      // wrong name, and the scan gives up.
      std::string end = "</" + std::string(tag.qname) + ">";
      if (!find(end)) return Step::GaveUp;
      pos_ += end.size();
      unbind();  // the table's own declarations
      return Step::Next;
    }
  }
  if (tag.empty) {
    unbind();
  } else {
    ++depth_;
  }
  return Step::Next;
}

// The namespaces that `tag` declares, in scope from its own name on.
bool TableNameScanner::bind(const StartTag& tag) {
  for (const Attr& a : tag.attrs) {
    if (!is_xmlns(a.name)) continue;
    if (!xml_resolve_value(a.value, value_)) return false;
    std::string_view prefix = a.name.size() > 5 ? a.name.substr(6) : std::string_view();
    bindings_.push_back({std::string(prefix), value_, depth_ + 1});
  }
  return true;
}

std::optional<std::string_view> TableNameScanner::uri_of(std::string_view prefix) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return std::string_view(it->uri);
  }
  if (prefix == "xml") return std::string_view("http://www.w3.org/XML/1998/namespace");
  return std::nullopt;
}

// The table:name attribute, resolved; empty when it cannot be.
std::string TableNameScanner::table_name(const StartTag& tag) const {
  std::string name;
  for (const Attr& a : tag.attrs) {
    std::string_view p = xml_prefix(a.name);
    auto uri = p.empty() ? std::nullopt : uri_of(p);
    if (uri && ns_of_uri(*uri) == Ns::Table && xml_local_name(a.name) == "name") {
      if (!xml_resolve_value(a.value, name)) name.clear();
      break;
    }
  }
  return name;
}

}  // namespace

Result<TableNameScan> scan_table_names(ByteSource& content, std::vector<std::string>* names) {
  return TableNameScanner(content).run(names);
}

Result<std::size_t> TableEndFinder::read(char* dst, std::size_t n) {
  auto got = in_.read(dst, n);
  if (!got || *got == 0) return got;
  std::string_view chunk(dst, *got);
  // Offsets in a UTF-16 member are not the XML reader's.
  if (offset_ == 0 && sniff_xml_encoding(chunk) != XmlEncoding::Utf8) lost_ = true;
  scan(chunk);
  offset_ += chunk.size();
  return got;
}

bool TableEndFinder::first_from(std::uint64_t from, std::uint64_t end_tag) {
  while (!found_.empty() && found_.front() < from) found_.pop_front();
  if (lost_ || found_.empty() || found_.front() != end_tag) return false;
  found_.pop_front();
  return true;
}

void TableEndFinder::note(std::uint64_t at) {
  if (found_.size() >= kMaxPending) {
    lost_ = true;
    found_.clear();
  }
  if (!lost_) found_.push_back(at);
}

void TableEndFinder::scan(std::string_view chunk) {
  // An occurrence that starts in the last bytes of the previous chunk.
  if (!carry_.empty()) {
    std::string joined = carry_;
    joined.append(chunk.substr(0, kTableEnd.size() - 1));
    for (std::size_t at = joined.find(kTableEnd); at != std::string::npos && at < carry_.size();
         at = joined.find(kTableEnd, at + 1)) {
      note(offset_ - carry_.size() + at);
    }
  }
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  while (end - p >= static_cast<std::ptrdiff_t>(kTableEnd.size())) {
    const char* hit = find_bytes(p, end, kTableEnd);
    if (hit == end) break;
    note(offset_ + static_cast<std::uint64_t>(hit - chunk.data()));
    p = hit + kTableEnd.size();
  }
  constexpr std::size_t kKeep = kTableEnd.size() - 1;
  carry_.append(chunk.substr(chunk.size() > kKeep ? chunk.size() - kKeep : 0));
  if (carry_.size() > kKeep) carry_.erase(0, carry_.size() - kKeep);
}

}  // namespace tavok::ods
