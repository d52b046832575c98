/*
 * Runs ParseDecimal over a table of texts and bounds, and checks ParseDecimalInt apart from it,
 * since that adds refusals of its own.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace platform {
namespace {

// The limit is checked before each digit is taken in: for 65536 with most at 65535, value is 6553
// when the last 6 comes, more than (65535 - 6) / 10 = 6552, so it is refused before the
// multiplication. 4294967299 would turn into 3 if it were cut to 32 bits.
TEST(ParseDecimal, DigitsOnlyWithinTheBounds) {
  struct Case {
    std::string text;
    DecimalBounds bounds;
    // Compared as an optional, so that a refusal differs from a parsed 0.
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", {}, 0},
      {"7", {}, 7},
      {"0042", {}, 42},
      {"18446744073709551615", {}, UINT64_MAX},
      // One more than the type holds, and far more: no wrap.
      {"18446744073709551616", {}, std::nullopt},
      {"99999999999999999999999", {}, std::nullopt},
      {std::string(100000, '9'), {}, std::nullopt},
      {"", {}, std::nullopt},
      {"-3", {}, std::nullopt},
      {"+3", {}, std::nullopt},
      {" 3", {}, std::nullopt},
      {"3 ", {}, std::nullopt},
      {std::string("3\0", 2), {}, std::nullopt},
      {"3a", {}, std::nullopt},
      {"0x10", {}, std::nullopt},
      {"١", {}, std::nullopt},  // a digit of another script
      // Bounds: both ends belong.
      {"1", {1, 65535}, 1},
      {"65535", {1, 65535}, 65535},
      {"0", {1, 65535}, std::nullopt},
      {"65536", {1, 65535}, std::nullopt},
      {"5", {0, 0}, std::nullopt},
      {"0", {0, 0}, 0},
      // A field width counts leading zeros.
      {"2147483647", {0, INT_MAX, 10}, INT_MAX},
      {"2147483648", {0, INT_MAX, 10}, std::nullopt},
      {"00000000005", {0, INT_MAX, 10}, std::nullopt},
      {"0000000005", {0, INT_MAX, 10}, 5},
      {"4294967299", {0, INT_MAX, 10}, std::nullopt},
  };
  // The message shows 30 characters at most, as one text is 100000 long.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.bounds), c.value) << "'" << c.text.substr(0, 30) << "'";
  }
}

TEST(ParseDecimal, AsAnInt) {
  EXPECT_EQ(ParseDecimalInt("999", 1, 999), 999);
  EXPECT_EQ(ParseDecimalInt("1000", 1, 999), std::nullopt);
  EXPECT_EQ(ParseDecimalInt("0", 1, 999), std::nullopt);
  EXPECT_EQ(ParseDecimalInt("2147483647", 0, INT_MAX), INT_MAX);
  EXPECT_EQ(ParseDecimalInt("2147483648", 0, INT_MAX), std::nullopt);
  EXPECT_EQ(ParseDecimalInt("-1", -5, 5), std::nullopt);  // no negative bounds
  // The value 7 would fit; three characters against a width of two are what refuses it.
  EXPECT_EQ(ParseDecimalInt("007", 0, 10, 2), std::nullopt);
  EXPECT_EQ(ParseDecimalInt("07", 0, 10, 2), 7);
  // Keeps ParseDecimal usable in constant expressions.
  static_assert(ParseDecimal("123").value() == 123);
}

}  // namespace
}  // namespace platform
