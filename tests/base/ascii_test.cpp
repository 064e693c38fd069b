// The shared ASCII helpers: every byte's hex digit value, and XML white
// space trimmed from either end only.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace tavok::test {
namespace {

TEST(Ascii, HexDigitValuesOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    int want = -1;
    if (b >= '0' && b <= '9') want = b - '0';
    if (b >= 'a' && b <= 'f') want = b - 'a' + 10;
    if (b >= 'A' && b <= 'F') want = b - 'A' + 10;
    EXPECT_EQ(hex_digit_value(c), want) << b;
    if (want >= 0) {
      EXPECT_EQ(hex_digit_value(kLowerHexDigits[want]), want);
      EXPECT_EQ(hex_digit_value(kUpperHexDigits[want]), want);
    }
  }
}

TEST(Ascii, XmlSpaceTrimming) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"1", "1"},
      {" 1 ", "1"},
      {"\n\ttrue\r\n", "true"},
      {"a b", "a b"},
      // Form feed, vertical tab and no-break space are not XML white space.
      {"\f1\v", "\f1\v"},
      {"\xC2\xA0"
       "1",
       "\xC2\xA0"
       "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_xml_space(c.in), c.out) << c.in;
  for (int b = 0; b < 256; ++b) {
    bool want = b == ' ' || b == '\t' || b == '\n' || b == '\r';
    EXPECT_EQ(is_xml_space(static_cast<char>(b)), want) << b;
  }
}

}  // namespace
}  // namespace tavok::test
