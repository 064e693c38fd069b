#include "formats/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tavok {

bool SourceBuffer::refill(std::size_t keep_from) {
  if (keep_from > 0) {
    std::memmove(buf_.data(), buf_.data() + keep_from, len_ - keep_from);
    len_ -= keep_from;
  }
  if (eof_ || failed_) return false;
  if (len_ == buf_.size()) {
    if (buf_.size() >= max_size_) {
      full_ = true;
      return false;
    }
    buf_.resize(std::min(buf_.size() * 2, max_size_));
  }
  auto got = source_.read(buf_.data() + len_, buf_.size() - len_);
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
