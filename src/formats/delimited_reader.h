// Comma- and tab-delimited text, read record by record through an 8192-byte
// buffer. Quoting follows RFC 4180 with leniencies: the reader never rejects
// a file for its quoting, only for bytes that are not UTF-8 or a failed read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavok {

// One record: the bytes of its fields one after another, and where each
// field ends.
class DelimitedRecord {
 public:
  std::size_t field_count() const { return ends_.size(); }
  std::string_view field(std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  friend class DelimitedReader;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

class DelimitedReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  // Opens the file; the error is the system's "<text> (os error N)".
  static Result<std::unique_ptr<DelimitedReader>> open(std::string_view path, char delimiter);
  // Reads from a descriptor that the reader then owns.
  DelimitedReader(int fd, char delimiter);
  ~DelimitedReader();
  DelimitedReader(const DelimitedReader&) = delete;
  DelimitedReader& operator=(const DelimitedReader&) = delete;

  // The next record into `record`: true when there was one, false at the end
  // of the file. Fails on a read error (the system's description) or on a
  // record that is not UTF-8 ("CSV parse error: record ... invalid utf-8: ...").
  Result<bool> next(DelimitedRecord& record);

 private:
  // Refills the buffer: false at the end of the file or on a read error
  // (then read_errno_ is set).
  bool fill();
  bool at_end();  // no byte left: refills once the buffer is used up
  void count_line_end(char c);
  Result<bool> fail_read();

  // Where the scan of a record stands between runs of bytes.
  enum class FieldState { Start, Unquoted, Quoted, QuoteSeen, RecordEnd };
  bool skip_byte_order_mark();
  void skip_line_feed_after_cr();
  bool skip_blank_lines();
  bool read_fields(DelimitedRecord& record);
  FieldState field_start();
  FieldState unquoted_run(DelimitedRecord& record);
  FieldState quoted_run(std::string& out);
  FieldState after_quote(std::string& out);
  static Result<bool> check_utf8(const DelimitedRecord& record, std::uint64_t index,
                                 std::uint64_t start_line, std::uint64_t start_byte);

  int fd_;
  char delimiter_;
  bool stop_unquoted_[256] = {};  // bytes that end a run inside an unquoted field
  bool stop_quoted_[256] = {};    // and inside a quoted one
  char buf_[kBufferSize];
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t base_ = 0;  // file offset of buf_[0]
  bool started_ = false;
  bool eof_ = false;
  int read_errno_ = 0;
  bool after_cr_ = false;  // the last byte consumed was a carriage return
  std::uint64_t line_ = 1;
  std::uint64_t records_ = 0;
};

}  // namespace tavok
