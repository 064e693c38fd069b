// The rows of a sheet in a write request, held compactly.
//
// A grid of millions of cells is the bulk of what a save holds in memory.
// As a tree every cell would cost a whole JsonValue (40 bytes, several times
// the JSON text of a short number); here each cell is one tag byte and its
// payload in one growing byte buffer, so the grid takes about the room of its
// own JSON text. Rows are read front to back; a `Finder` looks cells up by
// position, quickly when the positions come in row order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_read.h"
#include "json/json_value.h"

namespace tavok {

// One cell as stored. Numbers keep the three forms of the JSON reader; an
// array or an object is kept as its compact JSON text (what every writer
// makes of it).
struct GridCell {
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Negative, Double, Text, Json };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u = 0;    // Unsigned
  std::int64_t i = 0;     // Negative
  double d = 0;           // Double
  std::string_view text;  // Text: the string; Json: the array's or object's text

  bool is_number() const {
    return kind == Kind::Unsigned || kind == Kind::Negative || kind == Kind::Double;
  }
  // Any number form, converted to the nearest double.
  double to_double() const;
  // A string that starts with "=".
  bool is_formula() const { return kind == Kind::Text && !text.empty() && text.front() == '='; }
  // Null and the empty string leave a sheet cell empty.
  bool is_empty() const { return kind == Kind::Null || (kind == Kind::Text && text.empty()); }
  // The value as a tree (an array's or object's text read back).
  JsonValue to_json() const;
};

class CellRows {
 public:
  CellRows() = default;
  // Built from trees, as tests and small callers have them.
  CellRows(std::initializer_list<std::vector<JsonValue>> rows);
  CellRows(const std::vector<std::vector<JsonValue>>& rows);  // NOLINT: implicit on purpose
  CellRows(CellRows&& other) noexcept;
  CellRows& operator=(CellRows&& other) noexcept;
  CellRows(const CellRows& other);
  CellRows& operator=(const CellRows& other);
  ~CellRows();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The cells of one row, left to right.
  class Row {
   public:
    class iterator {
     public:
      using value_type = GridCell;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      // By value: a cell outlives the iterator that decoded it (its text
      // stays in the rows).
      GridCell operator*() const { return cell_; }
      iterator& operator++();
      iterator operator++(int) {
        iterator old = *this;
        ++*this;
        return old;
      }
      bool operator==(const iterator& o) const { return pos_ == o.pos_; }

     private:
      friend class Row;
      iterator(const char* pos, const char* end) : pos_(pos), end_(end) { load(); }
      void load();
      const char* pos_ = nullptr;
      const char* next_ = nullptr;
      const char* end_ = nullptr;
      GridCell cell_;
    };
    iterator begin() const { return iterator(begin_, end_); }
    iterator end() const { return iterator(end_, end_); }
    bool empty() const { return begin_ == end_; }
    std::size_t size() const;  // counts the cells: linear
    std::vector<JsonValue> values() const;

   private:
    friend class CellRows;
    Row(const char* b, const char* e) : begin_(b), end_(e) {}
    const char* begin_;
    const char* end_;
  };

  Row operator[](std::size_t r) const;
  Row row(std::size_t r) const { return (*this)[r]; }

  class iterator {
   public:
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    Row operator*() const { return (*rows_)[r_]; }
    iterator& operator++() {
      ++r_;
      return *this;
    }
    bool operator==(const iterator& o) const { return r_ == o.r_; }

   private:
    friend class CellRows;
    iterator(const CellRows* rows, std::size_t r) : rows_(rows), r_(r) {}
    const CellRows* rows_ = nullptr;
    std::size_t r_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // Cells by position. Each lookup continues from the last one when it lies
  // further along the same row, so looking up every cell in row order costs
  // no more than reading the rows.
  class Finder {
   public:
    explicit Finder(const CellRows& rows) : rows_(rows) {}
    // The cell at (row, col), or none beyond the end of the row or the grid.
    std::optional<GridCell> at(std::size_t row, std::size_t col);

   private:
    const CellRows& rows_;
    std::size_t row_ = SIZE_MAX;
    std::size_t col_ = 0;
    Row::iterator it_;
    Row::iterator end_;
  };

  // Building, one row after the other.
  void start_row();
  void add_null();
  void add_bool(bool b);
  void add_unsigned(std::uint64_t u);
  void add_negative(std::int64_t i);
  void add_double(double d);
  void add_text(std::string_view s);
  void add_json_text(std::string_view s);  // an array's or object's compact text
  void add(const JsonValue& v);
  void add(const JsonAny& v);

  // Every row as trees, for comparisons and JSON output.
  std::vector<std::vector<JsonValue>> values() const;
  bool operator==(const CellRows& other) const;

 private:
  char* grow(std::size_t n);  // room for n more bytes at the end
  void put_tagged(unsigned kind, std::uint64_t value);
  void put_bytes(unsigned kind, std::string_view s);

  // The cells of every row, one after the other, in a buffer that grows in
  // place where it can (realloc), so that growing never needs the old and
  // the new buffer at once.
  char* data_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::size_t> rows_;  // where each row's cells start in data_
};

// Reads "rows": a list of lists of any values, with the errors and
// positions of std::vector<std::vector<JsonValue>>.
bool read_json_field(JsonReader& r, CellRows& out);

}  // namespace tavok
