/*
 * Checks filter parsing, attenuation, worst-case search and masks against independently worked
 * results. Description text goes through parseAnalyticFilter and Touchstone text through
 * readTouchstone; either result becomes a Filter, whose at() gives decibels at a frequency. The
 * worst-case tests then put such curves into CurveTerm entries of a LevelCurve, which minimumOf
 * and stretchesBelow search over a range of x. References are hand-worked numbers, a long double
 * formula, the same filter at unit scale, or a dense scan. Refusal tests look for a fragment of
 * the message, so the wording around that fragment can change freely.
 */
#include "plan/detail/worst_case.h"
#include "plan/filter.h"
#include "plan/mask.h"
#include "plan/responses.h"
#include "plan/touchstone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kalvo::plan {
namespace {

// Builds a filter from text for tests that expect the text to parse. A bad description records a
// failure and the caller carries on with a default AnalyticFilter, so later mismatches in the same
// test may only be consequences of that first failure.
Filter analytic(const std::string& description)
{
    // The check is EXPECT rather than ASSERT because the fatal form returns from the function
    // without a value, which a function returning a Filter cannot do.
    auto parsed = parseAnalyticFilter(description);
    EXPECT_TRUE(parsed) << description << ": " << (parsed ? "" : parsed.error());
    return Filter(parsed.value_or(AnalyticFilter{}));
}

struct FormulaCase {
    const char* description;
    // In the same unit as the edges in the description; the analytic text itself carries no unit,
    // and only the ratio of frequency to edge matters.
    double f;
    double db; // worked by hand
};

class FilterFormula : public testing::TestWithParam<FormulaCase> {};

TEST_P(FilterFormula, GivesTheHandWorkedAttenuation)
{
    // The tolerance of 1e-4 matches expected values that are mostly rounded to four decimals.
    const FormulaCase& c = GetParam();
    EXPECT_NEAR(analytic(c.description).at(c.f), c.db, 1e-4) << c.description << " at " << c.f;
}

// For order 5 at twice the edge, Ω = 2 and 10·log10(1 + 2^10) = 30.1072. The band-pass at 500 has
// Ω = (500² - 350·450) / (500·100) = 1.85, and 1.85^6 = 40.09 gives 16.1373. For Chebyshev, Ω^2N
// gives way to ε²·TN²(Ω) with ε² = 10^(ripple/10) - 1: ripple 0.5 makes ε² 0.1220, and 10·log10(1
// + 0.1220·26²) = 19.2161.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterFormula,
    testing::Values(
        // Butterworth: 10·log10(1 + Ω^2N); 3 dB at the edge.
        FormulaCase{"lowpass:butterworth:order=5:fc=100", 200, 30.1072},
        FormulaCase{"lowpass:butterworth:order=3:fc=100", 100, 3.0103},
        FormulaCase{"highpass:butterworth:order=2:fc=100", 50, 12.3045},
        FormulaCase{"bandpass:butterworth:order=3:f1=350:f2=450", 350, 3.0103},
        FormulaCase{"bandpass:butterworth:order=3:f1=350:f2=450", 450, 3.0103},
        FormulaCase{"bandpass:butterworth:order=3:f1=350:f2=450", 396.8626966596886, 0},
        FormulaCase{"bandpass:butterworth:order=3:f1=350:f2=450", 500, 16.1373},
        // Band-stop: the reciprocal Ω; the floor at its centre, where Ω is infinite.
        FormulaCase{"bandstop:butterworth:order=2:f1=90:f2=110:floor=60", 99.498743710662, 60},
        FormulaCase{"bandstop:butterworth:order=2:f1=90:f2=110", 200, 0.0013542},
        FormulaCase{"lowpass:butterworth:order=5:fc=100:floor=40", 1000, 40},
        // Chebyshev: the ripple at the edge, T3(2) = 26, T2(0) = -1.
        FormulaCase{"lowpass:chebyshev:order=3:fc=100:ripple=0.5", 100, 0.5},
        FormulaCase{"lowpass:chebyshev:order=3:fc=100:ripple=0.5", 200, 19.2161},
        FormulaCase{"lowpass:chebyshev:order=3:fc=100:ripple=0.5", 86.602540378443865, 0},
        FormulaCase{"lowpass:chebyshev:order=3:fc=100:ripple=0.5", 50, 0.5},
        FormulaCase{"lowpass:chebyshev:order=2:fc=100:ripple=0.5", 0, 0.5},
        FormulaCase{"highpass:chebyshev:order=3:fc=100:ripple=1", 50, 22.4560},
        // Ideal: the edges pass.
        FormulaCase{"bandpass:ideal:f1=350:f2=450:floor=60", 350, 0},
        FormulaCase{"bandpass:ideal:f1=350:f2=450:floor=60", 349.99, 60},
        FormulaCase{"BANDSTOP:Ideal:f1=350:f2=450:floor=30", 400, 30},
        // Far out the logarithm is taken without overflow.
        FormulaCase{"lowpass:butterworth:order=50:fc=1", 1e300, 300000},
        FormulaCase{"lowpass:chebyshev:order=50:fc=1:ripple=3", 1e300, 300294.9888}));

