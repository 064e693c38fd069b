// A source of bytes read in chunks: a streamed ZIP member, a file, or a text
// in memory. Readers pull from it through a buffer of their own, so one
// virtual call moves a whole chunk.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace tavok {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `n` bytes of `dst` and returns how many were written; 0 means
  // the end of the data. An error is a one-line description.
  virtual Result<std::size_t> read(char* dst, std::size_t n) = 0;
};

// A ByteSource over text held in memory (which must outlive it).
class TextByteSource final : public ByteSource {
 public:
  explicit TextByteSource(std::string_view text) : text_(text) {}
  Result<std::size_t> read(char* dst, std::size_t n) override;

 private:
  std::string_view text_;
};

// The buffer a record or token reader keeps over a ByteSource: the bytes
// read and not yet consumed, refilled one read call at a time. The buffer
// grows (doubling, up to `max_size`) only when unconsumed bytes fill it, so
// a record or token that claims a huge size costs no more memory than the
// data the source really holds.
class SourceBuffer {
 public:
  SourceBuffer(ByteSource& source, std::size_t chunk, std::size_t max_size)
      : source_(source), buf_(new char[chunk]), capacity_(chunk), max_size_(max_size) {}

  const char* data() const { return buf_.get(); }
  std::size_t size() const { return len_; }

  // Moves the bytes from `keep_from` on to the front (the caller's offsets
  // drop by `keep_from`, whatever the answer) and reads once more. False at the end of the data,
  // on a failure of the source (failed()), and when the kept bytes fill a
  // buffer already at its largest (full()).
  bool refill(std::size_t keep_from);

  bool failed() const { return failed_; }
  const Failure& failure() const { return failure_; }
  bool full() const { return full_; }

 private:
  ByteSource& source_;
  // Not a vector: growing one would write zeros over memory the source may
  // never fill, and a hostile part could make that hundreds of MiB.
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_;
  std::size_t max_size_;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool full_ = false;
  Failure failure_;
};

}  // namespace tavok
