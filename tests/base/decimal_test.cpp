#include "base/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace tavok {
namespace {

// What the general parser makes of `s`, when it reads all of it.
bool general(const std::string& s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

void expect_same(const std::string& s) {
  double fast = 0, slow = 0;
  if (!parse_plain_decimal(s, fast)) return;  // left to the general parser
  ASSERT_TRUE(general(s, slow)) << s;
  ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << s << ": " << fast << " vs " << slow;
}

TEST(PlainDecimal, AgreesBitForBitWithTheGeneralParser) {
  for (const char* s :
       {"0", "-0", "0.0", "-0.0", "5.", ".5", "-.5", "007.250", "1", "-1", "9007199254740992",
        "900719925474099.2", "0.1", "0.3", "2.675", "592.0412351455487", "-9999.999999",
        "0.0000000000000000000001", "123456789012345678"}) {
    expect_same(s);
  }
  std::mt19937_64 rng(42);
  char buf[64];
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)) *
                     ((rng() & 1) ? -1 : 1);
    const int precision = static_cast<int>(rng() % 19);
    std::snprintf(buf, sizeof buf, "%.*f", precision, v);
    expect_same(buf);
    std::snprintf(buf, sizeof buf, "%.17g", v);
    expect_same(buf);
  }
}

TEST(PlainDecimal, LeavesOtherFormsToTheGeneralParser) {
  double d = 0;
  for (const char* s :
       {"", "-", ".", "-.", "1e5", "1E5", "+1", " 1", "1 ", "1.2.3", "0x10", "inf", "nan", "1,5",
        "--1", "9007199254740993", "12345678901234567890", "0.00000000000000000000001"}) {
    EXPECT_FALSE(parse_plain_decimal(s, d)) << s;
  }
  ASSERT_TRUE(parse_plain_decimal("-123.4567", d));
  EXPECT_EQ(d, -123.4567);
}

}  // namespace
}  // namespace tavok
