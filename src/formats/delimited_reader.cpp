#include "formats/delimited_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/os_error.h"
#include "base/utf8.h"

namespace tavok {

Result<std::unique_ptr<DelimitedReader>> DelimitedReader::open(std::string_view path,
                                                               char delimiter) {
  if (path_has_nul(path)) return fail(std::string(kNulInPathText));
  std::string p(path);
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error_text(errno));
  return std::make_unique<DelimitedReader>(fd, delimiter);
}

DelimitedReader::DelimitedReader(int fd, char delimiter) : fd_(fd), delimiter_(delimiter) {
  stop_unquoted_[static_cast<unsigned char>(delimiter)] = true;
  stop_unquoted_[0x0D] = stop_unquoted_[0x0A] = true;                   // CR, LF
  stop_quoted_[0x22] = stop_quoted_[0x0D] = stop_quoted_[0x0A] = true;  // and the quotation mark
}

DelimitedReader::~DelimitedReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool DelimitedReader::fill() {
  if (eof_ || read_errno_) return false;
  base_ += len_;
  pos_ = len_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf_, kBufferSize);
    if (n > 0) {
      len_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) {
      read_errno_ = errno;
      return false;
    }
  }
}

bool DelimitedReader::at_end() {
  return pos_ == len_ && !fill();
}

void DelimitedReader::count_line_end(char c) {
  // CR, LF and CR LF each end one line.
  if (c == '\r') {
    ++line_;
    after_cr_ = true;
  } else {
    if (!after_cr_) ++line_;
    after_cr_ = false;
  }
}

Result<bool> DelimitedReader::fail_read() {
  return fail(os_error_text(read_errno_));
}

