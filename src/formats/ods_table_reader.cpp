#include "formats/ods_table_reader.h"

#include <algorithm>
#include <charconv>

#include "formats/xml_scan.h"

namespace tavok::ods {

namespace {

// Once a sheet has reported this many cells and passed the first rows that
// any reader of the grid keeps, repeats report only their outermost
// positions (see TableReader::emit_row).
constexpr std::uint64_t kFullCellBudget = 200001 + kMaxSheetColumns;
constexpr std::uint32_t kFullRowsFromTop = 2001;

// Spaces that one text:s element may add, and the most that text:s elements
// may add to one row in all (the row's texts are held until the row ends, so
// a few bytes of markup must not make gigabytes of spaces).
constexpr std::uint64_t kMaxSpaceRun = 65535;
constexpr std::size_t kMaxSpacedText = 1u << 20;

// A repeat count attribute: at least 1, at most `cap`.
std::uint32_t repeat_count(std::string_view raw, std::uint32_t cap) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\n' || raw[i] == '\r')) {
    ++i;
  }
  bool any = false;
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
    any = true;
    v = v * 10 + static_cast<std::uint64_t>(raw[i] - '0');
    if (v > cap) v = cap;
  }
  if (!any || v == 0) return 1;
  return static_cast<std::uint32_t>(v);
}

// An attribute value with its references resolved and white space
// normalised: the raw value itself when it needs neither (the usual case),
// else the resolved text in `scratch`. Nothing when a reference cannot be
// resolved.
std::optional<std::string_view> attribute_value(std::string_view raw, std::string& scratch) {
  bool plain = true;
  for (char c : raw) {
    if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
      plain = false;
      break;
    }
  }
  if (plain) return raw;
  if (!xml_resolve_value(raw, scratch)) return std::nullopt;
  return std::string_view(scratch);
}

// An attribute value resolved into `out` (false when it cannot be): a plain
// copy when it is ASCII without references or line ends, as most are.
bool resolve_value(std::string_view raw, std::string& out) {
  for (char c : raw) {
    if (c == '&' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) {
      return xml_resolve_value(raw, out);
    }
  }
  out.assign(raw);
  return true;
}

std::optional<double> parse_double(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return d;
}

// The attribute that holds a value of the type.
At value_attribute(ValueType type) {
  switch (type) {
    case ValueType::Float:
      return At::Value;
    case ValueType::Boolean:
      return At::BooleanValue;
    case ValueType::Date:
      return At::DateValue;
    case ValueType::Time:
      return At::TimeValue;
    case ValueType::String:
      return At::StringValue;
    default:
      return At::Other;
  }
}

ValueType value_type_of(std::string_view t) {
  if (t == "float" || t == "percentage" || t == "currency") return ValueType::Float;
  if (t == "boolean") return ValueType::Boolean;
  if (t == "date") return ValueType::Date;
  if (t == "time") return ValueType::Time;
  if (t == "string") return ValueType::String;
  return ValueType::Other;
}

}  // namespace

Result<void> TableReader::run() {
  for (;;) {
    if (plain_allowed()) {
      read_plain();
      if (stopped_) return {};
    }
    XmlEvent ev = xml_.next();
    switch (ev) {
      case XmlEvent::Error:
        return fail(xml_.error());
      case XmlEvent::End:
        return fail("the document ends inside a table");
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag: {
        bool declares = declares_namespaces(xml_);
        if (declares) names_.clear();
        start_element(ev == XmlEvent::EmptyTag);
        if (declares) {
          if (ev == XmlEvent::EmptyTag) {
            names_.clear();
          } else {
            declaring_.push_back(depth_);
          }
        }
        break;
      }
      case XmlEvent::EndTag:
        if (depth_ == 0) {
          names_.clear();
          return {};  // the table's own end tag
        }
        end_element();
        if (!declaring_.empty() && declaring_.back() == depth_) {
          declaring_.pop_back();
          names_.clear();  // the element's own prefixes go out of scope
        }
        --depth_;
        break;
      case XmlEvent::Text:
      case XmlEvent::CData:
        if (para_depth_ != 0 && skip_depth_ == 0 && want_text_) text_.append(xml_.text());
        break;
      default:
        break;  // a piece whose references cannot be resolved is dropped
    }
    if (stopped_) return {};
  }
}

