// The tools' strict number reading: the whole text in plain decimal notation or nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/number_text.h"

namespace {

// A mantissa with digits on either side of the point, an optional minus and an optional signed
// exponent; 1e-400 underflows to 0 and is taken, while 1e400 overflows and is refused.
TEST(NumberText, DecimalNumbersReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"0", 0.0},       {"1", 1.0},         {"0.25", 0.25},   {".5", 0.5},         {"5.", 5.0},
        {"-0.5", -0.5},   {"1e3", 1000.0},    {"2.5E-1", 0.25}, {"1e+2", 100.0},     {"1e-400", 0.0},
        {"", std::nullopt},      {" 1", std::nullopt},    {"1 ", std::nullopt},   {"+1", std::nullopt},
        {"0x10", std::nullopt},  {"inf", std::nullopt},   {"nan", std::nullopt},  {"1e", std::nullopt},
        {"1e+", std::nullopt},   {".", std::nullopt},     {"-", std::nullopt},    {"1.2.3", std::nullopt},
        {"0.5f", std::nullopt},  {"1e400", std::nullopt}, {"--1", std::nullopt},  {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        // Quotes make empty and whitespace cases readable in a failure.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(numbertext::decimalNumber(c.text), c.expected);
    }
}

// Leading zeros are taken ("007" is 7); the largest long long reads and one more is refused rather
// than wrapping.
TEST(NumberText, WholeNumbersAreDigitsWithAnOptionalMinus) {
    struct Case {
        const char* text;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"0", 0},                {"512", 512},            {"-3", -3},           {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"", std::nullopt},      {"-", std::nullopt},     {" 5", std::nullopt}, {"+5", std::nullopt},
        {"5 ", std::nullopt},    {"8k", std::nullopt},    {"0x40", std::nullopt}, {"1e3", std::nullopt},
        {"1.0", std::nullopt},   {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(numbertext::wholeNumber(c.text), c.expected);
    }
}

}  // namespace