TEST(FilterText, ReadsBackFromItsOwnText)
{
    // The descriptions are already in the form the writer produces, with keys in its order and
    // numbers at their shortest. That is what allows a comparison character by character; a
    // description with another key order could parse equally well and still fail here.
    for (const char* description :
         {"bandpass:butterworth:order=3:f1=350:f2=450", "lowpass:chebyshev:order=4:fc=0.1:ripple=0.25",
          "bandstop:ideal:f1=1:f2=2:floor=70", "highpass:butterworth:order=7:fc=0.001:floor=90.5"}) {
        const auto parsed = parseAnalyticFilter(description);
        ASSERT_TRUE(parsed) << description;
        EXPECT_EQ(analyticFilterText(*parsed), description);
        // Compares the parsed values as well as the text, so a field that the writer drops or the
        // parser changes on the second pass shows up.
        EXPECT_EQ(parseAnalyticFilter(analyticFilterText(*parsed)), parsed);
    }
}

// A filter that follows the IF reads its edges as offsets, any sign, and is placed before it is read; no
// question but a chain stage's takes it.
TEST(FilterText, AFilterFollowingTheIfIsPlacedAtItsCentre)
{
    // With centre=if the edges are offsets from a centre supplied later, which is why f1 may be
    // negative here.
    const auto relative = parseAnalyticFilter("bandpass:butterworth:order=3:f1=-125:f2=125:centre=if");
    ASSERT_TRUE(relative) << relative.error();
    EXPECT_TRUE(relative->followsIf);
    // The text must keep centre=if as well: without it the negative f1 would be refused on the way
    // back.
    EXPECT_EQ(parseAnalyticFilter(analyticFilterText(*relative)), *relative);
    // Placing adds the centre to both offsets: 2025 - 125 = 1900 and 2025 + 125 = 2150, the edges
    // of the absolute filter below.
    const auto placed = filterAtCentre(Filter(*relative), 2025);
    ASSERT_TRUE(placed) << placed.error();
    const Filter absolute(*parseAnalyticFilter("bandpass:butterworth:order=3:f1=1900:f2=2150"));
    // Compared without tolerance: the placed filter must have exactly the edges of one written
    // with absolute numbers. The points cover the lower stopband, an edge, the middle and the
    // upper stopband.
    for (const double f : {1000.0, 1900.0, 2025.0, 2400.0})
        EXPECT_EQ((*placed)->at(f), absolute.at(f)) << f;
    // A centre of 100 would put the lower edge at 100 - 125 = -25, which is no frequency, so
    // placing can fail and its result has to be tested before use.
    EXPECT_FALSE(filterAtCentre(Filter(*relative), 100));
    EXPECT_FALSE(parseAnalyticFilter("bandpass:butterworth:order=3:f1=-125:f2=125"));
    EXPECT_FALSE(parseAnalyticFilter("lowpass:butterworth:order=3:fc=5:centre=rf"));
    ResponseRequest responses;
    responses.inputs = {1800, 2000, 2050, 2, 2, ConversionMode::Down};
    // The filter is handed over unplaced, still holding offsets. The request must be refused with
    // a message that names centre=if, rather than computed with -125 and 125 as frequencies.
    responses.outFilter = std::make_shared<const Filter>(*relative);
    EXPECT_NE(planResponses(responses).error().text.find("centre=if"), std::string::npos);
}