// Reads until the first three bytes are in the buffer (fewer only at the end
// of the file) and steps over a byte-order mark; false on a read error.
bool DelimitedReader::skip_byte_order_mark() {
  while (len_ < 3 && !eof_) {
    ssize_t n = ::read(fd_, buf_ + len_, kBufferSize - len_);
    if (n > 0) {
      len_ += static_cast<std::size_t>(n);
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      read_errno_ = errno;
      return false;
    }
  }
  if (len_ >= 3 && std::memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  return true;
}

// The line feed of a CR LF that ended the previous record belongs to it.
void DelimitedReader::skip_line_feed_after_cr() {
  if (after_cr_ && !at_end() && buf_[pos_] == '\n') {
    ++pos_;
    after_cr_ = false;
  }
}

// Line ends where a record would begin are blank lines: no record. False
// when the file ends (or a read fails) before a record begins.
bool DelimitedReader::skip_blank_lines() {
  for (;;) {
    if (at_end()) return false;
    char c = buf_[pos_];
    if (c != '\r' && c != '\n') return true;
    count_line_end(c);
    ++pos_;
  }
}

Result<bool> DelimitedReader::next(DelimitedRecord& record) {
  record.clear();
  // Where reading of this record begins: after the previous record's line
  // end, before any blank lines (and, for the first, before a byte-order mark).
  const bool first = !started_;
  if (first) {
    started_ = true;
    if (!skip_byte_order_mark()) return fail_read();
  }
  skip_line_feed_after_cr();
  if (read_errno_) return fail_read();
  const std::uint64_t start_byte = first ? 0 : base_ + pos_;
  const std::uint64_t start_line = line_;
  if (!skip_blank_lines()) {
    if (read_errno_) return fail_read();
    return false;
  }
  if (!read_fields(record)) return fail_read();
  const std::uint64_t index = records_++;
  return check_utf8(record, index, start_line, start_byte);
}

// The fields of a record through the line end or end of file that ends it,
// one buffer's run at a time; false on a read error.
bool DelimitedReader::read_fields(DelimitedRecord& record) {
  FieldState state = FieldState::Start;
  while (state != FieldState::RecordEnd) {
    if (pos_ == len_ && !fill()) {
      if (read_errno_) return false;
      record.ends_.push_back(record.bytes_.size());  // the end of the file ends field and record
      return true;
    }
    switch (state) {
      case FieldState::Start:
        state = field_start();
        break;
      case FieldState::Unquoted:
        state = unquoted_run(record);
        break;
      case FieldState::Quoted:
        state = quoted_run(record.bytes_);
        break;
      case FieldState::QuoteSeen:
        state = after_quote(record.bytes_);
        break;
      case FieldState::RecordEnd:
        break;
    }
  }
  return true;
}

DelimitedReader::FieldState DelimitedReader::field_start() {
  if (buf_[pos_] != '"') return FieldState::Unquoted;
  ++pos_;
  after_cr_ = false;
  return FieldState::Quoted;
}

// Unquoted bytes up to a delimiter, a line end or the end of the buffer.
DelimitedReader::FieldState DelimitedReader::unquoted_run(DelimitedRecord& record) {
  const char* begin = buf_ + pos_;
  const char* end = buf_ + len_;
  const char* p = begin;
  while (p < end && !stop_unquoted_[static_cast<unsigned char>(*p)]) ++p;
  if (p != begin) {
    record.bytes_.append(begin, p);
    after_cr_ = false;
  }
  pos_ = static_cast<std::size_t>(p - buf_);
  if (p == end) return FieldState::Unquoted;
  char c = *p;
  ++pos_;
  record.ends_.push_back(record.bytes_.size());
  if (c == delimiter_) {
    after_cr_ = false;
    return FieldState::Start;
  }
  count_line_end(c);
  return FieldState::RecordEnd;
}

// Quoted bytes, line ends among them, up to a quotation mark or the end of
// the buffer.
DelimitedReader::FieldState DelimitedReader::quoted_run(std::string& out) {
  const char* begin = buf_ + pos_;
  const char* end = buf_ + len_;
  const char* p = begin;
  for (; p < end; ++p) {
    char c = *p;
    if (!stop_quoted_[static_cast<unsigned char>(c)]) {
      after_cr_ = false;
    } else if (c == '"') {
      break;
    } else {
      count_line_end(c);
    }
  }
  out.append(begin, p);
  pos_ = static_cast<std::size_t>(p - buf_);
  if (p == end) return FieldState::Quoted;
  ++pos_;  // the quotation mark
  after_cr_ = false;
  return FieldState::QuoteSeen;
}

// After a quotation mark inside a quoted field: a doubled one stands for one;
// anything else, up to the next delimiter or line end, joins the field.
DelimitedReader::FieldState DelimitedReader::after_quote(std::string& out) {
  if (buf_[pos_] != '"') return FieldState::Unquoted;
  out += '"';
  ++pos_;
  return FieldState::Quoted;
}

// Each field must be UTF-8 on its own. The whole record is checked in one
// go; then a sequence split by a delimiter would show as a field that begins
// with a continuation byte. Only a failure looks field by field.
Result<bool> DelimitedReader::check_utf8(const DelimitedRecord& record, std::uint64_t index,
                                         std::uint64_t start_line, std::uint64_t start_byte) {
  const std::string& out = record.bytes_;
  bool valid = utf8_valid(out);
  for (std::size_t f = 1; valid && f < record.field_count(); ++f) {
    const std::size_t begin = record.ends_[f - 1];
    if (begin < record.ends_[f] && (static_cast<unsigned char>(out[begin]) & 0xC0) == 0x80) {
      valid = false;
    }
  }
  for (std::size_t f = 0; !valid && f < record.field_count(); ++f) {
    std::size_t bad = utf8_first_invalid(record.field(f));
    if (bad != kUtf8Valid) {
      std::string fs = std::to_string(f);
      return fail("CSV parse error: record " + std::to_string(index) + " (line " +
                  std::to_string(start_line) + ", field: " + fs + ", byte: " +
                  std::to_string(start_byte) + "): invalid utf-8: invalid UTF-8 in field " + fs +
                  " near byte index " + std::to_string(bad));
    }
  }
  return true;
}

}  // namespace tavok
