/*
 * Checks the closed-form step sequence against a loop that keeps adding 0.1. expectSameSteps
 * builds a sequence, compares its size and the bits of its steps with the loop, then walks its
 * runs to see that they join without gaps. Fixed and random ranges go through that helper.
 * Stalling and very long ranges are tested apart, since a plain loop could not finish them in
 * useful time.
 */
#include "engine/sweep_sequence.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace kalvo {
namespace {

// Every step of the closed-form runs equals the step the plain repeated addition reaches.
void expectSameSteps(double start, double end)
{
    SweepSequence seq;
    ASSERT_EQ(SweepSequence::build(start, end, seq), SweepSequence::Status::Ok) << start << ' ' << end;
    std::vector<double> literal;
    // Rounding errors must pile up here as they do in repeated addition, so start + k * 0.1 would
    // not serve. The end is included, and a start above the end gives no steps.
    for (double x = start; x <= end; x = x + 0.1)
        literal.push_back(x);
    ASSERT_EQ(seq.size(), static_cast<std::int64_t>(literal.size())) << std::hexfloat << start << ' ' << end;
    for (std::size_t k = 0; k < literal.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(seq.at(static_cast<std::int64_t>(k))),
                  std::bit_cast<std::uint64_t>(literal[k]))
            << std::hexfloat << "start " << start << " step " << k;
    // The runs cover the same steps in order, without gaps.
    std::int64_t next = 0;
    seq.forEachRun(0, seq.size() - 1, [&](std::int64_t first, double x0, double step, std::int64_t count) {
        ASSERT_EQ(first, next);
        // Within a run the step is constant, so the last value follows from x0 by one
        // multiplication. A failed ASSERT leaves the lambda before next moves on, and the final
        // check then fails as well.
        ASSERT_EQ(x0 + static_cast<double>(count - 1) * step,
                  literal[static_cast<std::size_t>(first + count - 1)]);
        next += count;
    });
    EXPECT_EQ(next, seq.size());
}

TEST(SweepSequence, MatchesRepeatedAdditionAcrossZeroAndPowersOfTwo)
{
    // {2, 2} has one step and {40, 26} none. The last range crosses 2^49 = 562949953421312, where
    // the spacing of doubles goes from 0.0625 to 0.125.
    const double cases[][2] = {
        {26, 40},
        {-3, 3},
        {0.24, 0.76},
        {-0.51, 0.49},
        {255.95, 256.05 + 30},
        {-1024.3, -1000},
        {1e-300, 2},
        {2, 2},
        {40, 26},
        {1e12, 1e12 + 30},
        {-(1LL << 40) - 5.0, -(1LL << 40) + 5.0},
        {0.125, 1.125},
        {562949953421311.5, 562949953421320},
    };
    for (const auto& c : cases)
        expectSameSteps(c[0], c[1]);
}

TEST(SweepSequence, RandomStartsMatchRepeatedAddition)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 400; ++i) {
        const double start = std::ldexp(unit(rng), static_cast<int>(rng() % 48) - 4);
        expectSameSteps(start, start + std::fabs(unit(rng)) * 300);
        if (HasFatalFailure())
            return;
    }
}

TEST(SweepSequence, StallsWhereAddingTheStepChangesNothing)
{
    SweepSequence seq;
    // Doubles near 1e16 are 2 apart, so adding 0.1 rounds back to the same value.
    EXPECT_EQ(SweepSequence::build(1e16, 1e16 + 10, seq), SweepSequence::Status::DoesNotAdvance);
    // At -2^50 the first step lands in the finer binade below and the sweep goes on.
    const double edge = -std::ldexp(1.0, 50);
    EXPECT_EQ(SweepSequence::build(edge, edge + 1, seq), SweepSequence::Status::Ok);
    // Eight steps of 0.125 cover the distance of 1, and the start makes nine.
    EXPECT_EQ(seq.size(), 9); // 0.125 per step
}

TEST(SweepSequence, HugeRangesAreCountedWithoutWalkingThem)
{
    SweepSequence seq;
    ASSERT_EQ(SweepSequence::build(-1e13, 1e13, seq), SweepSequence::Status::Ok);
    // The range holds about 2e14 steps. The bound is loose because near 1e13 the step is rounded
    // to a multiple of 2^-9, so the count is not exactly 2e13 / 0.1.
    EXPECT_GT(seq.size(), 100'000'000'000'000LL);
    EXPECT_LE(seq.at(seq.size() - 1), 1e13);
    // One more step must pass the end, which together with the check above proves that the count
    // stops at the right place.
    EXPECT_GT(seq.at(seq.size() - 1) + 0.1, 1e13);
}

} // namespace
} // namespace kalvo