TEST(FilterText, RefusesWithTheProblemNamed)
{
    // Each description has one problem, paired with a fragment of the message it must produce.
    // When a rule is added to the parser, its order against the existing checks matters, because a
    // description that breaks two rules reports whichever is tested first.
    const std::pair<const char*, const char*> cases[] = {
        {"lowpas:butterworth:order=3:fc=1", "the filter type 'lowpas' is not lowpass, highpass"},
        {"lowpass", "needs a response"},
        {"lowpass:elliptic:order=3:fc=1", "the response 'elliptic' is not butterworth"},
        {"lowpass:butterworth:fc=1", "needs order=N"},
        {"lowpass:butterworth:order=2.5:fc=1", "order must be a whole number from 1 to 50"},
        {"lowpass:butterworth:order=0:fc=1", "order must be a whole number"},
        {"lowpass:butterworth:order=3", "needs fc"},
        {"lowpass:butterworth:order=3:fc=-1", "fc must be above 0"},
        {"lowpass:butterworth:order=3:f1=1:f2=2", "takes fc, not f1 or f2"},
        {"bandpass:butterworth:order=3:fc=1", "takes f1 and f2, not fc"},
        {"bandpass:butterworth:order=3:f1=2:f2=1", "0 < f1 < f2"},
        {"bandpass:ideal:f1=1:f2=2", "needs floor=DB"},
        {"bandpass:ideal:order=3:f1=1:f2=2:floor=60", "an ideal filter has no order"},
        {"lowpass:chebyshev:order=3:fc=1", "needs ripple=DB"},
        {"lowpass:butterworth:order=3:fc=1:ripple=1", "only a chebyshev filter has a ripple"},
        {"lowpass:butterworth:order=3:fc=1:fc=2", "fc is given twice"},
        {"lowpass:butterworth:order=3:fc=1:q=2", "unknown key 'q'"},
        {"lowpass:butterworth:order=3:fc", "'fc' is not key=value"},
        {"lowpass:butterworth:order=3:fc=1GHz", "fc needs a finite number, not '1GHz'"},
        {"lowpass:butterworth:order=3:fc=inf", "fc needs a finite number"},
        {"lowpass:butterworth:order=3:fc=1:floor=0", "floor must be above 0 dB"},
        // Values no filter has, which made every attenuation infinite.
        {"lowpass:chebyshev:order=3:fc=1:ripple=1e300", "ripple must be above 0 dB and at most 20 dB"},
        {"lowpass:chebyshev:order=3:fc=1:ripple=20.5", "ripple must be above 0 dB and at most 20 dB"},
        {"lowpass:butterworth:order=3:fc=1:floor=1e300", "floor must be above 0 dB and at most 400 dB"},
    };
    for (const auto& [description, message] : cases) {
        const auto parsed = parseAnalyticFilter(description);
        // Stops the test here because the next line reads error(), which exists only when parsing
        // failed.
        ASSERT_FALSE(parsed) << description;
        EXPECT_NE(parsed.error().find(message), std::string::npos) << description << ": " << parsed.error();
    }
}

// --- Touchstone -----------------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string text;
    Unit unit;
    std::vector<double> f;  // in `unit`
    std::vector<double> db; // -20·log10|S21|, worked by hand
};

class TouchstoneLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TouchstoneLayout, ReadsS21AsAttenuation)
{
    const LayoutCase& c = GetParam();
    // The reader converts from the unit named in the file, or GHz by default, into the unit passed
    // here, so 1 in a GHz file is expected as 1000 for Unit::MHz.
    const auto data = readTouchstone(c.text, c.unit);
    ASSERT_TRUE(data) << data.error().text();
    // Must be fatal: the loop indexes the data by the expected count, and a shorter result would
    // be read past its end.
    ASSERT_EQ(data->f.size(), c.f.size());
    for (std::size_t i = 0; i < c.f.size(); ++i) {
        EXPECT_DOUBLE_EQ(data->f[i], c.f[i]) << i;
        EXPECT_NEAR(data->db[i], c.db[i], 1e-9) << i;
    }
}

// Gives the test cases readable names in place of index numbers. GoogleTest requires these names
// to be unique and made of letters, digits and underscores, which binds the name field of each
// LayoutCase.
std::string name(const testing::TestParamInfo<LayoutCase>& info)
{
    return info.param.name;
}

// A full record is the frequency and four pairs, with S21 as the second pair unless the order is
// 12_21. Magnitude 0.5 gives -20·log10(0.5) = 6.0206 dB, and the real-imaginary pair 0.6, 0.8 has
// magnitude 1, hence 0 dB. The noise block is recognised by its frequency falling from 2 back to 1
// with five values in the row. A lower matrix leaves out S12, so its record has seven values and
// 0.01 reads as 40 dB.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchstoneLayout,
    testing::Values(
        // Defaults GHz S MA R 50; the file's GHz in the user's MHz.
        LayoutCase{"DefaultsMagnitudeAngle",
                   "# \n1 0.1 0 0.5 -90 0.5 -90 0.1 0\n2 0.1 0 0.1 0 0.1 0 0.1 0\n",
                   Unit::MHz,
                   {1000, 2000},
                   {6.0205999132796239, 20}},
        LayoutCase{"DecibelsFieldsInAnyOrderLowerCase",
                   "# db r 75 mhz s\n100 -1 0 -3 10 -3 10 -1 0\n",
                   Unit::MHz,
                   {100},
                   {3}},
        LayoutCase{"RealImaginaryInKilohertzAsHertz",
                   "# kHz S RI R 50\n1.5 0 0 0.6 0.8 0 0 0 0\n",
                   Unit::Hz,
                   {1500},
                   {0}},
        LayoutCase{"CommentsEverywhereAndCrLineEnds",
                   "! a filter\r# MHz S DB R 50 ! options\r\r100 0 0 -6 0 -6 0 0 0 ! first\r",
                   Unit::MHz,
                   {100},
                   {6}},
        LayoutCase{"CrLfAndDataOverTwoLines",
                   "# Hz S DB R 50\r\n5e6 0 0 -2 0\r\n -2 0 0 0\r\n",
                   Unit::MHz,
                   {5},
                   {2}},
        LayoutCase{"NoiseBlockReadPast",
                   "# GHz S DB R 50\n1 0 0 -1 0 -1 0 0 0\n2 0 0 -2 0 -2 0 0 0\n"
                   "1 2.5 0.5 10 0.3\n2 2.7 0.5 20 0.3\n",
                   Unit::GHz,
                   {1, 2},
                   {1, 2}},
        LayoutCase{"Version2Order21_12",
                   "[Version] 2.0\n# MHz S DB R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                   "[Number of Frequencies] 2\n[Reference] 50\n 50\n[Network Data]\n"
                   "10 0 0 -7 0 -9 0 0 0\n20 0 0 -8 0 -9 0 0 0\n[End]\n",
                   Unit::MHz,
                   {10, 20},
                   {7, 8}},
        LayoutCase{"Version2Order12_21SwapsTheMiddlePairs",
                   "[Version] 2.0\n# MHz S DB R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                   "[Number of Frequencies] 1\n[Network Data]\n10 0 0 -9 0 -7 0 0 0\n[End]\n",
                   Unit::MHz,
                   {10},
                   {7}},
        LayoutCase{
            "Version2LowerMatrixAndNoiseData",
            "[version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
            "[Number of Frequencies] 1\n[Number of Noise Frequencies] 1\n[Matrix Format] Lower\n"
            "[Network Data]\n1 0 0\n 0.01 0 0 0\n[Noise Data]\n1 2 0.5 10 0.3\n[End]\nignored after end\n",
            Unit::GHz,
            {1},
            {40}}),
    name);

