/*
 * Encodes a grid's cells into one byte buffer and decodes them again during iteration. The add
 * functions choose a form for a value and end in put_tagged, put_bytes or add_double, which get
 * room from grow, write at the end and advance used_. Since rows_ holds only the offset where a
 * row begins, start_row must come before the cells of that row. Reading goes through operator[] to
 * a Row, whose iterator decodes one cell at a time. Rows, iterators and cell texts point into the
 * buffer, so adding cells may invalidate them.
 */
#include "json/cell_rows.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tavok {

namespace {

// A cell is a tag byte, then its payload. The tag's low four bits are the
// kind below; its high four bits hold a small unsigned payload (an integer
// or a text length up to 14) right there, or 15 when a variable-length
// integer (seven bits a byte, low bits first) follows.
enum Tag : unsigned {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kUnsigned = 3,
  kNegative = 4,  // payload: -(i + 1), so that -1 is 0
  kDouble = 5,    // 8 bytes follow
  kFloat = 6,     // 4 bytes follow: a double that a float holds exactly
  kText = 7,      // payload: length; the bytes follow
  kJson = 8,      // the same, for an array's or object's text
};

constexpr unsigned kInlineMax = 14;
constexpr unsigned kVarint = 15;

// Leaves `p` after the last byte, the one whose high bit is clear. The bytes AC 02 give 0x2C + (2
// << 7) = 300.
std::uint64_t load_varint(const char*& p) {
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

// Decodes the cell at `p` into `out`; where the next cell starts.
const char* decode(const char* p, GridCell& out) {
  // `p` must be at a tag byte, not at the end of a row. Only the kind and the field that it uses
  // are set; an iterator reuses its cell, so the other fields may still hold values of earlier
  // cells.
  auto tag = static_cast<unsigned char>(*p++);
  std::uint64_t small = tag >> 4;
  auto payload = [&] { return small == kVarint ? load_varint(p) : small; };
  switch (tag & 15) {
    case kNull:
      out.kind = GridCell::Kind::Null;
      break;
    case kFalse:
    case kTrue:
      out.kind = GridCell::Kind::Boolean;
      out.boolean = (tag & 15) == kTrue;
      break;
    case kUnsigned:
      out.kind = GridCell::Kind::Unsigned;
      out.u = payload();
      break;
    case kNegative:
      out.kind = GridCell::Kind::Negative;
      out.i = -static_cast<std::int64_t>(payload()) - 1;
      break;
    case kDouble:
      out.kind = GridCell::Kind::Double;
      std::memcpy(&out.d, p, 8);
      p += 8;
      break;
    case kFloat: {
      float f;
      std::memcpy(&f, p, 4);
      p += 4;
      out.kind = GridCell::Kind::Double;
      out.d = f;
      break;
    }
    default: {  // kText, kJson
      out.kind = (tag & 15) == kText ? GridCell::Kind::Text : GridCell::Kind::Json;
      // The length must be taken first, because payload() may move `p` past a variable-length
      // integer to where the text begins.
      std::uint64_t n = payload();
      out.text = std::string_view(p, n);
      p += n;
    }
  }
  return p;
}

}  // namespace

// Meaningful only when is_number() holds: for other kinds `d` is returned as it stands.
double GridCell::to_double() const {
  switch (kind) {
    case Kind::Unsigned:
      return static_cast<double>(u);
    case Kind::Negative:
      return static_cast<double>(i);
    default:
      return d;
  }
}

JsonValue GridCell::to_json() const {
  switch (kind) {
    case Kind::Null:
      return JsonValue();
    case Kind::Boolean:
      return JsonValue(boolean);
    case Kind::Unsigned:
      return JsonValue(u);
    case Kind::Negative:
      return JsonValue(i);
    case Kind::Double:
      return JsonValue(d);
    case Kind::Text:
      return JsonValue(text);
    case Kind::Json:
      break;
  }
  // Text that does not parse as JSON is returned as a string value, so no error reaches the
  // caller.
  auto tree = parse_json_value(text);
  return tree ? std::move(tree).value() : JsonValue(text);
}

void CellRows::Row::iterator::load() {
  if (pos_ != end_) next_ = decode(pos_, cell_);
}

CellRows::Row::iterator& CellRows::Row::iterator::operator++() {
  pos_ = next_;
  load();
  return *this;
}

std::size_t CellRows::Row::size() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

std::vector<JsonValue> CellRows::Row::values() const {
  std::vector<JsonValue> out;
  for (const GridCell& c : *this) out.push_back(c.to_json());
  return out;
}

CellRows::CellRows(std::initializer_list<std::vector<JsonValue>> rows) {
  for (const auto& row : rows) {
    start_row();
    for (const JsonValue& v : row) add(v);
  }
}

CellRows::CellRows(const std::vector<std::vector<JsonValue>>& rows) {
  for (const auto& row : rows) {
    start_row();
    for (const JsonValue& v : row) add(v);
  }
}

CellRows::CellRows(CellRows&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      rows_(std::move(other.rows_)) {}

CellRows& CellRows::operator=(CellRows&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    rows_ = std::move(other.rows_);
  }
  return *this;
}

CellRows::CellRows(const CellRows& other) : rows_(other.rows_) {
  // used_ is still 0 here, so grow returns the start of the new buffer. With no bytes to copy,
  // data_ stays null.
  if (other.used_ > 0) std::memcpy(grow(other.used_), other.data_, other.used_);
  used_ = other.used_;
}

CellRows& CellRows::operator=(const CellRows& other) {
  // The copy is completed before anything here is released, so a failed allocation leaves these
  // rows unchanged.
  if (this != &other) *this = CellRows(other);
  return *this;
}

CellRows::~CellRows() {
  std::free(data_);
}

CellRows::Row CellRows::operator[](std::size_t r) const {
  // A row ends where the next one starts, and the last one at used_. With rows_ {0, 3, 3} and
  // used_ 8, row 1 is empty and row 2 takes bytes 3 to 8. `r` must be below size().
  std::size_t end = r + 1 < rows_.size() ? rows_[r + 1] : used_;
  return Row(data_ + rows_[r], data_ + end);
}

std::optional<GridCell> CellRows::Finder::at(std::size_t row, std::size_t col) {
  // Cells vary in length, so a column is reached only by stepping forward. After at(2, 5), at(2,
  // 7) steps over two cells, while at(2, 3) starts the row again. A lookup beyond the row's end
  // leaves col_ at the row's length.
  if (row != row_ || col < col_) {
    if (row >= rows_.size()) return std::nullopt;
    Row r = rows_[row];
    row_ = row;
    col_ = 0;
    it_ = r.begin();
    end_ = r.end();
  }
  while (col_ < col && it_ != end_) {
    ++it_;
    ++col_;
  }
  if (it_ == end_) return std::nullopt;
  return *it_;
}

char* CellRows::grow(std::size_t n) {
  if (capacity_ - used_ < n) {
    // Capacity starts at 4096 and grows by half, to 6144 next, or straight to what is needed if
    // that is more. used_ is left for the caller to advance after writing.
    std::size_t want = capacity_ < 4096 ? 4096 : capacity_ + capacity_ / 2;
    if (want < used_ + n) want = used_ + n;
    void* p = std::realloc(data_, want);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = want;
  }
  return data_ + used_;
}

void CellRows::start_row() {
  // An offset, not a pointer, since realloc may move the buffer. Two calls in a row make an empty
  // row.
  rows_.push_back(used_);
}

void CellRows::put_tagged(unsigned kind, std::uint64_t value) {
  // Eleven bytes are the longest case: the tag and ten groups of seven bits for a 64-bit value.
  // Unsigned 5 is the single byte 53 (hexadecimal); unsigned 300 is F3 AC 02.
  char* p = grow(11);
  char* start = p;
  if (value <= kInlineMax) {
    *p++ = static_cast<char>(kind | value << 4);
  } else {
    *p++ = static_cast<char>(kind | kVarint << 4);
    while (value >= 0x80) {
      *p++ = static_cast<char>(value | 0x80);
      value >>= 7;
    }
    *p++ = static_cast<char>(value);
  }
  used_ += static_cast<std::size_t>(p - start);
}

void CellRows::put_bytes(unsigned kind, std::string_view s) {
  put_tagged(kind, s.size());
  if (!s.empty()) std::memcpy(grow(s.size()), s.data(), s.size());
  used_ += s.size();
}

void CellRows::add_null() {
  put_tagged(kNull, 0);
}

void CellRows::add_bool(bool b) {
  put_tagged(b ? kTrue : kFalse, 0);
}

void CellRows::add_unsigned(std::uint64_t u) {
  put_tagged(kUnsigned, u);
}

void CellRows::add_negative(std::int64_t i) {
  // `i` must be negative. Adding 1 before negating keeps the smallest int64 from overflowing; -3
  // is stored as 2, and decode gets it back as -2 - 1.
  put_tagged(kNegative, static_cast<std::uint64_t>(-(i + 1)));
}

// The range check comes before the cast to float, which is undefined for finite values beyond
// float's range. 0.5 takes 5 bytes with its tag, 0.1 takes 9.
void CellRows::add_double(double d) {
  // A value that a float holds exactly (the sign of zero included) takes
  // half the room; JSON text never gives a NaN.
  bool as_float = std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d;
  auto f = as_float ? static_cast<float>(d) : 0.0f;
  char* p = grow(9);
  *p = static_cast<char>(as_float ? kFloat : kDouble);
  if (as_float) {
    std::memcpy(p + 1, &f, 4);
    used_ += 5;
  } else {
    std::memcpy(p + 1, &d, 8);
    used_ += 9;
  }
}

void CellRows::add_text(std::string_view s) {
  put_bytes(kText, s);
}

void CellRows::add_json_text(std::string_view s) {
  put_bytes(kJson, s);
}

void CellRows::add(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null:
      return add_null();
    case JsonValue::Kind::Boolean:
      return add_bool(v.as_bool());
    case JsonValue::Kind::Number:
      // The unsigned form is tested first because add_negative cannot take zero or a positive
      // number.
      if (v.is_u64()) return add_unsigned(v.as_u64());
      if (v.is_i64()) return add_negative(v.as_i64());
      return add_double(v.as_double());
    case JsonValue::Kind::String:
      return add_text(v.as_string());
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      return add_json_text(to_json_text(v));
  }
}