void TableReader::start_element(bool empty) {
  // depth_ counts this element once it is open.
  if (!empty) ++depth_;
  if (skip_depth_ != 0) return;
  El kind = names_.element(xml_);

  if (cell_depth_ != 0) {
    if (para_depth_ != 0) {
      start_in_paragraph(kind, empty);
      return;
    }
    if (kind == El::Para) {
      if (has_paragraph_ && want_text_) text_.push_back('\n');
      has_paragraph_ = true;
      if (!empty) para_depth_ = depth_;
      return;
    }
    if (kind == El::List) return;  // the paragraphs of a list in the cell still count
    // Annotations, drawings and anything else inside a cell add no text.
    if (!empty) skip_depth_ = depth_;
    return;
  }

  if (row_depth_ != 0) {
    if (kind == El::Cell) {
      start_cell(xml_.attributes());
      if (empty) {
        finish_cell();
      } else {
        cell_depth_ = depth_;
      }
    }
    return;
  }
  if (kind == El::Row) {
    start_row(xml_.attributes());
    if (empty) {
      finish_row();
    } else {
      row_depth_ = depth_;
    }
  }
}

void TableReader::start_in_paragraph(El kind, bool empty) {
  switch (kind) {
    case El::Space: {
      std::uint64_t n = 1;
      for (const auto& a : xml_.attributes()) {
        if (names_.attribute(xml_, a.name) == At::SpaceCount) {
          n = repeat_count(a.raw_value, kMaxSpaceRun);
        }
      }
      n = std::min<std::uint64_t>(n, spaced_ < kMaxSpacedText ? kMaxSpacedText - spaced_ : 0);
      if (want_text_) text_.append(n, ' ');
      spaced_ += n;
      break;
    }
    case El::Tab:
      if (want_text_) text_.push_back('\t');
      break;
    case El::LineBreak:
      if (want_text_) text_.push_back('\n');
      break;
    case El::Annotation:
      if (!empty) skip_depth_ = depth_;
      break;
    default:
      break;  // spans, links, fields: their text is part of the paragraph
  }
}

void TableReader::end_element() {
  if (skip_depth_ != 0) {
    if (depth_ == skip_depth_) skip_depth_ = 0;
    return;
  }
  if (depth_ == para_depth_) {
    para_depth_ = 0;
  } else if (depth_ == cell_depth_) {
    cell_depth_ = 0;
    finish_cell();
  } else if (depth_ == row_depth_) {
    row_depth_ = 0;
    finish_row();
  }
}

// Covered cells (the positions that a merged cell spans) are read like
// others: a writer may keep a value there.
void TableReader::start_cell(const std::vector<XmlAttribute>& attrs) {
  col_repeat_ = 1;
  type_ = ValueType::None;
  error_type_ = false;
  has_value_ = false;
  has_string_value_ = false;
  has_formula_ = false;
  text_.clear();
  has_paragraph_ = false;
  // The value type first: it says which value attribute counts.
  for (const auto& a : attrs) {
    switch (names_.attribute(xml_, a.name)) {
      case At::ColumnsRepeated:
        col_repeat_ = repeat_count(a.raw_value, kMaxSheetColumns);
        break;
      case At::ValueType:
        if (auto v = attribute_value(a.raw_value, scratch_)) type_ = value_type_of(*v);
        break;
      case At::CalcValueType:
        error_type_ = attribute_value(a.raw_value, scratch_) == "error";
        break;
      case At::Formula:
        has_formula_ = true;
        break;
      default:
        break;
    }
  }
  if (At wanted = value_attribute(type_); wanted != At::Other) {
    for (const auto& a : attrs) {
      if (names_.attribute(xml_, a.name) != wanted) continue;
      has_value_ = resolve_value(a.raw_value, value_);
      has_string_value_ = has_value_ && type_ == ValueType::String;
      break;
    }
  }
  // A number, boolean, date or time with its value attribute has no use for
  // the text the cell shows.
  want_text_ = !has_value_ || type_ == ValueType::String;
}

void TableReader::keep_text(StoredValue& v, CellKind kind, std::string_view t) {
  v.kind = kind;
  v.text_begin = texts_.size();
  v.text_size = t.size();
  texts_.append(t);
}

void TableReader::finish_cell() {
  std::uint64_t count =
      std::min<std::uint64_t>(col_repeat_, col_ < kMaxSheetColumns ? kMaxSheetColumns - col_ : 0);
  StoredValue v;
  const bool fallback = !typed_value(v);
  // A formula whose cached result is the empty text shows an empty
  // paragraph and names no value type; without a formula, an empty
  // paragraph is an empty cell.
  if (fallback && (!text_.empty() || (has_formula_ && has_paragraph_))) {
    keep_text(v, CellKind::Text, text_);
  }
  if (v.kind != CellKind::Empty && count > 0) {
    runs_.push_back({static_cast<std::uint32_t>(col_), static_cast<std::uint32_t>(count), v});
  }
  col_ += col_repeat_;
  want_text_ = true;
}