TEST(Touchstone, RefusesABrokenFileWithItsLine)
{
    // Line numbers in the messages count from 1 and name the line where the problem is noticed. A
    // missing [End], for example, is reported at the last line of data, and a missing [Two-Port
    // Data Order] at [Network Data], the point where it is first needed.
    const std::pair<std::string, const char*> cases[] = {
        {"1 0 0 1 0 1 0 0 0\n# GHz S MA R 50\n", "line 1: data before the option line"},
        {"# GHz Y MA R 50\n", "line 1: the parameter is Y"},
        {"# GHz S XY R 50\n", "line 1: the option line has 'XY'"},
        {"# GHz S MA R\n", "line 1: R needs a reference resistance"},
        {"# GHz S MA R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 x 0 1 0 0 0\n", "line 3: 'x' is not a number"},
        {"# GHz S MA R 50\n2 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n",
         "line 3: the frequencies do not increase"},
        {"# GHz S MA R 50\n1 0 0 1 0 1 0 0\n", "line 2: the frequency has 8 values where a 2-port needs 9"},
        {"# GHz S MA R 50\n1 0.5 0\n2 0.5 0\n", "line 2: a 1-port file has no transmission"},
        {"# GHz S MA R 50\n", "no network data"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 1\n", "line 3: a 1-port file"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 2\n[Network Data]\n1 0 0 1 0 1 0 0 0\n[End]\n",
         "[Number of Frequencies] says 2, the data hold 1"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Number of Frequencies] 1\n[Network Data]\n",
         "line 5: a 2-port file needs [Two-Port Data Order]"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 1\n[Network Data]\n1 0 0 1 0 1 0 0 0\n",
         "line 7: a version 2 file ends with [End]"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Mixed-Mode Order] D2,1\n",
         "line 3: unknown keyword '[mixed-mode order]'"},
        {"# GHz S MA R 50\n[Network Data]\n",
         "line 2: the keyword '[network data]' belongs to version 2 files"},
        {"# GHz S MA R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n1 2.5 0.5 10\n",
         "line 4: the frequencies do not increase"},
        // A written '+' is taken once: "+-3" read as -3 before.
        {"# GHz S DB R 50\n1 0 0 +-3 0 0 0 0 0\n", "line 2: '+-3' is not a number"},
        // [Matrix Format] inside the data once shrank the record under values already waiting, and the next
        // ones were written past its end.
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 2\n[Network Data]\n1 0 0 1 0 1 0 0\n[Matrix Format] Lower\n"
         "0 2 0 0 1 0 1 0 0 0\n[End]\n",
         "line 8: '[matrix format]' must come before [Network Data]"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 1\n[Network Data]\n1 0 0 1 0 1 0 0 0\n[Number of Ports] 2\n[End]\n",
         "line 8: '[number of ports]' must come before [Network Data]"},
        {"[Version] 2.0\n# GHz S MA R 50\n[Noise Data]\n", "line 3: [Noise Data] must follow [Network Data]"},
        {"# GHz S MA R 50\n-1 0 0 1 0 1 0 0 0\n", "line 2: the frequency '-1' is not above 0"},
        {"# GHz S MA R 50\n0 0 0 1 0 1 0 0 0\n", "line 2: the frequency '0' is not above 0"},
        {"# GHz S MA R 50\n1e308 0 0 1 0 1 0 0 0\n", "line 2: the frequency is too large for the unit"},
    };
    for (const auto& [text, message] : cases) {
        // Reading in MHz matters to the last case: 1e308 GHz is itself a valid double, but times
        // 1000 it passes the largest one, about 1.8e308.
        const auto data = readTouchstone(text, Unit::MHz);
        ASSERT_FALSE(data) << text;
        EXPECT_NE(data.error().text().find(message), std::string::npos)
            << text << "\n-> " << data.error().text();
    }
}

