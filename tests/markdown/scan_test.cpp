// The byte-set scanner that finds line ends, inline openers, pipes and the
// bytes to escape reads sixteen bytes at a time and the last ones through a
// load that ends at the text's end; it must agree with a plain scan for
// every length, start and place of the bytes sought, around and across the
// sixteen-byte steps.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "markdown/syntax.h"

namespace tavok::md {
namespace {

std::size_t plain_scan(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '&' || s[i] == '<' || s[i] == '>') return i;
  }
  return s.size();
}

TEST(FindAnyOf, AgreesWithAPlainScan) {
  for (std::size_t size = 0; size <= 50; ++size) {
    // No byte sought, one at each place, and a second one further on.
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t second : {size, first + 1, first + 15, first + 16, first + 17}) {
        std::string text(size, 'a');
        if (first < size) text[first] = '<';
        if (second < size) text[second] = '&';
        for (std::size_t from = 0; from <= size + 1; ++from) {
          ASSERT_EQ((find_any_of<'&', '<', '>'>(text, from)), plain_scan(text, from))
              << "size " << size << ", bytes at " << first << " and " << second << ", from "
              << from;
        }
      }
    }
  }
}

TEST(FindAnyOf, SeesOnlyItsOwnBytes) {
  // Bytes next to the sought ones in value, high bytes and NUL are passed.
  std::string text = "%'=?;\x80\xff" + std::string(1, '\0') + "0123456789abcdefghij>";
  EXPECT_EQ((find_any_of<'&', '<', '>'>(text, 0)), text.size() - 1);
  EXPECT_EQ((find_any_of<'\n', '\r'>(std::string_view("a\rb\nc"), 0)), 1u);
  EXPECT_EQ((find_any_of<'\n', '\r'>(std::string_view("a\rb\nc"), 2)), 3u);
}

}  // namespace
}  // namespace tavok::md
