// A workbook reader over cells held in memory, for the tests of what the
// jobs make of a reader's cells: each sheet gives its cells in the order the
// "file" stores them, and may fail part-way, as a damaged sheet does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/workbook.h"

namespace tavok::test {

struct FakeCell {
  std::uint32_t row, col;
  CellValue value;  // a text must outlive the workbook
};

class FakeWorkbook : public WorkbookReader {
 public:
  static constexpr std::size_t kNeverFails = SIZE_MAX;
  struct Sheet {
    Sheet(std::string n, std::vector<FakeCell> c = {}, std::size_t fail = kNeverFails,
          std::string src = {})
        : name(std::move(n)), cells(std::move(c)), fails_after(fail), source(std::move(src)) {}
    std::string name;
    std::vector<FakeCell> cells;
    // The read fails after giving this many cells.
    std::size_t fails_after = kNeverFails;
    std::string source;  // where its cells come from; empty: unknown
  };

  explicit FakeWorkbook(std::vector<Sheet> sheets) : sheets_(std::move(sheets)) {
    for (const Sheet& s : sheets_) names_.push_back(s.name);
  }
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override {
    ++reads;
    const Sheet& s = sheets_.at(index);
    for (std::size_t i = 0; i < s.cells.size(); ++i) {
      if (i == s.fails_after) break;
      ++delivered;
      if (!sink.cell(s.cells[i].row, s.cells[i].col, s.cells[i].value)) return {};
    }
    if (s.fails_after != kNeverFails) return fail("Xlsx error: broken sheet");
    return {};
  }
  std::string sheet_source(std::size_t index) const override { return sheets_.at(index).source; }

  int reads = 0;              // read_sheet calls
  std::size_t delivered = 0;  // cells given to sinks

 private:
  std::vector<Sheet> sheets_;
  std::vector<std::string> names_;
};

}  // namespace tavok::test
