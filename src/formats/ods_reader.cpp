// OpenDocument spreadsheets (.ods): a ZIP package whose content.xml holds
// every table of the workbook, row by row, cell by cell. The member is
// streamed through the XML pull reader; nothing of it is held whole.
//
// Opening lists the tables with a quick pass over content.xml that looks
// only at the markup between the tables; reading a sheet then parses the
// member up to the end of that table, continuing the same pass when the
// sheets are read in order. A caller that wants every sheet may instead
// have them all from one pass (read_sheets_in_one_pass), which spares the
// listing; it vouches for that pass only where the listing would have found
// the same tables, and the caller otherwise reads them the usual way.
//
// Rows and cells carry repeat counts (number-rows-repeated,
// number-columns-repeated), which writers use to cover the whole sheet with
// a handful of elements. Empty repeats only move the position. A repeated
// value is reported for the positions it covers, within the largest sheet
// (1048576 rows by 16384 columns) and with a bound on the work; see
// TableReader::emit_row.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "formats/office_encryption.h"
#include "formats/readers.h"
#include "formats/utf16_source.h"
#include "formats/xml_pull.h"
#include "formats/xml_scan.h"
#include "formats/zip_archive.h"

namespace tavok {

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

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcextNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

enum class Ns : std::uint8_t { Other, Office, Table, Text, Calcext };

Ns ns_of_uri(std::string_view uri) {
  if (uri == kOfficeNs) return Ns::Office;
  if (uri == kTableNs) return Ns::Table;
  if (uri == kTextNs) return Ns::Text;
  if (uri == kCalcextNs) return Ns::Calcext;
  return Ns::Other;
}

// The elements and attributes this reader acts on, by namespace and local
// name.
enum class El : std::uint8_t {
  Other,
  Spreadsheet,
  Table,
  Row,
  Cell,  // table:table-cell and table:covered-table-cell
  Para,  // text:p and text:h
  Space,
  Tab,
  LineBreak,
  List,  // text:list, text:list-item, text:list-header
  Annotation,
};

enum class At : std::uint8_t {
  Other,
  ColumnsRepeated,
  RowsRepeated,
  Name,
  ValueType,
  CalcValueType,
  Value,
  BooleanValue,
  DateValue,
  TimeValue,
  StringValue,
  Formula,
  SpaceCount,
};

El element_kind(Ns ns, std::string_view local) {
  switch (ns) {
    case Ns::Office:
      if (local == "spreadsheet") return El::Spreadsheet;
      if (local == "annotation") return El::Annotation;
      break;
    case Ns::Table:
      if (local == "table") return El::Table;
      if (local == "table-row") return El::Row;
      if (local == "table-cell" || local == "covered-table-cell") return El::Cell;
      break;
    case Ns::Text:
      if (local == "p" || local == "h") return El::Para;
      if (local == "s") return El::Space;
      if (local == "tab") return El::Tab;
      if (local == "line-break") return El::LineBreak;
      if (local == "list" || local == "list-item" || local == "list-header") return El::List;
      break;
    default:
      break;
  }
  return El::Other;
}

At attribute_kind(Ns ns, std::string_view local) {
  switch (ns) {
    case Ns::Table:
      if (local == "number-columns-repeated") return At::ColumnsRepeated;
      if (local == "number-rows-repeated") return At::RowsRepeated;
      if (local == "name") return At::Name;
      if (local == "formula") return At::Formula;
      break;
    case Ns::Office:
      if (local == "value-type") return At::ValueType;
      if (local == "value") return At::Value;
      if (local == "boolean-value") return At::BooleanValue;
      if (local == "date-value") return At::DateValue;
      if (local == "time-value") return At::TimeValue;
      if (local == "string-value") return At::StringValue;
      break;
    case Ns::Calcext:
      if (local == "value-type") return At::CalcValueType;
      break;
    case Ns::Text:
      if (local == "c") return At::SpaceCount;
      break;
    default:
      break;
  }
  return At::Other;
}

// Equal names: the sizes and the last bytes first, which tell most apart.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && a.back() == b.back() &&
         std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Classifies qualified names as written. Writers declare their prefixes once
// on the root element, so the answers for the few names a document uses are
// kept, which spares a walk over the namespace bindings for every element
// and attribute; they are dropped whenever a tag declares namespaces of its
// own, or such a tag's scope ends.
class NameKinds {
 public:
  El element(const XmlPullReader& xml) {
    std::string_view q = xml.name();
    for (const Entry& e : elements_) {
      if (same_name(e.qname, q)) {
        return static_cast<El>(e.kind);
      }
    }
    auto uri = xml.lookup_namespace(xml_prefix(q));
    El kind = element_kind(uri ? ns_of_uri(*uri) : Ns::Other, xml_local_name(q));
    if (elements_.size() < kMaxEntries) {
      elements_.push_back({std::string(q), static_cast<std::uint8_t>(kind)});
    }
    return kind;
  }