TEST(Touchstone, FrequenciesThatCollapseInTheUsersUnitAreRefused)
{
    // Both frequencies are distinct subnormal doubles in Hz, but 1e-329 and 2e-329 GHz lie below
    // the least double, 5e-324, and become 0. Without a refusal the data would hold two equal
    // points at zero, breaking the rule that frequencies are positive and increase.
    const auto data =
        readTouchstone("# Hz S MA R 50\n1e-320 0 0 1 0 1 0 0 0\n2e-320 0 0 1 0 1 0 0 0\n", Unit::GHz);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().text(), "line 2: the frequency is too small for the unit");
}

TEST(Touchstone, EveryDataPointConvertsToTheDoubleNearestItsValue)
{
    // 907396 kHz is 907.396 MHz; multiplying by 1e-3 gave the double next to it, read as outside the data.
    const std::string text = "# kHz S DB R 50\n907396 0 0 -1 0 0 0 0 0\n1234567.891 0 0 -2 0 0 0 0 0\n"
                             "2.5e6 0 0 -3 0 0 0 0 0\n";
    // The expected literals are themselves the doubles nearest to the decimal values, so the
    // comparison can be exact.
    const std::pair<Unit, std::vector<double>> cases[] = {
        {Unit::MHz, {907.396, 1234.567891, 2500}},
        {Unit::GHz, {0.907396, 1.234567891, 2.5}},
        {Unit::Hz, {907396000, 1234567891, 2.5e9}},
    };
    for (const auto& [unit, expected] : cases) {
        const Filter f(*readTouchstone(text, unit), "f.s2p");
        EXPECT_EQ(f.data().f, expected) << unitName(unit);
        // The first and last points are the sensitive ones: inside() includes the ends, and an end
        // that was off by a single rounding step would put the user's own 907.396 outside the
        // data.
        for (const double point : expected)
            EXPECT_TRUE(f.inside(point)) << point << ' ' << unitName(unit);
    }
}

TEST(Touchstone, AFileOutsideThePlanIsRefusedWithoutQuotingIt)
{
    // The second line stands for a file that is not Touchstone data at all. The error keeps two
    // wordings: text() quotes the offending word, while withheldText() gives the same line number
    // and reason without any of the file's content.
    const auto data = readTouchstone("# MHz S DB R 50\nroot:x:0:0 0 0 -1 0 0 0 0 0\n", Unit::MHz);
    ASSERT_FALSE(data);
    EXPECT_NE(data.error().text().find("root:x"), std::string::npos);
    EXPECT_EQ(data.error().withheldText(), "line 2: the text there is not a number");
}

// --- Analytic filters at the limits of double arithmetic ------------------------------------------------

// The Butterworth formula in long double, from f² - f1·f2 as it stands.
double bandButterworth(int order, double f1, double f2, double f, bool stop)
{
    const long double lf = f, l1 = f1, l2 = f2;
    long double omega = std::fabs((lf * lf - l1 * l2) / (lf * (l2 - l1)));
    // A band-stop uses the reciprocal, so frequencies near the centre, where Ω is small for a
    // band-pass, get the greatest attenuation.
    if (stop)
        omega = 1 / omega;
    return static_cast<double>(10 * std::log10(1 + std::pow(omega, 2 * order)));
}

TEST(FilterExtremes, NarrowBandsKeepTheirDigits)
{
    // A band 1e-9 wide at 1000: f² - f1·f2 in doubles lost six digits to cancellation.
    const double f1 = 1000, f2 = 1000 + 1e-9;
    // The last field is the floor; left empty, it sets no explicit limit on the stopband
    // attenuation.
    const Filter pass(AnalyticFilter{AnalyticFilter::Type::Bandpass, AnalyticFilter::Response::Butterworth, 3,
                                     0, f1, f2, 0, std::nullopt});
    const Filter stop(AnalyticFilter{AnalyticFilter::Type::Bandstop, AnalyticFilter::Response::Butterworth, 3,
                                     0, f1, f2, 0, std::nullopt});
    // Doubles near 1000 lie about 1.1e-13 apart, so these offsets are still distinct frequencies.
    // In so narrow a band Ω is close to 2·offset/1e-9 - 1: the offset 4e-9 gives 7, and 10·log10(1
    // + 7^6) is about 50.7 dB.
    for (const double offset : {-3e-9, -1e-9, 2e-10, 5e-10, 7e-10, 1.2e-9, 4e-9}) {
        const double f = f1 + offset;
        const double expectedPass = bandButterworth(3, f1, f2, f, false);
        const double expectedStop = bandButterworth(3, f1, f2, f, true);
        // Deep attenuation is left out. The offset 5e-10 falls almost on the band centre, where
        // the band-stop's Ω depends on the last digits of f and no fixed tolerance would hold.
        if (expectedPass < 100) {
            EXPECT_NEAR(pass.at(f), expectedPass, 1e-5) << offset;
        }
        if (expectedStop < 100) {
            EXPECT_NEAR(stop.at(f), expectedStop, 1e-5) << offset;
        }
    }
}

