// Cell references in the A1 style ("B12", "$B$12"): read from a file and
// written for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavok {

// "B12" as zero-based row and column. Letters in either case and the '$'
// marks of an absolute reference are taken; false for anything else, and
// for a row or column past 2^32. The caller bounds them by the sheet
// limits.
bool parse_cell_ref(std::string_view ref, std::uint32_t& row, std::uint32_t& col);

// The letters of the one-based column `column` (1 is "A", 27 is "AA").
std::string column_letters(std::uint64_t column);

// The reference of the zero-based row and column: (11, 1) is "B12".
std::string cell_ref_text(std::uint32_t row, std::uint32_t col);

}  // namespace tavok
