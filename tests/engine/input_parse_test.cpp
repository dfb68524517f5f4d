/*
 * Covers two ways of reading numbers and the comparison built on the lenient one.
 * parseLeadingNumber takes what it can from the front of a text and falls back to 0, while
 * parseWholeNumber accepts a complete finite number or gives nothing. The staleness check compares
 * a snapshot with the current field texts by their parsed values, so its cases depend on the
 * lenient rules.
 */
#include "engine/input_parse.h"
#include "engine/input_snapshot.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

namespace kalvo {
namespace {

struct ParseCase {
    const char* text;
    double expected;
};

class ParseLeadingNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLeadingNumber, ReadsTheLeadingNumber)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(parseLeadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

// Blanks are skipped even inside a number, so "4 4" reads as 44 and "1 e 1" as 10. An exponent
// without digits is dropped, leaving 1 for "1e+". Overflow gives infinity and underflow gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseLeadingNumber,
    ::testing::Values(ParseCase{"44", 44}, ParseCase{" 40", 40}, ParseCase{"40.0", 40}, ParseCase{"4 4", 44},
                      ParseCase{"\t2\t6", 26}, ParseCase{"26,5", 26}, ParseCase{"44GHz", 44},
                      ParseCase{"1e1", 10}, ParseCase{"1E+2", 100}, ParseCase{"2.5e-1", 0.25},
                      ParseCase{"1 e 1", 10}, ParseCase{"1e", 1}, ParseCase{"1e+", 1},
                      ParseCase{"1.2.3", 1.2}, ParseCase{"-3", -3}, ParseCase{"- 3", -3}, ParseCase{"+7", 7},
                      ParseCase{".5", 0.5}, ParseCase{"5.", 5}, ParseCase{"", 0}, ParseCase{"abc", 0},
                      ParseCase{".", 0}, ParseCase{"-", 0}, ParseCase{"+.e1", 0}, ParseCase{"3abc", 3},
                      ParseCase{"0.1", 0.1}, ParseCase{"1e400", std::numeric_limits<double>::infinity()},
                      ParseCase{"-1e400", -std::numeric_limits<double>::infinity()}, ParseCase{"1e-400", 0}));

TEST(ParseLeadingNumberLocale, PointStaysTheDecimalPointUnderACommaLocale)
{
    // A GUI program switches LC_NUMERIC to the user's locale; the fields must not follow it.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (./scripts/test generates it)";
    EXPECT_EQ(parseLeadingNumber("26.5"), 26.5);
    EXPECT_EQ(parseLeadingNumber("26,5"), 26);
    // The locale belongs to the whole process, so it is put back before other tests run. The skip
    // above needs no reset, since a failed setlocale changes nothing.
    std::setlocale(LC_NUMERIC, "C");
}

// Overflow is refused but underflow is accepted as 0. Surrounding blanks and trailing units, which
// the lenient parser tolerates, are refused here.
TEST(ParseWholeNumber, TakesOneCompleteFiniteNumberOnly)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"44", 44},
        {"-2.5", -2.5},
        {"+1e3", 1000},
        {".5", 0.5},
        {"5.", 5},
        {"1e-400", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1e400", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"44GHz", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseWholeNumber(text), expected) << "'" << text << "'";
}

TEST(InputsAreStale, ComparesParsedNumbersNotTexts)
{
    const InputSnapshot snap = takeSnapshot({"44", "26", "40", "3", "3"});
    EXPECT_FALSE(inputsAreStale(snap, {"44", "26", "40.0", "3", "3"}));
    EXPECT_FALSE(inputsAreStale(snap, {"44", "26", " 40", "3abc", "3"}));
    EXPECT_TRUE(inputsAreStale(snap, {"44", "26", "40.5", "3", "3"}));
    EXPECT_TRUE(inputsAreStale(snap, {"44", "26", "40", "3", "9"}));
    EXPECT_TRUE(inputsAreStale(snap, {"45", "26", "40", "3", "3"}));
    EXPECT_TRUE(inputsAreStale(InputSnapshot{}, {"44", "26", "40", "3", "3"}));
    // A default snapshot matches fields that all parse to zero, and -0 compares equal to 0.
    // Untouched or unreadable fields therefore do not count as a change.
    EXPECT_FALSE(inputsAreStale(InputSnapshot{}, {"", "abc", "0", ".", "-0"}));
}

} // namespace
} // namespace kalvo