// Multiplying the edges and the frequency by the same power of ten leaves Ω unchanged, so each far
// filter must agree with its copy at scale 1. The powers are chosen so that direct products leave
// the range of a double: at 1e200 the product f1·f2 would be 1e400, and at 1e-200 it would vanish
// to 0.
TEST(FilterExtremes, EveryFilterIsFiniteAndScaleFreeAtExtremeMagnitudes)
{
    const char* shapes[] = {"bandpass:butterworth:order=3",          "bandstop:butterworth:order=4",
                            "bandpass:chebyshev:order=5:ripple=0.5", "bandstop:chebyshev:order=2:ripple=1",
                            "lowpass:chebyshev:order=50:ripple=3",   "highpass:butterworth:order=50"};
    for (const char* shape : shapes) {
        const bool band = std::string(shape).starts_with("band");
        auto at = [&](double scale) {
            // The power is written into the text as an exponent, as in f2=1.25e300, so the parser
            // reads the edge directly and no multiplication here adds rounding. With edges 0.8 and
            // 1.25 the band centre is at 1, since 0.8·1.25 = 1.
            const std::string edges = band ? ":f1=" + std::to_string(0.8) + "e" + std::to_string(int(scale)) +
                                                 ":f2=1.25e" + std::to_string(int(scale))
                                           : ":fc=1e" + std::to_string(int(scale));
            return analytic(shape + edges);
        };
        const Filter unit = at(0);
        // At 154 the product f1·f2 is 1e308 and still fits, while the square of 2e154 does not, so
        // one part of a plain formula would overflow and another would not.
        for (const int power : {-300, -200, 154, 200, 300}) {
            const Filter far = at(power);
            for (const double f : {0.1, 0.5, 0.79, 0.8, 0.95, 1.01, 1.1, 1.25, 2.0, 30.0}) {
                const double there = far.at(f * std::pow(10.0, power));
                // Finiteness is required at each point, including the deep ones that the
                // comparison below leaves out.
                ASSERT_TRUE(std::isfinite(there)) << shape << " 1e" << power << " at " << f;
                const double here = unit.at(f);
                if (here < 100) {
                    EXPECT_NEAR(there, here, 1e-9) << shape << " 1e" << power << " at " << f;
                }
            }
        }
    }
    // Edges down to the least double, read anywhere above 0 Hz.
    for (const char* description :
         {"lowpass:butterworth:order=50:fc=5e-324", "highpass:chebyshev:order=50:fc=1e308:ripple=20",
          "bandstop:butterworth:order=7:f1=5e-324:f2=1e308", "highpass:butterworth:order=2:fc=1e300"})
        for (const double f : {5e-324, 1e-300, 1.0, 1e300, 1.7e308})
            EXPECT_TRUE(std::isfinite(analytic(description).at(f))) << description << " at " << f;
}

TEST(FilterExtremes, AnIdealFilterPassesAtItsOwnEdges)
{
    // The fixed seed gives the same engine output on each run, so a failure can be repeated.
    // Drawing the exponent rather than the frequency spreads the edges evenly over 600 decades.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> exponent(-300, 300);
    for (int i = 0; i < 200; ++i) {
        const double f1 = std::pow(10.0, exponent(rng));
        // The relative width is at least 1e-12, thousands of times the spacing of doubles near 1.
        // That keeps f2 above f1 and leaves the double just below f2 inside the band, as the last
        // check needs.
        const double f2 = f1 * (1 + std::uniform_real_distribution<double>(1e-12, 10)(rng));
        const Filter pass(AnalyticFilter{AnalyticFilter::Type::Bandpass, AnalyticFilter::Response::Ideal, 0,
                                         0, f1, f2, 0, 60.0});
        const Filter stop(AnalyticFilter{AnalyticFilter::Type::Bandstop, AnalyticFilter::Response::Ideal, 0,
                                         0, f1, f2, 0, 60.0});
        // Edges belong to the passband in both types, so a band-pass includes its edges and a
        // band-stop excludes them. Comparisons are exact because an ideal filter gives either 0 or
        // its floor.
        EXPECT_EQ(pass.at(f1), 0) << f1;
        EXPECT_EQ(pass.at(f2), 0) << f2;
        EXPECT_EQ(stop.at(f1), 0) << f1;
        EXPECT_EQ(stop.at(f2), 0) << f2;
        // One double below f1 is already outside the band-pass, and one double below f2 is still
        // inside the band-stop, so both give the floor of 60. An edge test with a tolerance would
        // fail here.
        EXPECT_EQ(pass.at(std::nextafter(f1, 0.0)), 60);
        EXPECT_EQ(stop.at(std::nextafter(f2, 0.0)), 60);
    }
}

