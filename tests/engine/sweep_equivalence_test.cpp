// The engine finds in-band steps by search and computes them in closed form; the plain loop is the truth.
#include "literal_sweep.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace kalvo {
namespace {

// Runs both sweeps on one input, then compares line count, orders, point counts and point values
// in that order. The sizes are asserted first because the later loops index both results by them.
void expectSameAsLiteral(const SpurInputs& in, const char* what)
{
    std::vector<test::LiteralLine> expected;
    const SweepOutcome outcome = runSweep(in);
    if (!test::literalSweep(in, expected)) {
        // The plain loop gives up where the sweep could not end or would not fit: the engine must refuse.
        EXPECT_FALSE(outcome.ok()) << what << std::hexfloat << " fo=" << in.fo << " fsmin=" << in.fsmin
                                   << " fsmax=" << in.fsmax;
        // A refused run has no lines to compare, so agreeing on the refusal is the whole check.
        return;
    }
    ASSERT_TRUE(outcome.ok()) << what << ": refusal " << static_cast<int>(outcome.error()) << std::hexfloat
                              << " fo=" << in.fo << " fsmin=" << in.fsmin << " fsmax=" << in.fsmax
                              << " mx=" << in.mxdata;
    const ResultSet& r = *outcome.result;
    ASSERT_EQ(r.lineCount(), static_cast<int>(expected.size()))
        << what << " fo=" << in.fo << " fsmin=" << in.fsmin << " fsmax=" << in.fsmax;
    for (int k = 1; k <= r.lineCount(); ++k) {
        // Result lines are numbered from 1 and the expected vector from 0.
        const test::LiteralLine& e = expected[static_cast<std::size_t>(k - 1)];
        const SpurLine& l = r.line(k);
        ASSERT_EQ(l.m, e.m);
        ASSERT_EQ(l.n, e.n);
        ASSERT_EQ(l.pointCount, static_cast<std::int64_t>(e.fin.size()))
            << what << " line " << k << " fo=" << in.fo << " fsmin=" << in.fsmin << " fsmax=" << in.fsmax;
        for (std::size_t p = 0; p < e.fin.size(); ++p) {
            // The points of all lines share the fin and fout arrays; firstRow is where this line's
            // part begins.
            const auto row = static_cast<std::size_t>(l.firstRow) + p;
            // Comparing bit patterns catches a difference in the last bit and also tells -0.0 from
            // 0.0, which == would take as equal.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(r.fin()[row]), std::bit_cast<std::uint64_t>(e.fin[p]))
                << what << " line " << k << " point " << p;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(r.fout()[row]), std::bit_cast<std::uint64_t>(e.fout[p]))
                << what << " line " << k << " point " << p;
        }
    }
}

TEST(SweepEquivalence, NamedCasesMatchThePlainLoopBitForBit)
{
    // The cases go from ordinary bands to places where the spacing of doubles changes within the
    // sweep. Between 1000 and 1100 it doubles at 1024, from 2^-43 to 2^-42, so the same 0.1 is
    // rounded differently on either side.
    expectSameAsLiteral({44, 26, 40, 3, 3, ConversionMode::Down}, "initial");
    expectSameAsLiteral({44, 26, 40, 9, 9, ConversionMode::Down}, "max orders");
    expectSameAsLiteral({44, 26, 40, 9, 9, ConversionMode::Up}, "max orders up");
    expectSameAsLiteral({500, 501, 999, 2, 2, ConversionMode::Down}, "help example");
    expectSameAsLiteral({500, 501, 999, 9, 9, ConversionMode::Down}, "wide");
    expectSameAsLiteral({30, 26, 40, 9, 9, ConversionMode::Down}, "lo inside band");
    expectSameAsLiteral({0.3, -2, 2, 9, 9, ConversionMode::Down}, "through zero");
    expectSameAsLiteral({1, 0.0625, 0.75, 9, 9, ConversionMode::Up}, "below one half");
    expectSameAsLiteral({1024, 1000, 1100, 9, 3, ConversionMode::Down}, "across a power of two");
}

// Random inputs of every kind: negative, tiny, around powers of two, large with narrow bands.
TEST(SweepEquivalence, RandomInputsMatchThePlainLoopBitForBit)
{
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives 0 to n - 1; n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 3000; ++i) {
        double center = 0;
        double width = 0;
        switch (pick(6)) {
        case 0:
            center = (unit(rng) - 0.5) * 100;
            width = unit(rng) * 20;
            break; // around zero
        case 1:
            center = unit(rng) * 2;
            width = unit(rng) * 3;
            break; // tiny values
        case 2:
            // The centre is plus or minus a power of two from 1 to 2048, so a band of nonzero
            // width has that power inside it.
            center = std::ldexp(1.0, pick(12)) * (pick(2) ? 1 : -1);
            width = unit(rng) * 8;
            break;
        case 3:
            // Centres run from 2^20 to just under 2^50. From 2^49 up, neighbouring doubles are
            // 0.125 apart, wider than the 0.1 step, so the step really taken is set by rounding.
            center = std::ldexp(1.0, 20 + pick(30)) * (1 + unit(rng));
            width = unit(rng) * 3;
            break;
        case 4:
            // Centre and width are rounded to one decimal, like numbers a person would type.
            center = std::round(unit(rng) * 2000) / 10;
            width = std::round(unit(rng) * 300) / 10;
            break;
        default:
            center = -std::ldexp(1.0, pick(40)) * unit(rng);
            width = unit(rng) * 4;
            break;
        }
        const double fsmin = center - width / 2;
        // About one input in twenty has equal edges, a band of a single value.
        const double fsmax = pick(20) == 0 ? fsmin : center + width / 2;
        double fo = 0;
        switch (pick(3)) {
        case 0:
            // Between 0.2 and 1.2 times the centre, so fo can fall below, inside or above the
            // band.
            fo = center * (0.2 + unit(rng));
            break;
        case 1:
            fo = fsmax + unit(rng) * width;
            break;
        default:
            // Between -0.6 and 1.4 times the size of the centre, plus up to 1, which brings in
            // negative fo values too.
            fo = (unit(rng) - 0.3) * 2 * std::fabs(center) + unit(rng);
            break;
        }
        // Orders are drawn from 0 to 9, so none is refused for being above nine. Initializers in
        // braces are evaluated left to right, which keeps the draws in a fixed order for the seed.
        const SpurInputs in{fo,
                            fsmin,
                            fsmax,
                            static_cast<double>(pick(10)),
                            static_cast<double>(pick(10)),
                            pick(2) ? ConversionMode::Up : ConversionMode::Down};
        expectSameAsLiteral(in, "random");
        // A failed ASSERT leaves just the helper, so the loop has to look for it or it would go on
        // through the remaining inputs.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace kalvo
