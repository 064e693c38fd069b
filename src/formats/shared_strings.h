// The shared-string table of a workbook: every text one after another in one
// buffer, found by index. Cells refer to it by index, so it is the one part
// of a workbook that is held whole, and it is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavok {

class SharedStrings {
 public:
  // The texts together; the offsets are 32-bit.
  static constexpr std::size_t kMaxText = std::size_t{1} << 30;

  // Past `max_count` entries (each reader's own bound) a workbook is refused
  // rather than exhausting memory.
  explicit SharedStrings(std::size_t max_count) : max_count_(max_count) {}

  std::size_t size() const { return ends_.size(); }
  bool full() const { return ends_.size() >= max_count_; }
  void reserve(std::size_t count) { ends_.reserve(count); }

  // A text is appended to `chars()` and closed by end_string(), which is
  // false (and forgets the text) when the texts would pass kMaxText.
  // drop_partial() forgets what was appended since the last close.
  std::string& chars() { return chars_; }
  bool end_string() {
    if (chars_.size() > kMaxText) {
      drop_partial();
      return false;
    }
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
    return true;
  }
  void drop_partial() { chars_.resize(ends_.empty() ? 0 : ends_.back()); }

  // Entry `i`, which must be below size(); valid while the table lives.
  std::string_view at(std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string chars_;
  std::vector<std::uint32_t> ends_;  // end offset of each text in chars_
  std::size_t max_count_;
};

}  // namespace tavok