  At attribute(const XmlPullReader& xml, std::string_view q) {
    for (const Entry& e : attributes_) {
      if (same_name(e.qname, q)) {
        return static_cast<At>(e.kind);
      }
    }
    std::string_view prefix = xml_prefix(q);
    Ns ns = Ns::Other;  // an unprefixed attribute is in no namespace
    if (!prefix.empty()) {
      auto uri = xml.lookup_namespace(prefix);
      if (uri) ns = ns_of_uri(*uri);
    }
    At kind = attribute_kind(ns, xml_local_name(q));
    if (attributes_.size() < kMaxEntries) {
      attributes_.push_back({std::string(q), static_cast<std::uint8_t>(kind)});
    }
    return kind;
  }

  void clear() {
    elements_.clear();
    attributes_.clear();
  }

 private:
  static constexpr std::size_t kMaxEntries = 48;
  struct Entry {
    std::string qname;
    std::uint8_t kind;
  };
  std::vector<Entry> elements_, attributes_;
};

bool is_xmlns(std::string_view name) {
  return name.size() >= 5 && name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' &&
         name[4] == 's' && (name.size() == 5 || name[5] == ':');
}

bool declares_namespaces(const XmlPullReader& xml) {
  for (const auto& a : xml.attributes()) {
    if (is_xmlns(a.name)) return true;
  }
  return false;
}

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

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

// ---------------------------------------------------------------- one table

enum class ValueType { None, Float, Boolean, Date, Time, String, Other };

ValueType value_type_of(std::string_view t) {
  if (t == "float" || t == "percentage" || t == "currency") return ValueType::Float;
  if (t == "boolean") return ValueType::Boolean;
  if (t == "date") return ValueType::Date;
  if (t == "time") return ValueType::Time;
  if (t == "string") return ValueType::String;
  return ValueType::Other;
}

// A value as kept for a row: its kind and payload, text in the row's store.
struct StoredValue {
  CellKind kind = CellKind::Empty;
  double number = 0;
  bool boolean = false;
  CellError error = CellError::Div0;
  std::size_t text_begin = 0, text_size = 0;
};

// Consecutive positions of a row holding the same value.
struct Run {
  std::uint32_t col;
  std::uint32_t count;
  StoredValue value;
};

// Reads one table, from just after its start tag to its end tag, and reports
// its cells to a sink.
class TableReader {
 public:
  TableReader(XmlPullReader& xml, NameKinds& names, CellSink& sink)
      : xml_(xml), names_(names), sink_(sink) {}

  // Ok when the table was read to its end tag or the sink asked to stop
  // (stopped() then tells which).
  Result<void> run();
  bool stopped() const { return stopped_; }

 private:
  void start_element(bool empty);
  void end_element();  // the element at depth_ ends
  void start_cell();
  void finish_cell();
  void start_row();
  void finish_row();
  bool emit_row();
  bool send(std::uint32_t row, const Run& run, std::uint32_t first, std::uint32_t count);
  void keep_text(StoredValue& v, CellKind kind, std::string_view t);

  XmlPullReader& xml_;
  NameKinds& names_;
  CellSink& sink_;
  bool stopped_ = false;

