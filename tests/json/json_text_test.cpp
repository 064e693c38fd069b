/*
 * Pins down the exact text the JSON writer produces for numbers, strings, object keys and nested
 * values. Some tests compare fixed values with texts written out by hand. The two loop tests
 * instead build the expected text with a slow, plain `reference` lambda and compare it with the
 * output of the append functions over many inputs. Those loops append to a string that already
 * holds one character, so a writer that overwrote its target would fail.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/json_value.h"

namespace tavok {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

class DoubleText : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleText, ShortestRoundTripLaidOutByExponent) {
  EXPECT_EQ(to_json_text(JsonValue(GetParam().value)), GetParam().text);
}

// The pairs 0.00001 and 0.000001, and 1e15 and 1e16, sit on either side of the two switches
// between plain and scientific form. Whole numbers in plain form keep ".0"; scientific ones such
// as "1e+16" do not.
INSTANTIATE_TEST_SUITE_P(
    JsonText, DoubleText,
    ::testing::Values(DoubleCase{0.0, "0.0"}, DoubleCase{-0.0, "-0.0"}, DoubleCase{3.0, "3.0"},
                      DoubleCase{2.5, "2.5"}, DoubleCase{0.1, "0.1"}, DoubleCase{-2.5, "-2.5"},
                      DoubleCase{1e15, "1000000000000000.0"}, DoubleCase{0.00001, "0.00001"},
                      DoubleCase{0.000001, "1e-6"}, DoubleCase{1e16, "1e+16"},
                      DoubleCase{1.5e-6, "1.5e-6"},
                      DoubleCase{1.2345678901234568e20, "1.2345678901234568e+20"},
                      DoubleCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                      DoubleCase{5e-324, "5e-324"}, DoubleCase{123456.789, "123456.789"},
                      DoubleCase{1e12, "1000000000000.0"},
                      DoubleCase{9.223372036854776e18, "9.223372036854776e+18"},
                      DoubleCase{0.000123, "0.000123"}, DoubleCase{-1e-7, "-1e-7"},
                      // A writer should never be handed these; they become null.
                      DoubleCase{std::numeric_limits<double>::infinity(), "null"},
                      DoubleCase{-std::numeric_limits<double>::infinity(), "null"},
                      DoubleCase{std::numeric_limits<double>::quiet_NaN(), "null"}));

TEST(JsonText, IntegersInThreeForms) {
  EXPECT_EQ(to_json_text(JsonValue(std::uint64_t{18446744073709551615ull})),
            "18446744073709551615");
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal
  // before the minus applies.
  EXPECT_EQ(to_json_text(JsonValue(std::int64_t{-9223372036854775807 - 1})),
            "-9223372036854775808");
  EXPECT_EQ(to_json_text(JsonValue(3)), "3");
}

TEST(JsonText, StringEscapes) {
  EXPECT_EQ(to_json_text(JsonValue("\t\"\x01")), "\"\\t\\\"\\u0001\"");
  // The slash and byte 0x7f must pass through unescaped.
  EXPECT_EQ(to_json_text(JsonValue("a\\b/c\x7f\x1b\b\f\n\r")),
            "\"a\\\\b/c\x7f\\u001b\\b\\f\\n\\r\"");
  EXPECT_EQ(to_json_text(JsonValue("h\xC3\xA9llo \xF0\x9F\x98\x80")),
            "\"h\xC3\xA9llo \xF0\x9F\x98\x80\"");
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(to_json_text(JsonValue(std::string("a\0b", 3))), "\"a\\u0000b\"");
}

// Texts are checked sixteen bytes at a time for what needs escaping: one
// such byte anywhere in texts of many lengths, high bytes and the bytes
// around the limits included, against a byte-by-byte escaper.
TEST(JsonText, EscapesFoundAtEveryPosition) {
  auto reference = [](const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not turn negative and fall into the control range
    // below 0x20.
    for (unsigned char c : s) {
      char buf[8];
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c < 0x20) {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\b' ? "\\b" : c == '\f' ? "\\f" : buf;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  // Forty bytes make two full blocks of sixteen and a tail of eight.
  for (std::size_t len = 0; len <= 40; ++len) {
    // `at == len` leaves the text without a special byte, which must come out unchanged between
    // its quotes.
    for (std::size_t at = 0; at <= len; ++at) {
      // 0x1f is the last byte that is escaped as a control and the space is the first that is not.
      for (char special : {'"', '\\', '\x01', '\x1f', '\n', '\x00', ' ', '\x7f', '\x80', '\xff'}) {
        std::string s(len, 'a');
        if (at < len) s[at] = special;
        std::string out = "x";
        append_json_string(out, s);
        ASSERT_EQ(out, "x" + reference(s)) << len << " " << at << " " << int(special);
      }
    }
  }
}

// Whole numbers take a shortcut past the shortest-digits search; every
// number must still read as its shortest digits, placed as before: plain
// for exponents -5 to 15, else scientific.
TEST(JsonText, DoublesAgreeWithTheirShortestDigits) {
  // Plain for exponents from `lo` to `hi`.
  auto reference = [](double d, int lo, int hi) {
    char buf[64];
    // Without a precision argument, `to_chars` gives the fewest digits that read back to the same
    // double; 64 bytes are ample for that.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    std::string sign;
    if (sci[0] == '-') {
      sign = "-";
      sci.erase(0, 1);
    }
    const std::size_t e = sci.find('e');
    // A single digit has no point, as in "1e+16", where `e` is 1. For 45000 the text is "4.5e+04",
    // giving digits "45" and exponent 4.
    std::string digits = sci.substr(0, 1) + (e > 1 ? sci.substr(2, e - 2) : "");
    const int exp = std::stoi(sci.substr(e + 1));
    if (exp < lo || exp > hi) {
      return sign + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") +
             (exp < 0 ? "e-" : "e+") + std::to_string(std::abs(exp));
    }
    // For 1e-5 this puts four zeros between the point and the digit: 0.00001.
    if (exp < 0) return sign + "0." + std::string(-exp - 1, '0') + digits;
    const std::size_t whole = static_cast<std::size_t>(exp) + 1;
    // For 45000, `whole` is 5, so three zeros fill up the two digits and the result is 45000.0.
    if (digits.size() <= whole)
      return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
  };
  // Includes the neighbours of 2^53, above which doubles can no longer hold every whole number.
  std::vector<double> values = {1,
                                -1,
                                7,
                                123,
                                1e15,
                                -1e15,
                                9007199254740991.0,
                                9007199254740992.0,
                                9007199254740994.0,
                                1e16,
                                123456789012345680.0,
                                0.5,
                                1.5,
                                -2.25,
                                1e-5,
                                1.5e-6,
                                99999999999999.9,
                                45000.0};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    // The random shift spreads the values over all magnitudes instead of mostly huge ones.
    const double whole = static_cast<double>(static_cast<std::int64_t>(rng() >> (rng() % 64)));
    values.push_back(whole);
    values.push_back(-whole);
    // 53 random bits convert exactly; the scale runs from 2^-60 to 2^59, so many values have a
    // fraction.
    values.push_back(
        std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 60));
    // Any finite double, subnormals and the largest exponents too.
    double any;
    const std::uint64_t bits = rng();
    std::memcpy(&any, &bits, sizeof any);
    // Infinities and NaN have no exponent for `reference` to parse, so `stoi` would throw.
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double d : {5e-324, -2.2250738585072014e-308, 1.7976931348623157e308, -1e308, 1e-320}) {
    values.push_back(d);
  }
  for (double d : values) {
    // Also skips -0.0, which compares equal to 0; `DoubleText` covers both zeros.
    if (d == 0) continue;
    std::string out = "[";
    append_json_double(out, d);
    ASSERT_EQ(out, "[" + reference(d, -5, 15)) << d;
    std::string plain = "[";
    append_plain_double(plain, d);
    // With these limits the scientific branch is never taken: 1e16 must read 10000000000000000.0.
    ASSERT_EQ(plain, "[" + reference(d, INT_MIN, INT_MAX)) << d;
  }
}

TEST(JsonText, ObjectKeysInByteOrder) {
  JsonValue o = JsonValue::object();
  o.set("sheets", JsonValue::array());
  o.set("readOnly", true);
  EXPECT_EQ(to_json_text(o), "{\"readOnly\":true,\"sheets\":[]}");
  // Of the two "b" entries the later one, 3, must win. Order is by unsigned byte: "B" (0x42), "a"
  // (0x61), then the key starting with 0xC3.
  JsonValue built(
      JsonValue::Object{{"b", 1}, {"a", 2}, {"b", 3}, {"\xC3\xA9", nullptr}, {"B", false}});
  EXPECT_EQ(to_json_text(built), "{\"B\":false,\"a\":2,\"b\":3,\"\xC3\xA9\":null}");
}

TEST(JsonText, CompactNesting) {
  // "x" must arrive as a string, although a character pointer also converts to bool.
  JsonValue v(JsonValue::Array{JsonValue(JsonValue::Array{}), JsonValue::object(), nullptr, true,
                               false, "x"});
  EXPECT_EQ(to_json_text(v), "[[],{},null,true,false,\"x\"]");
}

}  // namespace
}  // namespace tavok
