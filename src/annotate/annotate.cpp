#include "annotate/annotate.h"

#include <string>
#include <vector>

#include "annotate/locate.h"
#include "annotate/passages.h"
#include "annotate/request.h"
#include "annotate/review_notes.h"
#include "base/file.h"
#include "base/message_text.h"
#include "base/path.h"

namespace tavok {

namespace {

// The directory that is to hold `out`: everything before its last
// component, without trailing "." components ("a/./n.md" is in "a").
std::string_view directory_part(std::string_view out) {
  std::string_view dir = path_parent(out);
  while (dir.size() >= 2 && dir.substr(dir.size() - 2) == "/.") {
    dir.remove_suffix(1);
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  }
  return dir;
}

}  // namespace

// Memory follows the notes and the passages, each held about once: the
// request text (which the notes view), the paragraph texts as read (each
// normalized only while it is scanned), a few words per note and per
// paragraph, the summary (the output), and one batch of quotes in the
// matching automaton. Measured on 1M notes over 2M paragraphs, the peak
// stays within R + T + 48 p + 128 h + max(q + 112 n + 160 MiB, S + 160 n)
// for a request of R bytes with n notes quoting q bytes, paragraph texts of
// T bytes in p paragraphs (h of them headings), and a summary of S bytes
// (bench/annotate.sh prints both).
JobResult run_annotate(std::string_view path, std::string_view request_text) {
  Result<Input> request = parse_annotate_request(request_text);
  if (!request) return JobResult::error(request.error());
  const Input& input = *request;
  if (input.notes.empty()) return JobResult::error("There are no comments to draft.");

  FileKind kind = file_kind_of(path);
  PassageIndex index = read_passages(path, kind);
  std::vector<std::size_t> found = locate_passages(input.notes, kind, index);

  // Paths come from the request and may hold line breaks: the message
  // stays one line.
  const std::string shown_out = single_line_text(input.out);
  if (same_file(input.out, path)) {
    return JobResult::error("Cannot write " + shown_out + ": it is the file being commented");
  }
  std::string_view dir = directory_part(input.out);
  if (!dir.empty()) {
    Result<void> made = create_directories(dir);
    if (!made) {
      return JobResult::error("Cannot make " + single_line_text(dir) + ": " + made.error());
    }
  }
  // The document goes to the file as it is made; only the summary, which
  // is the output, is held whole.
  std::string summary;
  Result<void> written = replace_whole_file_with(input.out, [&](int fd) -> Result<void> {
    Result<std::string> made = write_review_notes(
        path, input,
        [&](std::size_t n) { return note_label(input.notes[n], kind, index, found[n]); },
        [&](std::string_view piece) { return write_all(fd, piece); });
    if (!made) return fail(made.error());
    summary = std::move(*made);
    return {};
  });
  if (!written) return JobResult::error("Cannot write " + shown_out + ": " + written.error());
  return JobResult::output(std::move(summary));
}

}  // namespace tavok
