// The differential test of the Markdown engine on generated documents, for
// CI: markdown_diff_seeded [COUNT [SEED [SHOWN]]] renders COUNT documents
// (default 3000) from the generator seeded with SEED (default 1) with the
// tool and with libcmark-gfm, and fails on any difference that no rule
// masks, printing the first SHOWN of them (default 5) with their smallest
// forms. markdown_diff_seeded --file PATH compares the text in one file. It ends with how many
// documents were equal and how many each rule masked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "markdown_diff.h"
#include "markdown_docgen.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--file") {
    // One text from a file (a fuzz finding), compared and described.
    std::FILE* f = std::fopen(argv[2], "rb");
    if (f == nullptr) return 2;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    mddiff::Outcome o = mddiff::compare(text);
    if (o.verdict == mddiff::Outcome::Verdict::Masked)
      std::printf("masked by %s\n", o.what.c_str());
    if (o.verdict != mddiff::Outcome::Verdict::Differs) return 0;
    std::printf("%s", mddiff::describe(text, o).c_str());
    std::string small = mddiff::minimize(text, o);
    std::printf("smallest:\n%s", mddiff::describe(small, mddiff::compare(small)).c_str());
    return 1;
  }
  unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  unsigned long shown = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5;
  mddiff::SeededChoices choices(seed);
  std::map<std::string, unsigned long> masked;
  unsigned long same = 0, found = 0;
  for (unsigned long i = 0; i < count; ++i) {
    std::string text = mddiff::generate_document(choices, 5);
    mddiff::Outcome o = mddiff::compare(text);
    switch (o.verdict) {
      case mddiff::Outcome::Verdict::Same:
        ++same;
        break;
      case mddiff::Outcome::Verdict::Masked:
        ++masked[o.what];
        break;
      case mddiff::Outcome::Verdict::Differs:
        if (++found <= shown) {
          std::string small = mddiff::minimize(text, o);
          std::printf("document %lu differs:\n%s", i, mddiff::describe(text, o).c_str());
          std::printf("smallest:\n%s\n", mddiff::describe(small, mddiff::compare(small)).c_str());
        }
        break;
    }
  }
  std::printf("%lu documents (seed %llu): %lu equal, %lu differ", count,
              static_cast<unsigned long long>(seed), same, found);
  for (const auto& [name, n] : masked) std::printf(", %lu masked by %s", n, name.c_str());
  std::printf("\n");
  return found == 0 ? 0 : 1;
}