TEST(Touchstone, HoldsTheEndValuesOutsideItsDataAndSaysSo)
{
    const Filter f(
        *readTouchstone("# MHz S DB R 50\n100 0 0 -1 0 0 0 0 0\n200 0 0 -3 0 0 0 0 0\n", Unit::MHz), "f.s2p");
    // Between points the decibels are interpolated linearly: halfway from 1 to 3 is 2. Outside the
    // data at() holds the nearest end value, so a caller who needs to know whether a reading was
    // measured must ask inside().
    EXPECT_DOUBLE_EQ(f.at(150), 2);
    EXPECT_DOUBLE_EQ(f.at(50), 1);
    EXPECT_DOUBLE_EQ(f.at(500), 3);
    EXPECT_TRUE(f.inside(100));
    EXPECT_FALSE(f.inside(99.9));
    EXPECT_FALSE(f.inside(200.1));
}

// --- Worst cases against a dense scan ------------------------------------------------------------------

Filter randomMeasured(std::mt19937& rng, double from, double to, int points)
{
    std::uniform_real_distribution<double> db(0, 60);
    FilterData d;
    for (int i = 0; i < points; ++i) {
        d.f.push_back(from + (to - from) * i / (points - 1));
        d.db.push_back(db(rng));
    }
    return Filter(std::move(d), "random.s2p");
}

TEST(WorstCase, MatchesADenseScanForMeasuredAnalyticAndIdealFilters)
{
    std::mt19937 rng(7);
    // Filled completely before the loop takes the address of an element, because a later push_back
    // could move the filters and leave the terms pointing at freed memory.
    std::vector<Filter> filters;
    filters.push_back(randomMeasured(rng, 100, 600, 41));
    filters.push_back(analytic("bandpass:chebyshev:order=5:f1=250:f2=350:ripple=1"));
    filters.push_back(analytic("bandpass:butterworth:order=4:f1=250:f2=350:floor=50"));
    filters.push_back(analytic("lowpass:ideal:fc=300:floor=40"));
    std::uniform_real_distribution<double> unit(0, 1);
    for (const Filter& filter : filters) {
        for (int trial = 0; trial < 40; ++trial) {
            // A spur running across the filter against a wanted that moves across the band.
            const int m = 1 + static_cast<int>(unit(rng) * 4) * (unit(rng) < 0.5 ? 1 : -1);
            // A term holds a curve, its weight, and the slope and offset that turn x into the
            // frequency read. The level is thus 30 plus the attenuation at m·x + offset, minus the
            // attenuation of the wanted at x + offset. The factor m runs from -2 to 4; at 0 the
            // first term is constant. A negative m starts higher, between 600 and 800 for -2.
            const CurveTerm terms[2] = {
                {&filter, 1, static_cast<double>(m), 200 + 200 * unit(rng) - (m < 0 ? 2 * m * 100 : 0)},
                {&filter, -1, 1, 150 + 100 * unit(rng)}};
            const LevelCurve level{30, terms};
            const double x0 = 20 * unit(rng);
            const double x1 = x0 + 60 * unit(rng);
            const Extreme worst = minimumOf(level, x0, x1);
            double scanned = HUGE_VAL;
            // The range is at most 60 wide, so scan points are no more than 0.0003 apart. That
            // spacing is what makes the 1e-2 allowance below enough; fewer steps would need a
            // looser one.
            constexpr int kSteps = 200000;
            for (int k = 0; k <= kSteps; ++k)
                scanned = std::min(scanned, level.at(x0 + (x1 - x0) * k / kSteps));
            // Adds the trial and m to failures in the rest of this pass, which would otherwise
            // show only numbers.
            SCOPED_TRACE(testing::Message() << "trial " << trial << " m " << m);
            EXPECT_GE(worst.x, x0);
            EXPECT_LE(worst.x, x1);
            // Never above what the scan found, and met where it says (a stepped filter is read inside its
            // pieces); below the scan only by what falls between its points.
            EXPECT_LE(worst.value, scanned + 1e-6);
            if (filter.shape() != Curve::Shape::Steps) {
                EXPECT_NEAR(level.at(worst.x), worst.value, 1e-9);
            }
            EXPECT_GE(worst.value, scanned - 1e-2);
            // The stretches below a limit hold exactly the scanned points below it.
            const double limit = worst.value + 8;
            const std::vector<Stretch> below = stretchesBelow(level, limit, x0, x1, (x1 - x0) * 1e-9);
            for (int k = 0; k <= 2000; ++k) {
                const double x = x0 + (x1 - x0) * k / 2000;
                const double v = level.at(x);
                // Within 1e-6 of the limit, rounding at the end of a stretch decides which side a
                // point falls on, so such points prove nothing. Stepped filters are skipped
                // entirely.
                if (std::fabs(v - limit) < 1e-6 || filter.shape() == Curve::Shape::Steps)
                    continue;
                const bool inside = std::any_of(below.begin(), below.end(),
                                                [&](const Stretch& s) { return x >= s.from && x <= s.to; });
                EXPECT_EQ(inside, v < limit) << "x " << x << " value " << v;
            }
        }
    }
}

