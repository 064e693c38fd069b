// The review-notes Markdown document and the JSON summary of one request.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/request.h"
#include "base/result.h"

namespace tavok {

struct ReviewNotes {
  std::string document;  // the Markdown written to the request's "out"
  std::string summary;   // {"notes":[{"comment","location","quote"}...],"path"}
};

// The document and summary for the file at `path`, one section per note,
// headed by the note's label (`labels` runs parallel to `input.notes`).
ReviewNotes build_review_notes(std::string_view path, const Input& input,
                               const std::vector<std::string>& labels);

// The same, with the document handed to `write` in pieces of some 64 KiB as
// it is made, so that only the summary is held whole; each label is asked
// of `label_of` (with the note's position) once. The failure is the first
// of `write`, after which nothing more is written.
Result<std::string> write_review_notes(std::string_view path, const Input& input,
                                       const std::function<std::string(std::size_t)>& label_of,
                                       const std::function<Result<void>(std::string_view)>& write);

}  // namespace tavok
