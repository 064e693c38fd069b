#include "sheet_write/delimited_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/os_error.h"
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
    while (!s.empty() && err_ == 0) {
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
    std::size_t done = 0;
    while (done < used_ && err_ == 0) {
      ssize_t n = ::write(fd_, buf_ + done, used_ - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        err_ = n < 0 ? errno : EIO;
      }
    }
    used_ = 0;
    return err_ == 0;
  }

  int error() const { return err_; }

 private:
  int fd_;
  int err_ = 0;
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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

SaveOutcome write_delimited(const Book& book, char delimiter, const std::string& temp_path) {
  if (book.sheets.empty()) return SaveOutcome::early_failure("There is nothing to save.");
  Fd fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return SaveOutcome::early_failure(os_error_text(errno));

  FileBuffer out(fd.get());
  std::string field;
  for (const auto& row : book.sheets.front().rows) {
    bool produced = false;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) {
        out.put(delimiter);
        produced = true;
      }
      const JsonValue& cell = row[c];
      if (cell.is_string()) {
        put_field(out, cell.as_string(), delimiter);
        produced = produced || !cell.as_string().empty();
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
    if (out.error() != 0) return SaveOutcome::early_failure(os_error_text(out.error()));
  }
  if (!out.flush()) return SaveOutcome::save_failure(os_error_text(out.error()));
  return SaveOutcome::written();
}

}  // namespace tavok
