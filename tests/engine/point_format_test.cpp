/*
 * Compares the text made for single values and for four-value rows with fixed strings, then with a
 * second way of rounding. The tables pin hand-picked edges: ties, signs, values below one and
 * values with more than fifteen digits. The random test gives 200000 seeded values to both
 * formatPointValue and reference(), which rounds a string of printed digits, and stops at the
 * first difference.
 */
#include "engine/point_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace kalvo {
namespace {

struct FormatCase {
    double value;
    const char* expected;
};

class FormatPointValue : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPointValue, RendersSixOptionalDigitsAndTwoDecimals)
{
    EXPECT_EQ(formatPointValue(GetParam().value), GetParam().expected) << GetParam().value;
}

// 0.125 and -0.125 are exact in binary, so they show a tie going away from zero on both sides;
// rounding to even would give .12. The 1.2345678901234567e17 case shows digits past the fifteenth
// becoming zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatPointValue,
    ::testing::Values(FormatCase{18, "18.00"}, FormatCase{-3, "-3.00"}, FormatCase{26.1, "26.10"},
                      FormatCase{0.5, ".50"}, FormatCase{0, ".00"}, FormatCase{-0.0, ".00"},
                      FormatCase{-0.25, "-.25"}, FormatCase{0.125, ".13"}, FormatCase{-0.125, "-.13"},
                      FormatCase{123.456, "123.46"}, FormatCase{26.0375, "26.04"},
                      // 26.0125 is nearer 26.01; the 15-digit step only matters where the binary value
                      // falls just short of a half, as 26.015 (26.01499999999999879...) does.
                      FormatCase{26.0125, "26.01"}, FormatCase{26.015, "26.02"}, FormatCase{1.005, "1.01"},
                      FormatCase{1234567.891, "1234567.89"}, FormatCase{0.004, ".00"},
                      FormatCase{-0.004, "-.00"}, FormatCase{0.005, ".01"},
                      FormatCase{0.00499999999999999999, ".01"}, FormatCase{9.995, "10.00"},
                      FormatCase{99999.999, "100000.00"}, FormatCase{1e15, "1000000000000000.00"},
                      FormatCase{1.2345678901234567e17, "123456789012346000.00"},
                      FormatCase{-4.1000000000000227, "-4.10"}, FormatCase{39.900000000000198, "39.90"}));

TEST(FormatPointValue, IntegersAndTheLocaleSeparator)
{
    EXPECT_EQ(formatPointValue(-1), "-1.00");
    EXPECT_EQ(formatPointValue(9), "9.00");
    EXPECT_EQ(formatPointValue(0), ".00");
    EXPECT_EQ(formatPointValue(26.1, ","), "26,10");
    EXPECT_EQ(formatPointValue(-3, ","), "-3,00");
}

TEST(FormatPointRow, JoinsTheFourValuesWithSingleTabs)
{
    EXPECT_EQ(formatPointRow(SpurPoint{26, 18, -1, 1}), "26.00\t18.00\t-1.00\t1.00");
    EXPECT_EQ(formatPointRow(SpurPoint{2, 6, -2, 1}, ","), "2,00\t6,00\t-2,00\t1,00");
}

// An independent reference: printf's exact 15-digit rounding, then a half away from zero on the digits.
std::string reference(double v)
{
    char buf[64];
    // One digit before the point and 14 after it make 15 significant digits: 26.015 prints as
    // 2.60150000000000e+01. The sign is dropped here and put back at the end.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    const int exponent = std::atoi(p + 1);
    // Scale to hundredths as a decimal integer string with a fractional tail.
    const int intDigits = exponent + 3; // digits left of the hundredths' point
    std::string whole;
    std::string tail;
    // For 26.015 the exponent 1 gives intDigits 4, so whole is "2601" and tail starts with 5,
    // which rounds to 2602 and prints 26.02. Above 15 digits, zeros fill the places.
    for (int i = 0; i < std::max(intDigits, 0); ++i)
        whole.push_back(i < 15 ? digits[static_cast<std::size_t>(i)] : '0');
    // A negative intDigits puts zeros first. 0.0005 has intDigits -1 and tail "05...", so it stays
    // .00; without the zero its 5 would round up.
    for (int i = intDigits; i < 15; ++i)
        tail.push_back(i < 0 ? '0' : digits[static_cast<std::size_t>(i)]);
    // Values below 0.01 leave whole empty, and stoull throws on an empty string.
    unsigned long long h = whole.empty() ? 0 : std::stoull(whole);
    if (!tail.empty() && tail[0] >= '5')
        ++h;
    // The test is false for -0.0, which prints .00, while -0.004 keeps its sign and prints -.00.
    std::string out = v < 0 ? "-" : "";
    if (h >= 100)
        out += std::to_string(h / 100);
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%02llu", h % 100);
    return out + frac;
}

TEST(FormatPointValue, FastPathAgreesWithExactDecimalRounding)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 4) {
        case 0:
            v = std::ldexp(unit(rng), static_cast<int>(rng() % 60) - 12);
            break;
        case 1:
            // Three-decimal values, a third of them ties, are moved by -5e-16, 0 or 5e-16.
            // Subtracting 1.0 turns the unsigned remainder into a double, so 0 becomes -1 and does
            // not wrap.
            v = std::round(unit(rng) * 1e6) / 1000 + 0.005 * ((rng() % 3) - 1.0) * 1e-13;
            break;
        case 2:
            v = static_cast<double>(rng() % 200000) / 80;
            break; // k/80: halves at the 3rd place
        default:
            v = static_cast<double>(rng() % 2000000) / 10 / (1 + rng() % 9);
            break;
        }
        if (rng() % 2)
            v = -v;
        ASSERT_EQ(formatPointValue(v), reference(v)) << std::hexfloat << v;
    }
}

} // namespace
} // namespace kalvo
