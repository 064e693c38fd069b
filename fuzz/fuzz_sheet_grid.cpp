// The bounded-memory grid sink on arbitrary cell sequences: the document
// text it writes must equal the grid built in full and trimmed, and so must
// the text a streaming sink writes, unless it found the cells out of order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sheet_read/grid_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavok::GridSink text_sink, tree_sink;
  std::string streamed;
  tavok::GridSink stream_sink(streamed, SIZE_MAX);
  bool in_order = true;
  // Each cell takes 5 bytes: row (2, spread over a range taller than the
  // row limit), column (1), kind (1), payload (1).
  for (std::size_t i = 0; i + 5 <= size; i += 5) {
    const std::uint32_t row = (static_cast<std::uint32_t>(data[i]) << 8 | data[i + 1]) % 6000;
    const std::uint32_t col = data[i + 2] % 40;
    tavok::CellValue v;
    switch (data[i + 3] % 5) {
      case 0:
        v = tavok::CellValue::make_integer(data[i + 4]);
        break;
      case 1:
        v = tavok::CellValue::make_number(data[i + 4] == 0 ? std::nan("") : data[i + 4] / 8.0);
        break;
      case 2:
        v = data[i + 4] % 4 < 2 ? tavok::CellValue::make_text(data[i + 4] % 2 ? "x" : "")
                                : tavok::CellValue::make_shared_text(data[i + 4] % 2 ? "s" : "");
        break;
      case 3:
        v = tavok::CellValue::make_date(data[i + 4] * 1000.0, data[i + 4] % 2, false);
        break;
      default:
        break;  // an empty value
    }
    text_sink.cell(row, col, v);
    tree_sink.cell(row, col, v);
    if (in_order) in_order = stream_sink.cell(row, col, v);
  }
  std::string text;
  text_sink.append_rows_json(text);
  tavok::SheetGrid grid = tree_sink.finish();
  if (text_sink.truncated() != grid.truncated) std::abort();
  tavok::JsonValue::Array rows;
  for (auto& r : grid.rows) rows.emplace_back(std::move(r));
  if (text != tavok::to_json_text(tavok::JsonValue(std::move(rows)))) std::abort();
  const tavok::GridSink::Stream end = stream_sink.finish_stream();
  if ((end == tavok::GridSink::Stream::OutOfOrder) == in_order) std::abort();
  if (in_order && (streamed != text || stream_sink.truncated() != grid.truncated)) std::abort();
  return 0;
}