void CellRows::add(const JsonAny& v) {
  switch (v.kind) {
    case JsonAny::Kind::Null:
      return add_null();
    case JsonAny::Kind::Boolean:
      return add_bool(v.boolean);
    case JsonAny::Kind::U64:
      return add_unsigned(v.u);
    // The reader gives this form only to integers below zero; -0 arrives as F64 and so keeps its
    // sign.
    case JsonAny::Kind::I64:
      return add_negative(v.i);
    case JsonAny::Kind::F64:
      return add_double(v.d);
    case JsonAny::Kind::String:
      return add_text(v.text);
    case JsonAny::Kind::Tree:
      return add_json_text(to_json_text(v.tree));
  }
}

std::vector<std::vector<JsonValue>> CellRows::values() const {
  std::vector<std::vector<JsonValue>> out;
  out.reserve(size());
  for (Row row : *this) out.push_back(row.values());
  return out;
}

bool CellRows::operator==(const CellRows& other) const {
  // Compares encodings, not numeric values: unsigned 1 and double 1.0 differ, as do 0.0 and -0.0.
  // Row starts must match too, since the same bytes can be split into rows differently.
  return rows_ == other.rows_ && used_ == other.used_ &&
         (used_ == 0 || std::memcmp(data_, other.data_, used_) == 0);
}

// Appends to `out` without clearing it, and on a syntax error returns false with the rows read so
// far left in place. Cells are encoded as they are read, so no tree of the whole grid is built.
bool read_json_field(JsonReader& r, CellRows& out) {
  if (!r.open_sequence("a sequence")) return false;
  JsonAny cell;
  bool first_row = true;
  for (;;) {
    bool has = false;
    if (!r.next_element(first_row, has)) return false;
    if (!has) break;
    if (!r.open_sequence("a sequence")) return false;
    out.start_row();
    bool first = true;
    for (;;) {
      if (!r.next_element(first, has)) return false;
      if (!has) break;
      if (!r.read_any(cell)) return false;
      out.add(cell);
    }
    r.leave_level();
    if (!r.close_array()) return false;
  }
  r.leave_level();
  return r.close_array();
}

}  // namespace tavok
