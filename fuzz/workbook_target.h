// One workbook format driven the way sheet-read drives it: the input is put
// in a file with the format's extension and run_sheet_read reads it. The
// document that comes out must be JSON that reads back, and a failure must be
// the job's one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/workbook.h"
#include "fuzz_support.h"
#include "json/json_read.h"
#include "sheet_read/sheet_read.h"

namespace fuzz {

// Asks for no more cells after a number of them (the way the annotate job
// stops at its entry limit), so that a reader's early exit runs too.
class StoppingSink : public tavok::CellSink {
 public:
  explicit StoppingSink(std::size_t limit) : limit_(limit) {}
  bool cell(std::uint32_t, std::uint32_t, const tavok::CellValue& v) override {
    if (v.kind == tavok::CellKind::Text || v.kind == tavok::CellKind::IsoDateTime ||
        v.kind == tavok::CellKind::IsoDuration) {
      volatile char sink = v.text.empty() ? 0 : v.text[v.text.size() - 1];
      (void)sink;
    }
    return ++cells_ < limit_;
  }

 private:
  std::size_t limit_, cells_ = 0;
};

// Stops with the offending text on standard error, so that the crash log
// says what was wrong.
[[noreturn]] inline void fail_with(std::string_view what, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(text.size() < 4000 ? text.size() : 4000), text.data());
  std::abort();
}

inline void check_sheet_read(const tavok::JobResult& result) {
  if (result.ok) {
    // A document can be 160 MB (2000 rows reaching column XFD); its value
    // tree would take gigabytes, so only smaller ones are read back whole.
    if (result.text.size() > (std::size_t{4} << 20)) {
      if (result.text.rfind("{\"", 0) != 0 || result.text.back() != '}') {
        fail_with("document is not an object", result.text);
      }
      return;
    }
    auto back = tavok::parse_json_value(result.text);
    if (!back.ok()) fail_with("document does not read back (" + back.error() + ")", result.text);
  } else if (result.text.rfind("Couldn't read the workbook: ", 0) != 0 ||
             result.text.find('\n') != std::string::npos) {
    fail_with("unexpected message", result.text);
  }
}

// sheet-read may read every sheet in one pass where the reader vouches for
// it; the document (or message) must be the one that listing the sheets
// and reading each in turn gives.
inline void check_one_pass(const std::string& path, const tavok::JobResult& got) {
  tavok::JobResult listed;
  auto workbook = tavok::open_workbook_any(path);
  if (!workbook) {
    listed = tavok::JobResult::error("Couldn't read the workbook: " + workbook.error());
  } else if (auto doc = tavok::read_workbook_document(**workbook, path)) {
    listed = tavok::JobResult::output(std::move(*doc));
  } else {
    listed = tavok::JobResult::error("Couldn't read the workbook: " + doc.error());
  }
  if (listed.ok != got.ok || listed.text != got.text) {
    fail_with("one pass differs from the listed reading", got.text + "\n---\n" + listed.text);
  }
}

// `zipped`: the format is a ZIP package, so a member list is accepted too.
inline int run_workbook_input(const std::uint8_t* data, std::size_t size, std::string_view ext,
                              bool zipped) {
  static ScratchFile file(ext);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  file.write(zipped ? package_bytes(input) : std::string(input));
  tavok::JobResult result = tavok::run_sheet_read(file.path());
  check_sheet_read(result);
  // Only the ods reader reads its sheets in one pass; the others would pay
  // a second reading for nothing.
  if (ext == "ods") check_one_pass(file.path(), result);
  auto workbook = tavok::open_workbook_any(file.path());
  if (workbook.ok()) {
    for (std::size_t i = 0; i < (*workbook)->sheet_names().size(); ++i) {
      StoppingSink sink(1 + size % 7);
      (void)(*workbook)->read_sheet(i, sink);
    }
  }
  return 0;
}

}  // namespace fuzz
