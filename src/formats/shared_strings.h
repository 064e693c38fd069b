// The shared-string table of a workbook: every text one after another in one
// buffer, found by index. Cells refer to it by index, so it is the one part
// of a workbook that is held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavok {

class SharedStrings {
 public:
  // Past this many entries a workbook is refused rather than exhausting
  // memory (the text itself is bounded by the part that holds it).
  static constexpr std::size_t kMaxCount = std::size_t{1} << 26;

  std::size_t size() const { return ends_.size(); }
  bool full() const { return ends_.size() >= kMaxCount; }
  void reserve(std::size_t count) { ends_.reserve(count); }

  // The texts are appended to `chars()`; end_string() closes the one being
  // written, drop_partial() forgets what was appended since the last close.
  std::string& chars() { return chars_; }
  void end_string() { ends_.push_back(chars_.size()); }
  void drop_partial() { chars_.resize(ends_.empty() ? 0 : ends_.back()); }
  void add(std::string_view text) {
    chars_ += text;
    end_string();
  }

  // Entry `i`, which must be below size(); valid while the table lives.
  std::string_view at(std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string chars_;
  std::vector<std::size_t> ends_;  // end offset of each text in chars_
};

}  // namespace tavok
