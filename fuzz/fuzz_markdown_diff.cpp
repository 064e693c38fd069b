// The Markdown engine against libcmark-gfm (markdown_diff.h): an input whose
// first byte is odd is Markdown as it is; otherwise its bytes drive the
// document generator, so that mutations move through well-formed structure
// too. A difference that no rule masks ends the run with both renderings.
//   MDDIFF_MINIMIZE=1 build-fuzz/fuzz/fuzz_markdown_diff
//   build-fuzz/artifacts/markdown_diff/crash-...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "markdown_diff.h"
#include "markdown_docgen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text;
  if ((data[0] & 1) != 0) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    mddiff::ByteChoices choices(data + 1, size - 1);
    text = mddiff::generate_document(choices, 8);
  }
  mddiff::Outcome o = mddiff::compare(text);
  if (o.verdict == mddiff::Outcome::Verdict::Differs) {
    std::fputs(mddiff::describe(text, o).c_str(), stderr);
    // Run on one saved input, with MDDIFF_MINIMIZE set, it also shows the
    // smallest text that differs alike (too slow while fuzzing).
    if (std::getenv("MDDIFF_MINIMIZE") != nullptr) {
      std::string small = mddiff::minimize(text, o);
      std::fputs(("smallest:\n" + mddiff::describe(small, mddiff::compare(small))).c_str(), stderr);
    }
    std::abort();
  }
  return 0;
}