// A smooth curve with its minimum just past the start of its only piece, between the first two samples.
class NearStart final : public Curve {
public:
    double at(double f) const override { return (f - 0.001) * (f - 0.001); }
    Shape shape() const override { return Shape::Smooth; }
    // Reporting no breakpoints leaves the search range as one piece, so the search gets no hint of
    // where the minimum lies.
    void breakpoints(double, double, std::vector<double>&) const override {}
    bool inside(double) const override { return true; }
};

TEST(WorstCase, FindsAMinimumJustAfterAPiecesStart)
{
    const NearStart curve;
    const NearStart other; // a second term, so that the search walks the pieces
    // Both terms read the curve at x itself, so the level is 1.5·(x - 0.001)². It is 1.5e-6 at x =
    // 0 and 0 at 0.001.
    const CurveTerm terms[] = {{&curve, 1, 1, 0}, {&other, 0.5, 1, 0}};
    const Extreme worst = minimumOf({0, terms}, 0, 1);
    // A search that settled for the start of the range would be off by 1.5e-6, over a million
    // times this tolerance. The value check also limits the error in x to about 8e-7.
    EXPECT_NEAR(worst.value, 0, 1e-12);
    EXPECT_NEAR(worst.x, 0.001, 1e-6);
}

TEST(WorstCase, AStretchEndingOnAnIdealEdgeReadsTheFilterThere)
{
    // The preselector passes at 2.5 exactly; the stretch above it is in its stopband.
    const Filter ideal(*parseAnalyticFilter("bandpass:ideal:f1=1:f2=2.5:floor=50"));
    const Filter flat(*parseAnalyticFilter("lowpass:ideal:fc=1000:floor=50"));
    const CurveTerm alone[] = {{&ideal, 1, 1, 0}};
    // The second term reads the flat filter at 10 - x, between 7 and 8 over these ranges and far
    // below its edge at 1000. It adds 0 dB, so both sets must give the same results while the
    // second has two terms to combine.
    const CurveTerm withAnother[] = {{&ideal, 1, 1, 0}, {&flat, 1, -1, 10}};
    // Spans give the arrays of one and two terms a common type, so that one loop can take both.
    for (const auto terms : {std::span<const CurveTerm>(alone), std::span<const CurveTerm>(withAnother)}) {
        // Only the single point 2.5 passes here and the rest of the range is at 50. A search that
        // reads just the inside of each piece would miss the 0.
        EXPECT_EQ(minimumOf({0, terms}, 2.5, 3).value, 0);
        EXPECT_EQ(minimumOf({0, terms}, 2, 2.5).value, 0);
        // Starting one double later leaves the passing edge out of the range, so the minimum jumps
        // to the floor.
        EXPECT_EQ(minimumOf({0, terms}, std::nextafter(2.5, 3.0), 3).value, 50);
    }
}

TEST(Mask, IsStrictestOnItsStepsAndRefusesBadLines)
{
    // Two corners at 200 form a step, where the higher figure, 80, applies. Between corners the
    // limit is linear in frequency, so 300 lies halfway from 80 to 40 and gives 60; beyond the
    // ends the nearest corner holds.
    const auto mask = readMask("# limit\n100 60\n200, 60\n200 80 ! step up\n400 40\n");
    ASSERT_TRUE(mask) << mask.error();
    EXPECT_DOUBLE_EQ(mask->at(50), 60);
    EXPECT_DOUBLE_EQ(mask->at(200), 80);
    EXPECT_DOUBLE_EQ(mask->at(300), 60);
    EXPECT_DOUBLE_EQ(mask->at(500), 40);
    // A byte-order mark, as other tools write, is no part of the first corner.
    const auto marked = readMask("\xEF\xBB\xBF"
                                 "100 60\n400 40\n");
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_DOUBLE_EQ(marked->at(100), 60);
    // Equal frequencies make a step, but falling ones are refused. The third text has the letter O
    // in place of a zero, so a number must be read to its end and not just as far as the 6.
    const std::pair<const char*, const char*> cases[] = {
        {"100 60\n50 60\n", "line 2: the frequencies go down"},
        {"100\n", "line 1: a mask line holds a frequency"},
        {"100 6O\n", "line 1: '6O' is not a number"},
        {"100 +-3\n", "line 1: '+-3' is not a number"},
        {"# nothing\n", "the mask has no corner"}};
    for (const auto& [text, message] : cases) {
        const auto refused = readMask(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_NE(refused.error().find(message), std::string::npos) << refused.error();
    }
}

} // namespace
} // namespace kalvo::plan
