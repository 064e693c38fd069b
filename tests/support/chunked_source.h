// A byte source that hands out its text a few bytes per read, so that every
// construct of a small document is cut by a refill somewhere; optionally it
// fails, as a broken file would, once its text is all read.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/byte_source.h"

namespace tavok::test {

class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(std::string_view text, std::size_t chunk, bool fail_at_end = false)
      : text_(text), chunk_(chunk), fail_at_end_(fail_at_end) {}

  Result<std::size_t> read(char* dst, std::size_t n) override {
    if (at_ == text_.size() && fail_at_end_) return fail(FailureKind::Io, "I/O error: gone");
    std::size_t k = std::min({n, chunk_, text_.size() - at_});
    std::memcpy(dst, text_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  bool fail_at_end_;
  std::size_t at_ = 0;
};

}  // namespace tavok::test