  // Open elements below the table's start tag, and the depths of those that
  // declare namespaces.
  std::size_t depth_ = 0;
  std::vector<std::size_t> declaring_;
  // Depths (the depth_ inside them) of the open row, cell, paragraph and of
  // a subtree whose text is left out; 0 when none is open.
  std::size_t row_depth_ = 0, cell_depth_ = 0, para_depth_ = 0, skip_depth_ = 0;

  // Position and work so far.
  std::uint64_t row_ = 0;  // index of the current (or next) row; may pass kMaxSheetRows
  std::uint64_t col_ = 0;
  std::optional<std::uint64_t> top_;  // first row that reported a cell
  std::uint64_t reported_ = 0;

  // The current row.
  std::uint32_t row_repeat_ = 1;
  std::vector<Run> runs_;
  std::string texts_;

  // The current cell.
  std::uint32_t col_repeat_ = 1;
  ValueType type_ = ValueType::None;
  bool error_type_ = false;  // calcext:value-type="error"
  std::string value_;        // the attribute that the value type names, resolved
  bool has_value_ = false;
  bool has_string_value_ = false;
  bool has_formula_ = false;
  bool want_text_ = true;  // whether the paragraphs can give the value
  std::string text_;       // the paragraphs joined by line feeds
  bool has_paragraph_ = false;
  std::size_t spaced_ = 0;  // spaces added by text:s in the current row
  std::string scratch_;
};

Result<void> TableReader::run() {
  for (;;) {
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
      start_cell();
      if (empty) {
        finish_cell();
      } else {
        cell_depth_ = depth_;
      }
    }
    return;
  }
  if (kind == El::Row) {
    start_row();
    if (empty) {
      finish_row();
    } else {
      row_depth_ = depth_;
    }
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
void TableReader::start_cell() {
  col_repeat_ = 1;
  type_ = ValueType::None;
  error_type_ = false;
  has_value_ = false;
  has_string_value_ = false;
  has_formula_ = false;
  text_.clear();
  has_paragraph_ = false;
  // The value type first: it says which value attribute counts.
  At wanted = At::Other;
  for (const auto& a : xml_.attributes()) {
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
  switch (type_) {
    case ValueType::Float:
      wanted = At::Value;
      break;
    case ValueType::Boolean:
      wanted = At::BooleanValue;
      break;
    case ValueType::Date:
      wanted = At::DateValue;
      break;
    case ValueType::Time:
      wanted = At::TimeValue;
      break;
    case ValueType::String:
      wanted = At::StringValue;
      break;
    default:
      break;
  }
  if (wanted != At::Other) {
    for (const auto& a : xml_.attributes()) {
      if (names_.attribute(xml_, a.name) != wanted) continue;
      has_value_ = xml_resolve_value(a.raw_value, value_);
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
  // A value type whose value attribute is missing or unreadable falls back
  // to the text the cell shows.
  bool fallback = false;
  switch (type_) {
    case ValueType::Float:
      if (auto d = has_value_ ? parse_double(value_) : std::nullopt) {
        v.kind = CellKind::Number;
        v.number = *d;
      } else {
        fallback = true;
      }
      break;
    case ValueType::Boolean:
      if (has_value_ && (value_ == "true" || value_ == "1")) {
        v.kind = CellKind::Boolean;
        v.boolean = true;
      } else if (has_value_ && (value_ == "false" || value_ == "0")) {
        v.kind = CellKind::Boolean;
      } else {
        fallback = true;
      }
      break;
    case ValueType::Date:
    case ValueType::Time:
      if (has_value_ && !value_.empty()) {
        keep_text(v, type_ == ValueType::Date ? CellKind::IsoDateTime : CellKind::IsoDuration,
                  value_);
      } else {
        fallback = true;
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
      fallback = true;
      break;
  }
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

void TableReader::start_row() {
  row_repeat_ = 1;
  for (const auto& a : xml_.attributes()) {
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

// ---------------------------------------------------------------- table names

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

  enum class Outcome { Listed, GaveUp };
  // On Listed, `names` holds the table names in order.
  Result<Outcome> run(std::vector<std::string>* names);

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

Result<TableNameScanner::Outcome> TableNameScanner::run(std::vector<std::string>* names) {
  names_ = names;
  for (;;) {
    // The data ending before the spreadsheet does is a reason to give up.
    Step step = Step::GaveUp;
    if (find("<") && have(2)) {
      char c = buf_.data()[pos_ + 1];
      step = c == '!' || c == '?' ? markup_declaration() : c == '/' ? end_tag() : start_tag();
    }
    if (step == Step::Next) continue;
    if (step == Step::Listed) return Outcome::Listed;
    if (buf_.failed()) return buf_.failure();
    return Outcome::GaveUp;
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

// ---------------------------------------------------------------- one pass

// The end tag of a table as writers write it, and as the quick listing
// searches for it.
constexpr std::string_view kTableQname = "table:table";
constexpr std::string_view kTableEnd = "</table:table>";

// Passes content.xml to the XML reader and notes where the bytes
// "</table:table>" occur in it, so that a single pass can tell whether the
// quick listing would have ended each table where the XML reader does (it
// takes the first such bytes after the start tag, be they a nested table's
// end tag or the text of a comment).
class TableEndFinder final : public ByteSource {
 public:
  explicit TableEndFinder(ByteSource& in) : in_(in) {}

  Result<std::size_t> read(char* dst, std::size_t n) override {
    auto got = in_.read(dst, n);
    if (!got || *got == 0) return got;
    std::string_view chunk(dst, *got);
    // Offsets in a UTF-16 member are not the XML reader's.
    if (offset_ == 0 && sniff_xml_encoding(chunk) != XmlEncoding::Utf8) lost_ = true;
    scan(chunk);
    offset_ += chunk.size();
    return got;
  }

  // Whether the first occurrence at or after `from` starts at `end_tag`;
  // the occurrences before it are dropped.
  bool first_from(std::uint64_t from, std::uint64_t end_tag) {
    while (!found_.empty() && found_.front() < from) found_.pop_front();
    if (lost_ || found_.empty() || found_.front() != end_tag) return false;
    found_.pop_front();
    return true;
  }

  bool lost() const { return lost_; }

 private:
  // A file may hold any number of these bytes ahead of the XML reader;
  // beyond this many the finder stops keeping them and vouches for nothing.
  static constexpr std::size_t kMaxPending = 1u << 16;

  void note(std::uint64_t at) {
    if (found_.size() >= kMaxPending) {
      lost_ = true;
      found_.clear();
    }
    if (!lost_) found_.push_back(at);
  }

  void scan(std::string_view chunk) {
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
      auto* hit = static_cast<const char*>(
          memmem(p, static_cast<std::size_t>(end - p), kTableEnd.data(), kTableEnd.size()));
      if (!hit) break;
      note(offset_ + static_cast<std::uint64_t>(hit - chunk.data()));
      p = hit + kTableEnd.size();
    }
    constexpr std::size_t kKeep = kTableEnd.size() - 1;
    carry_.append(chunk.substr(chunk.size() > kKeep ? chunk.size() - kKeep : 0));
    if (carry_.size() > kKeep) carry_.erase(0, carry_.size() - kKeep);
  }

  ByteSource& in_;
  std::uint64_t offset_ = 0;
  std::string carry_;
  std::deque<std::uint64_t> found_;
  bool lost_ = false;
};

// ---------------------------------------------------------------- reader

class OdsReader final : public WorkbookReader {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override;
  bool read_sheets_in_one_pass(SheetVisitor& visitor) override;
  Result<void> list_sheets() override;

  // With `unlisted`, the tables are listed by list_sheets() or not at all.
  Result<void> open(std::string_view path, bool unlisted);

 private:
  // A pass over content.xml, kept between read_sheet calls so that reading
  // the sheets in order reads the member once.
  struct Cursor {
    std::unique_ptr<ZipMemberReader> member;
    std::unique_ptr<TableEndFinder> ends;  // in the one pass only
    std::unique_ptr<XmlPullReader> xml;
    NameKinds names;
    std::size_t depth = 0;              // open elements
    std::size_t spreadsheet_depth = 0;  // depth inside office:spreadsheet; 0 before it
    std::size_t next_table = 0;         // index of the next table:table to come
    bool saw_spreadsheet = false;
    bool in_table = false;  // between the start and end tags of table next_table - 1
    bool done = false;      // office:spreadsheet or the document has ended
  };

  // `one_pass`: the member has not been read yet; its CRC is checked and
  // the ends of the tables are noted.
  Result<void> start_cursor(bool one_pass = false);
  // Moves the cursor past the start tag of the next table. False when the
  // spreadsheet has no more tables. `name` gets the table's name.
  Result<bool> next_table(bool* empty_element, std::string* name);
  // Reads past the content and the end tag of the table just entered.
  Result<void> skip_table();
  // Lists the tables with the XML reader.
  Result<void> list_tables();
  // Lists the tables: the quick scan, or the XML reader where it gives up.
  Result<void> list_all_tables();
  // The one pass, up to its end or to what it cannot vouch for.
  bool one_pass(SheetVisitor& visitor);
  Failure cursor_failure(std::string_view what);

  std::unique_ptr<ZipArchive> zip_;
  const ZipEntry* content_ = nullptr;
  std::vector<std::string> names_;
  std::unique_ptr<Cursor> cursor_;
  bool unlisted_ = false;
  // The first table that a failure of the member keeps from being read, and
  // the failure.
  std::optional<std::pair<std::size_t, std::string>> broken_;
};

Failure OdsReader::cursor_failure(std::string_view what) {
  std::string m = "content.xml: ";
  m += what;
  // The member cannot be read past this point: the table being read (or
  // the next one) and all after it fail alike from now on, without another
  // pass over the member.
  if (cursor_) {
    std::size_t from = cursor_->in_table ? cursor_->next_table - 1 : cursor_->next_table;
    if (!broken_ || from < broken_->first) broken_.emplace(from, m);
  }
  cursor_.reset();
  return fail(m);
}

Result<void> OdsReader::skip_table() {
  Cursor& c = *cursor_;
  std::size_t inner = 0;
  for (;;) {
    XmlEvent ev = c.xml->next();
    if (ev == XmlEvent::Error) return cursor_failure(c.xml->error());
    if (ev == XmlEvent::End) return cursor_failure("the document ends inside a table");
    if (ev == XmlEvent::StartTag) ++inner;
    if (ev == XmlEvent::EndTag) {
      if (inner == 0) break;
      --inner;
    }
  }
  c.names.clear();
  c.in_table = false;
  return {};
}

Result<void> OdsReader::start_cursor(bool one_pass) {
  cursor_.reset();
  // Listing the tables has already read content.xml once, so a later pass
  // spares itself the CRC: it is a tenth of the reading time.
  auto member = zip_->open_member(*content_, /*check_crc=*/one_pass);
  if (!member) return fail(member.error_kind(), "content.xml: " + member.error());
  auto c = std::make_unique<Cursor>();
  c->member = std::move(*member);
  if (one_pass) {
    c->ends = std::make_unique<TableEndFinder>(*c->member);
    c->xml = std::make_unique<XmlPullReader>(*c->ends);
  } else {
    c->xml = std::make_unique<XmlPullReader>(*c->member);
  }
  cursor_ = std::move(c);
  return {};
}

Result<bool> OdsReader::next_table(bool* empty_element, std::string* name) {
  Cursor& c = *cursor_;
  XmlPullReader& xml = *c.xml;
  while (!c.done) {
    XmlEvent ev = xml.next();
    switch (ev) {
      case XmlEvent::Error:
        return cursor_failure(xml.error());
      case XmlEvent::End:
        c.done = true;
        break;
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag: {
        bool empty = ev == XmlEvent::EmptyTag;
        bool declares = declares_namespaces(xml);
        if (declares) c.names.clear();
        if (!empty) ++c.depth;
        El kind = c.names.element(xml);
        bool table = false;
        if (c.spreadsheet_depth == 0) {
          if (kind == El::Spreadsheet) {
            c.saw_spreadsheet = true;
            if (empty) {
              c.done = true;
            } else {
              c.spreadsheet_depth = c.depth;
            }
          }
        } else {
          // Tables are the direct children of office:spreadsheet.
          std::size_t level = empty ? c.depth + 1 : c.depth;
          table = level == c.spreadsheet_depth + 1 && kind == El::Table;
        }
        if (table) {
          name->clear();
          for (const auto& a : xml.attributes()) {
            if (c.names.attribute(xml, a.name) == At::Name) {
              if (!xml_resolve_value(a.raw_value, *name)) name->clear();
              break;
            }
          }
        }
        if (declares) c.names.clear();
        if (table) {
          ++c.next_table;
          c.in_table = !empty;
          *empty_element = empty;
          if (!empty) --c.depth;  // the table reader counts from inside the table
          return true;
        }
        break;
      }
      case XmlEvent::EndTag:
        if (c.spreadsheet_depth != 0 && c.depth == c.spreadsheet_depth) c.done = true;
        --c.depth;
        c.names.clear();
        break;
      default:
        break;
    }
  }
  return false;
}

Result<void> OdsReader::list_tables() {
  names_.clear();
  if (auto r = start_cursor(); !r) return r;
  std::string name;
  bool empty = false;
  for (;;) {
    auto found = next_table(&empty, &name);
    if (!found) return found.failure();
    if (!*found) break;
    names_.push_back(name);
    if (!empty) {
      if (auto r = skip_table(); !r) return r;
    }
  }
  bool spreadsheet = cursor_->saw_spreadsheet;
  cursor_.reset();
  if (!spreadsheet) return fail("content.xml holds no spreadsheet");
  return {};
}

Result<void> OdsReader::open(std::string_view path, bool unlisted) {
  if (path_has_nul(path)) return io_failure(kNulInPathText);
  // An Office package encrypted with the default password opens as the
  // package it is, to be told apart from an OpenDocument file below.
  auto package = open_office_package(path);
  if (!package.zip) return package.failure;
  zip_ = std::move(package.zip);

  // Encryption: the ODF 1.2 form lists encryption-data in the manifest for
  // every encrypted member; the ODF 1.3 OpenPGP form wraps the whole
  // document in one member named encrypted-package. Either needs the
  // user's own password.
  constexpr std::string_view kEncrypted = kPasswordProtected;
  if (zip_->find("encrypted-package")) return fail(std::string(kEncrypted));
  if (const ZipEntry* manifest = zip_->find("META-INF/manifest.xml")) {
    auto text = zip_->read_member(*manifest, 16u << 20);
    if (!text) return fail(text.error_kind(), "META-INF/manifest.xml: " + text.error());
    XmlPullReader xml(*text);
    for (;;) {
      XmlEvent ev = xml.next();
      if (ev == XmlEvent::End || ev == XmlEvent::Error) break;
      if ((ev == XmlEvent::StartTag || ev == XmlEvent::EmptyTag) &&
          xml.local_name() == "encryption-data") {
        return fail(std::string(kEncrypted));
      }
    }
  }
  if (const ZipEntry* mimetype = zip_->find("mimetype")) {
    auto text = zip_->read_member(*mimetype, 4096);
    if (text) {
      std::string_view t = *text;
      constexpr std::string_view kOdf = "application/vnd.oasis.opendocument.";
      if (t.substr(0, kOdf.size()) == kOdf && t.substr(kOdf.size(), 11) != "spreadsheet") {
        return fail("not a spreadsheet (the package is an OpenDocument " +
                    std::string(t.substr(kOdf.size(), 40)) + ")");
      }
    }
  }
  content_ = zip_->find("content.xml");
  if (!content_) {
    if (zip_->find_loose("xl/workbook.xml") || zip_->find_loose("xl/workbook.bin")) {
      return fail("not an OpenDocument file (the package is an Office Open XML workbook)");
    }
    return fail("not an OpenDocument file (no content.xml in the package)");
  }

  unlisted_ = unlisted;
  if (unlisted) return {};
  return list_all_tables();
}

Result<void> OdsReader::list_all_tables() {
  auto member = zip_->open_member(*content_);
  if (!member) return fail(member.error_kind(), "content.xml: " + member.error());
  TableNameScanner scanner(**member);
  auto outcome = scanner.run(&names_);
  if (!outcome) return fail(outcome.error_kind(), "content.xml: " + outcome.error());
  if (*outcome == TableNameScanner::Outcome::Listed) return {};
  return list_tables();
}

Result<void> OdsReader::list_sheets() {
  if (!unlisted_) return {};
  unlisted_ = false;
  return list_all_tables();
}

bool OdsReader::read_sheets_in_one_pass(SheetVisitor& visitor) {
  if (!unlisted_) return false;
  bool vouched = one_pass(visitor);
  // Whatever the pass met, listing the tables starts afresh.
  cursor_.reset();
  broken_.reset();
  if (vouched) unlisted_ = false;
  return vouched;
}

// The sheets as listing the tables and reading each in turn would give
// them, provided the XML reader reads the whole member without a fault,
// its CRC holds, and the quick listing would have found the same tables:
// each a child of the spreadsheet named table:table, declaring no
// namespaces, whose first "</table:table>" is its own end tag.
bool OdsReader::one_pass(SheetVisitor& visitor) {
  if (!start_cursor(/*one_pass=*/true)) return false;
  std::string name;
  bool empty = false;
  for (;;) {
    auto found = next_table(&empty, &name);
    if (!found) return false;
    if (!*found) break;
    XmlPullReader& xml = *cursor_->xml;
    if (xml.name() != kTableQname || declares_namespaces(xml)) return false;
    std::uint64_t start = xml.offset();
    CellSink& sink = visitor.begin_sheet(name);
    if (!empty) {
      TableReader table(xml, cursor_->names, sink);
      if (!table.run() || table.stopped()) return false;
      if (!cursor_->ends->first_from(start, xml.offset() - kTableEnd.size())) return false;
      cursor_->in_table = false;
    }
    if (!visitor.sheet_done()) return false;
  }
  if (!cursor_->saw_spreadsheet) return false;
  // The rest of the document, for its faults and the CRC at its end.
  for (;;) {
    XmlEvent ev = cursor_->xml->next();
    if (ev == XmlEvent::End) return !cursor_->ends->lost();
    if (ev == XmlEvent::Error) return false;
  }
}

Result<void> OdsReader::read_sheet(std::size_t index, CellSink& sink) {
  if (index >= names_.size()) return fail("no such sheet");
  if (broken_ && index >= broken_->first) return fail(broken_->second);
  // Continue the last pass when it is still before this table; else start
  // again from the beginning of content.xml.
  if (cursor_ && (cursor_->next_table > index || cursor_->done)) cursor_.reset();
  if (!cursor_) {
    if (auto r = start_cursor(); !r) return r;
  }
  bool empty = false;
  std::string name;
  for (;;) {
    auto found = next_table(&empty, &name);
    if (!found) return found.failure();
    if (!*found) {
      cursor_.reset();
      return fail("table " + names_[index] + " not found");
    }
    if (cursor_->next_table == index + 1) break;
    if (!empty) {
      if (auto r = skip_table(); !r) return r;  // a table before the one asked for
    }
  }
  if (empty) return {};
  TableReader table(*cursor_->xml, cursor_->names, sink);
  auto r = table.run();
  if (!r) return cursor_failure(r.error());
  cursor_->in_table = false;
  if (table.stopped()) cursor_.reset();  // left in the middle of the table
  return {};
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(std::string_view path) {
  auto reader = std::make_unique<OdsReader>();
  if (auto r = reader->open(path, /*unlisted=*/false); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

Result<std::unique_ptr<WorkbookReader>> open_ods_unlisted(std::string_view path) {
  auto reader = std::make_unique<OdsReader>();
  if (auto r = reader->open(path, /*unlisted=*/true); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

}  // namespace tavok
