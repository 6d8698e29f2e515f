/*
 * Checks how doubles are written and how doubles and 64-bit integers are read, with no locale
 * involved. Writing and reading are tied together by a round trip: the text produced for a finite
 * value must parse back to exactly that value. Readers return an optional that is empty when the
 * text as a whole is not a number in range, so the tests look at presence before they look at the
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Numbers.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// DateFormattingTests.cpp has a struct of the same name with a different first field; the unnamed
// namespace keeps the two types apart within one program.
struct DescriptionCase {
    double value;
    const char* text;
};

class DoubleDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DoubleDescription, IsShortestFixedWithAFractionDigit) {
    EXPECT_EQ(doubleDescription(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleDescription,
    ::testing::Values(DescriptionCase{1700000000.0, "1700000000.0"}, DescriptionCase{12.5, "12.5"},
                      DescriptionCase{42.0, "42.0"}, DescriptionCase{60.00000000000001, "60.00000000000001"},
                      DescriptionCase{215.0, "215.0"}, DescriptionCase{240.0, "240.0"}, DescriptionCase{0.1, "0.1"},
                      DescriptionCase{0.1 + 0.2, "0.30000000000000004"}, DescriptionCase{0.0, "0.0"},
                      DescriptionCase{-0.0, "-0.0"}, DescriptionCase{-3.0, "-3.0"}, DescriptionCase{1e-7, "0.0000001"},
                      DescriptionCase{1e22, "10000000000000000000000.0"},
                      DescriptionCase{1738314300.1234567, "1738314300.1234567"},
                      DescriptionCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
                      DescriptionCase{std::numeric_limits<double>::infinity(), "inf"},
                      DescriptionCase{-std::numeric_limits<double>::infinity(), "-inf"}));

TEST(DoubleDescription, ReadsBackAsTheSameValue) {
    // These are the extremes, where the fixed form runs to hundreds of digits. 9007199254740993 is
    // 2^53 + 1 and has no double of its own; the literal already becomes 9007199254740992 before
    // the test sees it.
    for (double v : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest(), 1.0 / 3.0, 9007199254740993.0, 123456.789e-300}) {
        auto back = parseDouble(doubleDescription(v));
        ASSERT_TRUE(back) << doubleDescription(v);
        EXPECT_EQ(*back, v);
        EXPECT_EQ(doubleDescription(v).find('e'), std::string::npos);
    }
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

class ParseDouble : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDouble, ReadsTheWholeText) {
    auto v = parseDouble(GetParam().text);
    ASSERT_EQ(v.has_value(), GetParam().value.has_value()) << GetParam().text;
    if (v) {
        EXPECT_EQ(*v, *GetParam().value) << GetParam().text;
    }
}

// One leading plus is accepted, two are not. Overflow is a refusal, so 1e400 gives no value, while
// the word inf is read as infinity.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDouble,
                         ::testing::Values(ParseCase{"120", 120}, ParseCase{"1.5", 1.5}, ParseCase{"-5", -5},
                                           ParseCase{"0", 0}, ParseCase{"+2", 2}, ParseCase{"1e3", 1000},
                                           ParseCase{".5", 0.5}, ParseCase{" 120", std::nullopt},
                                           ParseCase{"120 ", std::nullopt}, ParseCase{"", std::nullopt},
                                           ParseCase{"+", std::nullopt}, ParseCase{"++1", std::nullopt},
                                           ParseCase{"0x10", std::nullopt}, ParseCase{"1,5", std::nullopt},
                                           ParseCase{"abc", std::nullopt}, ParseCase{"1e400", std::nullopt},
                                           ParseCase{"inf", std::numeric_limits<double>::infinity()}));

// NaN differs from itself, so it cannot sit in the table above, whose check uses EXPECT_EQ.
TEST(ParseDouble, NotANumberReadsAsNan) {
    auto v = parseDouble("nan");
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::isnan(*v));
}

// An empty optional never equals a number, so EXPECT_EQ checks presence and value at once. The
// refused numbers are 2^64 and 2^63, each one above the largest value of its type.
TEST(ParseIntegers, AreStrictAboutSignsAndRange) {
    EXPECT_EQ(parseUInt64("FF8000", 16), 0xFF8000u);
    EXPECT_EQ(parseUInt64("ff8000", 16), 0xFF8000u);
    EXPECT_EQ(parseUInt64("+7"), 7u);
    EXPECT_FALSE(parseUInt64("-1"));
    EXPECT_FALSE(parseUInt64("GG0000", 16));
    EXPECT_FALSE(parseUInt64("18446744073709551616"));
    EXPECT_EQ(parseUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parseInt64("-42"), -42);
    EXPECT_EQ(parseInt64("+42"), 42);
    EXPECT_FALSE(parseInt64("12a"));
    EXPECT_FALSE(parseInt64(""));
    EXPECT_FALSE(parseInt64("9223372036854775808"));
}

}  // namespace
