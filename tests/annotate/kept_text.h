// Notes view their texts, as they view the request text in a run; the texts
// a test makes up are kept here until the test program ends.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tavok {

inline std::string_view kept(std::string text) {
  static std::deque<std::string> store;
  return store.emplace_back(std::move(text));
}

}  // namespace tavok
