/*
 * Runs the whole sweep on small inputs and checks the recorded lines, their points and the reasons
 * for refusing a run. Most tests start from field texts, which readInputs turns into numbers for
 * runSweep, and hand the result set to expectLines. Others build SpurInputs directly to reach
 * values, point limits or an allocator that the text route does not offer. A refused run is
 * expected to carry an error and a null result.
 */
#include "engine/input_snapshot.h"
#include "engine/spur_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kalvo {
namespace {

struct LineExpectation {
    int m;
    int n;
    std::int64_t points;
};

// Uses EXPECT_TRUE because a function that returns a value cannot hold an ASSERT, which returns
// nothing.
std::shared_ptr<const ResultSet> run(const FieldTexts& fields, ConversionMode mode = ConversionMode::Down)
{
    SweepOutcome outcome = runSweep(readInputs(fields, mode));
    EXPECT_TRUE(outcome.ok()) << static_cast<int>(outcome.error());
    return outcome.result;
}

void expectLines(const ResultSet& r, const std::vector<LineExpectation>& expected)
{
    ASSERT_EQ(r.lineCount(), static_cast<int>(expected.size()));
    std::int64_t total = 0;
    for (int k = 1; k <= r.lineCount(); ++k) {
        const LineExpectation& e = expected[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(r.line(k).m, e.m) << "line " << k;
        EXPECT_EQ(r.line(k).n, e.n) << "line " << k;
        EXPECT_EQ(r.linePointCount(k), e.points) << "line " << k;
        // Lines must lie one after another in the point arrays, so a line starts at the sum of the
        // counts before it.
        EXPECT_EQ(r.line(k).firstRow, total) << "line " << k;
        total += e.points;
    }
    EXPECT_EQ(r.nextPointNumber(), total + 1);
}

TEST(SpurSweep, InitialInputsGiveSixLinesAnd601Points)
{
    auto r = run({"44", "26", "40", "3", "3"});
    // Line (2, -1) runs from 2 * 26 - 44 = 8 up to the band's top, 18. Its 100 points over that
    // stretch of 10 show that the 0.1 step is taken on 2 * Fin, not on Fin. The counts add up to
    // 601, so the next point number is 602.
    expectLines(*r, {{-1, 1, 140}, {2, -1, 100}, {-2, 2, 100}, {3, -2, 140}, {-3, 2, 61}, {-3, 3, 60}});
    EXPECT_EQ(r->nextPointNumber(), 602);
    EXPECT_EQ(r->maxLinePoints(), 140);
    EXPECT_EQ(r->point(0), (SpurPoint{26, 18, -1, 1}));
    EXPECT_EQ(r->lineOfRow(139), 1);
    EXPECT_EQ(r->lineOfRow(140), 2);
    EXPECT_EQ(r->lineOfRow(239), 2);
    // Numbers without a minus sign are padded with a blank, so the labels line up in a list.
    const std::vector<std::string> labels = {"(-1, 1)", "( 2,-1)", "(-2, 2)",
                                             "( 3,-2)", "(-3, 2)", "(-3, 3)"};
    for (int k = 1; k <= r->lineCount(); ++k)
        EXPECT_EQ(formatLineLabel(r->line(k).m, r->line(k).n), labels[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_FALSE(r->hasSinglePointSpur());
}

TEST(SpurSweep, AccumulatedStepNeverReachesFortyAfter140Additions)
{
    // 26 plus 140 additions of 0.1 is 40.0000000000002: computing start + k * 0.1 would wrongly add Fin 40.
    auto r = run({"44", "26", "40", "3", "3"});
    EXPECT_EQ(r->linePointCount(1), 140);
    EXPECT_LT(r->fin()[139], 40);
    EXPECT_GT(r->fin()[139], 39.89);
    EXPECT_GT(r->fout()[139], 4);
}

TEST(SpurSweep, UpConversionOfTheInitialBand)
{
    auto r = run({"44", "26", "40", "3", "3"}, ConversionMode::Up);
    // The wanted band is 44 + 26 = 70 to 44 + 40 = 84. Line (-2, 3) starts at 132 - 52 = 80 and
    // leaves the band below 70, after 100 steps of 0.1.
    expectLines(*r, {{1, 1, 140}, {-2, 3, 100}, {3, -1, 60}});
}

TEST(SpurSweep, SinglePointSpurIsTheLastRowOfItsLine)
{
    auto r = run({"10", "2", "4", "3", "3"});
    // The band is 10 - 4 = 6 to 10 - 2 = 8. Line (-2, 1) gives 10 - 2 * 2 = 6 at its first step,
    // right on the lower edge, and falls below it at the next.
    expectLines(*r, {{-1, 1, 20}, {-2, 1, 1}});
    EXPECT_TRUE(r->hasSinglePointSpur());
    EXPECT_EQ(r->singlePointRows(), std::vector<std::int64_t>{20});
    EXPECT_EQ(r->point(20), (SpurPoint{2, 6, -2, 1}));
    EXPECT_EQ(formatLineLabel(r->line(2).m, r->line(2).n), "(-2, 1)");
}

TEST(ResultSet, SinglePointRowsCountEveryLineBeforeThem)
{
    // Counts 3, 1, 5, 1: the single points are rows 3 and 9, not 1 and 2.
    ResultSetBuilder builder;
    // The lines take rows 0 to 2, 3, 4 to 8 and 9. No point values are written, since the checks
    // need just the counts.
    for (std::int64_t count : {3, 1, 5, 1})
        builder.addLine(1, 1, count);
    builder.allocate();
    const auto r = builder.finish();
    EXPECT_EQ(r->singlePointRows(), (std::vector<std::int64_t>{3, 9}));
    EXPECT_EQ(r->lineOfRow(9), 4);
    EXPECT_EQ(r->maxLinePoints(), 5);
}

TEST(SpurSweep, ProductsAtOrBelowZeroAreNotRecordedWhenTheLoIsInsideTheBand)
{
    auto r = run({"30", "26", "40", "3", "3"});
    const auto lines = r->lines();
    auto it =
        std::find_if(lines.begin(), lines.end(), [](const SpurLine& l) { return l.m == 1 && l.n == -1; });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(it->pointCount, 100);
    const double firstFout = r->fout()[static_cast<std::size_t>(it->firstRow)];
    EXPECT_GT(firstFout, 0);
    // Forty additions of 0.1 to 26 end slightly above 30, so the first recorded product is a tiny
    // positive remainder and not 0.
    EXPECT_LT(firstFout, 1e-9);
    for (double f : r->fout())
        EXPECT_GT(f, 0);
}

TEST(SpurSweep, AnLoAtTheTopOfTheBandConvertsDownAsLoMinusFin)
{
    // LO 40, input 26..40: the wanted band is 0..14 (LO - Fin), as for LO 40.0001, not [-14, 0].
    const OutputBand band = computeOutputBand({40, 26, 40, 1, 1, ConversionMode::Down});
    EXPECT_EQ(band.bandLow, 0);
    EXPECT_EQ(band.bandHigh, 14);
    auto r = run({"40", "26", "40", "1", "1"});
    expectLines(*r, {{-1, 1, 140}});
    auto nudged = run({"40.0001", "26", "40", "1", "1"});
    expectLines(*nudged, {{-1, 1, 140}});
    // UP keeps its band bit for bit.
    const OutputBand up = computeOutputBand({40, 26, 40, 1, 1, ConversionMode::Up});
    EXPECT_EQ(up.bandLow, 66);
    EXPECT_EQ(up.bandHigh, 80);
}

TEST(SpurSweep, EqualBandEdgesGiveOnePoint)
{
    auto r = run({"44", "30", "30", "3", "3"});
    // With both edges at 30 the band is the single value 44 - 30 = 14, and the sweep has one step.
    expectLines(*r, {{-1, 1, 1}});
}

TEST(SpurSweep, ProductsOnTheBandEdgesAreRecorded)
{
    // Band 4 to 18 with fsmax 40 < fo: line (-1, 1) gives exactly 18 and (1, ...) never 0.
    auto r = run({"44", "26", "40", "1", "1"});
    ASSERT_EQ(r->lineCount(), 1);
    // The first step gives 44 - 26 = 18, exactly the upper edge, so the comparison with the band
    // has to include its ends.
    EXPECT_EQ(r->fout()[0], 18);
}

// highestM is not looked at when rejected is true.
struct HarmonicCase {
    const char* mx;
    bool rejected;
    int highestM; // when it runs
};

class HarmonicLimit : public ::testing::TestWithParam<HarmonicCase> {};

TEST_P(HarmonicLimit, RejectsOnlyValuesAboveNine)
{
    const HarmonicCase& c = GetParam();
    // Nx 3: Mx 3 adds ( 3,-2), (-3, 2) and (-3, 3), which Mx 2.5 must not.
    const SpurInputs in = readInputs({"44", "26", "40", c.mx, "3"}, ConversionMode::Down);
    // The separate check and the sweep must agree, as both are asked about the same inputs.
    const HarmonicLimitCheck check = checkHarmonicLimits(in);
    EXPECT_EQ(check.mxExceeded, c.rejected);
    EXPECT_FALSE(check.nxExceeded);
    const SweepOutcome outcome = runSweep(in);
    if (c.rejected) {
        EXPECT_EQ(outcome.error(), SweepError::HarmonicLimit);
        EXPECT_TRUE(outcome.refusal.harmonics.mxExceeded);
        EXPECT_FALSE(outcome.refusal.harmonics.nxExceeded);
        EXPECT_EQ(outcome.result, nullptr);
        return;
    }
    ASSERT_TRUE(outcome.ok());
    int highest = 0;
    for (const SpurLine& l : outcome.result->lines())
        highest = std::max(highest, std::abs(l.m));
    // With Nx 3 the smallest product for M = 6 that is above zero is 6 * 26 - 3 * 44 = 24, beyond
    // the band's top of 18. M = 5 still fits: 5 * 28 - 132 = 8.
    EXPECT_EQ(highest, std::min(c.highestM, 5)); // no product above M = 5 reaches this band
}

INSTANTIATE_TEST_SUITE_P(Mx, HarmonicLimit,
                         ::testing::Values(HarmonicCase{"9", false, 9}, HarmonicCase{"9.0", false, 9},
                                           HarmonicCase{"9.01", true, 0}, HarmonicCase{"9.5", true, 0},
                                           HarmonicCase{"10", true, 0}, HarmonicCase{"1e1", true, 0},
                                           HarmonicCase{"1e400", true, 0}, HarmonicCase{"2.5", false, 2},
                                           HarmonicCase{"3", false, 3}, HarmonicCase{"0", false, 0},
                                           HarmonicCase{"-3", false, 0}, HarmonicCase{"", false, 0},
                                           HarmonicCase{"abc", false, 0}));

TEST(HarmonicLimit, BothLimitsAreReportedTogether)
{
    const SpurInputs in = readInputs({"44", "26", "40", "12", "15"}, ConversionMode::Down);
    const HarmonicLimitCheck check = checkHarmonicLimits(in);
    EXPECT_TRUE(check.mxExceeded);
    EXPECT_TRUE(check.nxExceeded);
    const SweepRefusal both = runSweep(in).refusal;
    EXPECT_EQ(both.kind, SweepError::HarmonicLimit);
    EXPECT_TRUE(both.harmonics.mxExceeded && both.harmonics.nxExceeded);
    // With Mx back within the limit, just the Nx flag may remain set.
    const SweepRefusal nx = runSweep(readInputs({"44", "26", "40", "3", "15"}, ConversionMode::Down)).refusal;
    EXPECT_TRUE(!nx.harmonics.mxExceeded && nx.harmonics.nxExceeded);
}

TEST(SpurSweep, EmptyResultsHaveNoLinesAndNoPoints)
{
    // An inverted band, a zero order and an unreadable order are not errors: the run succeeds with
    // an empty result, whose next point number is 1.
    for (const FieldTexts& f :
         {FieldTexts{"44", "40", "26", "3", "3"}, FieldTexts{"44", "26", "40", "0", "3"},
          FieldTexts{"44", "26", "40", "3", "abc"}}) {
        auto r = run(f);
        EXPECT_EQ(r->lineCount(), 0);
        EXPECT_EQ(r->nextPointNumber(), 1);
        EXPECT_EQ(r->maxLinePoints(), 0);
        EXPECT_TRUE(r->fin().empty());
        EXPECT_TRUE(r->lines().empty());
    }
}

TEST(SpurSweep, RefusesRunsThatCannotEnd)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        SpurInputs in;
        SweepError error;
        NonFiniteValue nonFinite = NonFiniteValue::Input;
        double reached = 0; // where the sweep stalls
    };
    // In the third case the upper band edge would be 1e308 + 1e308, above the largest double,
    // although the inputs are finite. In the last, doubles near 1.2e15 are 0.25 apart, so 0.1 is
    // under half the spacing and is lost.
    const Case cases[] = {
        {{inf, 26, 40, 3, 3}, SweepError::NonFiniteInput},
        {{44, -inf, 40, 3, 3}, SweepError::NonFiniteInput},
        {{1e308, -1e308, 1e308, 3, 3, ConversionMode::Up},
         SweepError::NonFiniteInput,
         NonFiniteValue::OutputBand},                                           // band edge overflows
        {{44, 1e16, 1e16 + 4, 1, 1}, SweepError::DoesNotAdvance, {}, 1e16 + 4}, // x + 0.1 == x
        {{44, -1.2e15, -1.2e15 + 1, 1, 1}, SweepError::DoesNotAdvance, {}, 1.2e15},
    };
    for (const Case& c : cases) {
        const SweepOutcome o = runSweep(c.in);
        EXPECT_EQ(o.error(), c.error) << c.in.fo << ' ' << c.in.fsmin;
        // Which details of the refusal are worth reading depends on the error: the kind of value
        // for non-finite input, the harmonic and value reached for a stall.
        if (c.error == SweepError::NonFiniteInput)
            EXPECT_EQ(o.refusal.nonFinite, c.nonFinite);
        else
            EXPECT_TRUE(o.refusal.harmonic == 1 && o.refusal.valueReached == c.reached);
        EXPECT_EQ(o.result, nullptr);
    }
}

TEST(SpurSweep, RefusesTooManyPointsBeforeAllocating)
{
    const SpurInputs in{500, 501, 999, 9, 9, ConversionMode::Down};
    const SweepOutcome small = runSweep(in, 1000);
    EXPECT_EQ(small.error(), SweepError::TooManyPoints);
    // The refusal reports the 1000 passed as the limit, not the 223306 points a full run has.
    EXPECT_EQ(small.refusal.points, 1000);
    const SweepOutcome full = runSweep(in);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.result->pointCount(), 223306);
    EXPECT_EQ(full.result->lineCount(), 45);
}

TEST(SpurSweep, HugeBandsAreMeasuredWithoutVisitingEveryStep)
{
    // 1e12 steps per harmonic: a plain loop would run for hours before finding out it is too big.
    const SweepOutcome o = runSweep({5e10, 0, 1e11, 1, 1, ConversionMode::Down});
    EXPECT_EQ(o.error(), SweepError::TooManyPoints);
}

// Fails like an allocator with no memory left, whatever size is asked for, so the test needs no
// real shortage.
PointArray failingAllocator(std::size_t)
{
    throw std::bad_alloc();
}

TEST(SpurSweep, OutOfMemoryIsARefusalNotACrash)
{
    const SweepOutcome o =
        runSweep({44, 26, 40, 3, 3, ConversionMode::Down}, kMaxPointsPerRun, failingAllocator);
    EXPECT_EQ(o.error(), SweepError::OutOfMemory);
    EXPECT_EQ(o.result, nullptr);
    // The points are counted before memory is requested, so the refusal can still name the full
    // 601.
    EXPECT_EQ(o.refusal.points, 601);
}

TEST(SpurSweep, InvertedBandYieldsNoPoints)
{
    auto r = run({"10", "40", "26", "9", "9"});
    EXPECT_EQ(r->lineCount(), 0);
}

} // namespace
} // namespace kalvo
