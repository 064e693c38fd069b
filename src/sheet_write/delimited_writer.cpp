#include "sheet_write/delimited_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/file.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "sheet_write/cell_text.h"

namespace tavok {

namespace {

constexpr std::size_t kBufferSize = 8192;

// Collects output and hands it to the file in writes of exactly kBufferSize
// bytes, plus the last partial one. The first failed write is remembered and
// everything after it is dropped.
class FileBuffer {
 public:
  explicit FileBuffer(int fd) : fd_(fd) {}

  void put(std::string_view s) {
    while (!s.empty() && error_.empty()) {
      std::size_t n = std::min(s.size(), kBufferSize - used_);
      std::memcpy(buf_ + used_, s.data(), n);
      used_ += n;
      s.remove_prefix(n);
      if (used_ == kBufferSize) flush();
    }
  }
  void put(char c) { put(std::string_view(&c, 1)); }

  // Writes what the buffer holds; false (with `error()` set) when it fails.
  bool flush() {
    if (error_.empty()) {
      if (auto written = write_all(fd_, std::string_view(buf_, used_)); !written) {
        error_ = written.error();
      }
    }
    used_ = 0;
    return error_.empty();
  }

  // The first failed write's description; empty while all went well.
  const std::string& error() const { return error_; }

 private:
  int fd_;
  std::string error_;
  std::size_t used_ = 0;
  char buf_[kBufferSize];
};

bool needs_quotes(std::string_view text, char delimiter) {
  for (char c : text) {
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void put_field(FileBuffer& out, std::string_view text, char delimiter) {
  if (!needs_quotes(text, delimiter)) {
    out.put(text);
    return;
  }
  out.put('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      out.put(text.substr(start, i + 1 - start));  // the quote itself, then again
      start = i;
    }
  }
  out.put(text.substr(start));
  out.put('"');
}

}  // namespace

SaveOutcome write_delimited(const Book& book, char delimiter, const std::string& temp_path) {
  if (book.sheets.empty()) return SaveOutcome::early_failure("There is nothing to save.");
  UniqueFd fd(
      ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return SaveOutcome::early_failure(os_error_text(errno));

  FileBuffer out(fd.get());
  std::string field;
  for (CellRows::Row row : book.sheets.front().rows) {
    bool produced = false;
    bool first = true;
    for (const GridCell& cell : row) {
      if (!first) {
        out.put(delimiter);
        produced = true;
      }
      first = false;
      if (cell.kind == GridCell::Kind::Text || cell.kind == GridCell::Kind::Json) {
        put_field(out, cell.text, delimiter);
        produced = produced || !cell.text.empty();
      } else {
        field.clear();
        append_cell_text(field, cell);
        put_field(out, field, delimiter);
        produced = produced || !field.empty();
      }
    }
    // A blank line would read back as no record at all.
    if (!produced) out.put("\"\"");
    out.put('\n');
    if (!out.error().empty()) return SaveOutcome::early_failure(out.error());
  }
  if (!out.flush()) return SaveOutcome::save_failure(out.error());
  return SaveOutcome::written();
}

}  // namespace tavok
