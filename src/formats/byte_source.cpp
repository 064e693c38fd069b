#include "formats/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tavok {

bool SourceBuffer::refill(std::size_t keep_from) {
  if (keep_from > 0) {
    std::memmove(buf_.get(), buf_.get() + keep_from, len_ - keep_from);
    len_ -= keep_from;
  }
  if (eof_ || failed_) return false;
  if (len_ == capacity_) {
    if (capacity_ >= max_size_) {
      full_ = true;
      return false;
    }
    std::size_t grown = std::min(capacity_ * 2, max_size_);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buf_.get(), len_);
    buf_ = std::move(bigger);
    capacity_ = grown;
  }
  auto got = source_.read(buf_.get() + len_, capacity_ - len_);
  if (!got) {
    failed_ = true;
    failure_ = got.failure();
    return false;
  }
  if (*got == 0) {
    eof_ = true;
    return false;
  }
  len_ += *got;
  return true;
}

}  // namespace tavok
