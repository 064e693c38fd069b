#include "annotate/review_notes.h"

#include "base/path.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "json/json_value.h"

namespace tavok {

namespace {

std::string_view display_name(std::string_view path) {
  auto name = path_file_name(path);
  if (!name || !utf8_valid(*name)) return "the file";
  return *name;
}

void append_quote_lines(std::string& doc, std::string_view quote) {
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = quote.find('\n', begin);
    std::string_view line =
        quote.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    doc += "> ";
    doc += trim_unicode_white_space(line);
    doc += '\n';
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  doc += '\n';
}

}  // namespace

// Pieces of the document are handed on at this size.
constexpr std::size_t kDocumentPiece = 64 * 1024;

Result<std::string> write_review_notes(std::string_view path, const Input& input,
                                       const std::function<std::string(std::size_t)>& label_of,
                                       const std::function<Result<void>(std::string_view)>& write) {
  std::string doc;
  doc += "# Review notes: ";
  doc += display_name(path);
  doc += "\n\nFile: `";
  doc += path;
  doc +=
      "`\n\nComments made on this file in the preview. Use them to revise it: each one says where "
      "it applies, the text it is about, and what to change.\n";

  // The summary is the output, held whole: made in a string that has room
  // for it (unless escapes or labels outgrow the guess), as growing by
  // doubling would keep up to twice its size.
  std::string sum;
  std::size_t guess = input.out.size() + 32;
  for (const Note& note : input.notes) guess += note.quote.size() + note.comment.size() + 96;
  sum.reserve(guess);
  sum += "{\"notes\":[";
  for (std::size_t n = 0; n < input.notes.size(); ++n) {
    const Note& note = input.notes[n];
    const std::string label = label_of(n);
    doc += "\n## ";
    doc += std::to_string(n + 1);
    doc += ". ";
    doc += label;
    doc += "\n\n";
    std::string_view quote = trim_unicode_white_space(note.quote);
    if (!quote.empty()) append_quote_lines(doc, quote);
    std::string_view comment = trim_unicode_white_space(note.comment);
    doc += comment.empty() ? std::string_view("(No comment: revisit this part.)") : comment;
    doc += '\n';
    if (doc.size() >= kDocumentPiece) {
      if (Result<void> w = write(doc); !w) return fail(w.error());
      doc.clear();
    }

    if (n > 0) sum += ',';
    sum += "{\"comment\":";
    append_json_string(sum, comment);
    sum += ",\"location\":";
    append_json_string(sum, label);
    sum += ",\"quote\":";
    append_json_string(sum, quote);
    sum += '}';
  }
  if (Result<void> w = write(doc); !w) return fail(w.error());
  sum += "],\"path\":";
  append_json_string(sum, input.out);
  sum += '}';
  return sum;
}

ReviewNotes build_review_notes(std::string_view path, const Input& input,
                               const std::vector<std::string>& labels) {
  ReviewNotes r;
  Result<std::string> summary = write_review_notes(
      path, input, [&](std::size_t n) { return labels[n]; },
      [&](std::string_view piece) -> Result<void> {
        r.document += piece;
        return {};
      });
  r.summary = std::move(*summary);
  return r;
}

}  // namespace tavok