// The cell's value as its value type gives it. False when the type's value
// attribute is missing or unreadable (or there is no known type): the value
// then falls back to the text the cell shows.
bool TableReader::typed_value(StoredValue& v) {
  switch (type_) {
    case ValueType::Float:
      if (auto d = has_value_ ? parse_double(value_) : std::nullopt) {
        v.kind = CellKind::Number;
        v.number = *d;
      } else {
        return false;
      }
      break;
    case ValueType::Boolean:
      if (has_value_ && (value_ == "true" || value_ == "1")) {
        v.kind = CellKind::Boolean;
        v.boolean = true;
      } else if (has_value_ && (value_ == "false" || value_ == "0")) {
        v.kind = CellKind::Boolean;
      } else {
        return false;
      }
      break;
    case ValueType::Date:
    case ValueType::Time:
      if (has_value_ && !value_.empty()) {
        keep_text(v, type_ == ValueType::Date ? CellKind::IsoDateTime : CellKind::IsoDuration,
                  value_);
      } else {
        return false;
      }
      break;
    case ValueType::String: {
      // The paragraphs as shown; the string-value attribute when there are
      // none. An empty string is still a value.
      std::string_view t =
          has_paragraph_ || !has_string_value_ ? std::string_view(text_) : std::string_view(value_);
      auto err = error_type_ ? cell_error_from_code(t) : std::nullopt;
      if (err) {
        v.kind = CellKind::Error;
        v.error = *err;
      } else {
        keep_text(v, CellKind::Text, t);
      }
      break;
    }
    case ValueType::None:
    case ValueType::Other:
      return false;
  }
  return true;
}

void TableReader::start_row(const std::vector<XmlAttribute>& attrs) {
  row_repeat_ = 1;
  for (const auto& a : attrs) {
    if (names_.attribute(xml_, a.name) == At::RowsRepeated) {
      row_repeat_ = repeat_count(a.raw_value, kMaxSheetRows);
    }
  }
  runs_.clear();
  texts_.clear();
  spaced_ = 0;
  col_ = 0;
}

void TableReader::finish_row() {
  if (!emit_row()) stopped_ = true;
  row_ += row_repeat_;
  runs_.clear();
  texts_.clear();
}

bool TableReader::send(std::uint32_t row, const Run& run, std::uint32_t first,
                       std::uint32_t count) {
  CellValue v;
  v.kind = run.value.kind;
  v.number = run.value.number;
  v.boolean = run.value.boolean;
  v.error = run.value.error;
  v.text = std::string_view(texts_).substr(run.value.text_begin, run.value.text_size);
  for (std::uint32_t k = 0; k < count; ++k) {
    ++reported_;
    if (!sink_.cell(row, first + k, v)) return false;
  }
  return true;
}

// Reports the current row's runs for every row it repeats over.
//
// Every cell element of the file is reported. Repeats are expanded too, as
// long as they can matter: within the first 2001 rows from the first row
// with a value (the grid document shows 2000) and until the sheet has
// reported more cells than the review notes take (200001, plus a row).
// Past both, further repeated positions cannot change what any reader of
// the sheet shows, except through the bounds of the used range; so a
// repeat then reports only its outermost positions: the first and last
// column of a repeated cell, and the last row of a repeated row. The used
// range stays exact, and a small file that repeats a value over the whole
// sheet (17 billion positions) costs work in proportion to its size.
bool TableReader::emit_row() {
  if (runs_.empty() || row_ >= kMaxSheetRows) return true;
  std::uint64_t rows = std::min<std::uint64_t>(row_repeat_, kMaxSheetRows - row_);
  if (!top_) top_ = row_;
  auto expand = [&](std::uint64_t r) {
    return reported_ < kFullCellBudget || r < *top_ + kFullRowsFromTop;
  };
  for (std::uint64_t k = 0; k < rows; ++k) {
    auto r = static_cast<std::uint32_t>(row_ + k);
    if (expand(r)) {
      for (const Run& run : runs_) {
        if (!send(r, run, run.col, run.count)) return false;
      }
      continue;
    }
    if (k == 0) {
      // The row as written: each cell element, a repeated one by its ends.
      for (const Run& run : runs_) {
        if (!send(r, run, run.col, 1)) return false;
        if (run.count > 1 && !send(r, run, run.col + run.count - 1, 1)) return false;
      }
    }
    // The repeats of the row: their last row, by its outermost positions.
    if (rows > 1) {
      const Run& first = runs_.front();
      const Run& last = runs_.back();
      std::uint32_t last_col = last.col + last.count - 1;
      auto last_row = static_cast<std::uint32_t>(row_ + rows - 1);
      if (!send(last_row, first, first.col, 1)) return false;
      if (last_col != first.col && !send(last_row, last, last_col, 1)) return false;
    }
    break;
  }
  return true;
}

