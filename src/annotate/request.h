// The annotate request: where to write the review notes and the comments.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavok {

// One comment the user made in the preview. Its texts are views: a request
// of a million notes holds their texts once, in the request text.
struct Note {
  std::uint64_t page = 0;     // preview page, from 1; 0 when the preview gave none
  std::string_view quote;     // the passage the comment is about
  std::string_view comment;   // what to change
  std::string_view location;  // a ready-made label, used when not blank
};

// The request on standard input.
struct Input {
  std::string out;  // path of the review-notes file
  std::vector<Note> notes;
  // The texts of the notes that held escapes, decoded; the others are
  // views into the request text.
  std::deque<std::string> decoded;
};

// Reads the request; the failure is "Notes are not valid JSON: {}" with the
// reader's description and position. The notes' texts view `text`, which
// must outlive the result.
Result<Input> parse_annotate_request(std::string_view text);

}  // namespace tavok
