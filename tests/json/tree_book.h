// The write request read into plain value trees: the rows as
// std::vector<std::vector<JsonValue>>, as the generic record reader reads
// them. The compact rows of `Book` must read every text to the same values
// and fail on every text with the same message and position.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/book.h"
#include "json/json_read.h"

namespace tavok::test {

struct TreeSheet {
  std::string name;
  std::vector<std::vector<JsonValue>> rows;
  bool truncated = false;
};

struct TreeBook {
  std::vector<TreeSheet> sheets;
};

}  // namespace tavok::test

namespace tavok {

template <>
struct JsonRecord<test::TreeSheet> {
  static constexpr std::string_view name = "struct Sheet";
  static constexpr std::string_view length_text = "struct Sheet with 3 elements";
  static constexpr auto fields =
      std::tuple{required("name", &test::TreeSheet::name), required("rows", &test::TreeSheet::rows),
                 defaulted("truncated", &test::TreeSheet::truncated)};
};

template <>
struct JsonRecord<test::TreeBook> {
  static constexpr std::string_view name = "struct Book";
  static constexpr std::string_view length_text = "struct Book with 1 element";
  static constexpr auto fields = std::tuple{required("sheets", &test::TreeBook::sheets)};
};

}  // namespace tavok

namespace tavok::test {

// Empty when both readers agree on `text`; otherwise what differs.
inline std::string book_reader_difference(std::string_view text) {
  auto compact = read_book(text);
  auto tree = from_json_text<TreeBook>(text);
  if (compact.ok() != tree.ok()) {
    return compact.ok() ? "compact accepts, tree says " + tree.error()
                        : "tree accepts, compact says " + compact.error();
  }
  if (!compact.ok()) {
    if (compact.error() == tree.error()) return {};
    return "compact says " + compact.error() + ", tree says " + tree.error();
  }
  if (compact->sheets.size() != tree->sheets.size()) return "sheet counts differ";
  for (std::size_t s = 0; s < tree->sheets.size(); ++s) {
    const Sheet& a = compact->sheets[s];
    const TreeSheet& b = tree->sheets[s];
    if (a.name != b.name || a.truncated != b.truncated) return "sheet fields differ";
    // Array and object cells are kept as their compact text, which reads
    // back to the same tree.
    if (a.rows.values() != b.rows) return "rows differ in sheet " + std::to_string(s + 1);
  }
  return {};
}

}  // namespace tavok::test
