// A cell value as the text that a delimited file or a text cell shows.
#pragma once

#include <string>

#include "json/cell_rows.h"

namespace tavok {

// null: empty; a string: itself; booleans: "true"/"false"; numbers, arrays and
// objects: their compact JSON text (the double three is "3.0").
std::string cell_text(const GridCell& cell);

// The same text appended to `out`, without building a separate string.
void append_cell_text(std::string& out, const GridCell& cell);

}  // namespace tavok