// Rows and cells in their plain form are read straight from the pull
// reader's buffer, without events: between rows, whole rows
// (start tag to end tag, so that the reader's open elements stay as they
// are); inside a row opened by an event, its cells. A plain cell is
// <table:table-cell attributes/>, or with attributes and nothing inside but
// white space and at most one paragraph of plain text (no references,
// carriage returns, non-ASCII bytes or elements), under the prefixes that
// the document binds. Everything else is left to the event path, which
// reads it as before: whatever a row or cell read here set up is set up
// again by the event path from its start tag.

// Whether plain rows or cells may follow: no cell, paragraph or left-out
// subtree is open.
bool TableReader::plain_allowed() const {
  return cell_depth_ == 0 && para_depth_ == 0 && skip_depth_ == 0;
}

void TableReader::read_plain() {
  constexpr std::size_t kWindow = 8192;
  const bool rows = row_depth_ == 0;
  for (;;) {
    const std::string_view w = xml_.unread(kWindow);
    const char* const end = w.data() + w.size();
    const char* at = w.data();
    while (!stopped_) {
      at = plain_xml::skip_space(at, end);
      const char* next = rows ? plain_row(at, end) : plain_cell(at, end);
      if (!next) break;
      at = next;
    }
    // White space alone is left for the event path: it may end the table.
    while (at > w.data() && is_xml_space(at[-1])) --at;
    const auto done = static_cast<std::size_t>(at - w.data());
    xml_.consume(done);
    // What stopped short of the window's end is tried once more at the
    // start of a fresh one.
    if (stopped_ || done == 0) return;
  }
}

// A start tag of an element of `kind` at `p` in the plain form: its name,
// whether it is empty, its attributes in plain_attrs_; returns the end of
// the tag or nullptr.
const char* TableReader::plain_start(const char* p, const char* end, El kind,
                                     std::string_view& name, bool& empty) {
  name = plain_xml::start_tag_name(p, end);
  if (name.empty() || names_.element(xml_, name) != kind) return nullptr;
  plain_attrs_.clear();
  return plain_xml::tag_rest(p + 1 + name.size(), end, empty,
                             [&](std::string_view n, std::string_view v) {
                               plain_attrs_.push_back({n, v});
                             });
}

const char* TableReader::plain_cell(const char* p, const char* end) {
  std::string_view cell;
  bool empty = false;
  p = plain_start(p, end, El::Cell, cell, empty);
  if (!p) return nullptr;
  start_cell(plain_attrs_);
  if (!empty) {
    p = plain_xml::skip_space(p, end);
    std::string_view para;
    bool para_empty = false;
    if (const char* at = plain_start(p, end, El::Para, para, para_empty)) {
      has_paragraph_ = true;
      if (!para_empty) {
        const char* text = at;
        unsigned flags = 0;
        at = scan_text(at, end, flags);
        const auto size = static_cast<std::size_t>(at - text);
        if (flags != 0 || !plain_xml::close_tag_at(at, end, para)) return nullptr;
        if (want_text_) text_.append(text, size);
      }
      p = plain_xml::skip_space(at, end);
    }
    if (!plain_xml::close_tag_at(p, end, cell)) return nullptr;
  }
  finish_cell();
  return p;
}

const char* TableReader::plain_row(const char* p, const char* end) {
  std::string_view row;
  bool empty = false;
  p = plain_start(p, end, El::Row, row, empty);
  if (!p) return nullptr;
  start_row(plain_attrs_);
  if (!empty) {
    for (;;) {
      p = plain_xml::skip_space(p, end);
      const char* next = plain_cell(p, end);
      if (!next) break;
      p = next;
    }
    if (!plain_xml::close_tag_at(p, end, row)) return nullptr;
  }
  finish_row();
  return p;
}

}  // namespace tavok::ods
