/*
 * Checks the planning code for a fixed LO frequency, where a product (m, n) has the output m·Fin +
 * n·LO as the input Fin moves over its band. Most tests run computeSegments first and hand its
 * result to cleanOutputWindows, cleanInputRanges and coChannelCrossings, so an error in the
 * segments shows up in the later results too. Expected values are either worked by hand from one
 * small set of inputs or found by scanning the inputs in fine steps. The last tests go through
 * planFixedLo, which gives a whole plan or one refusal, and spectrumAt, which reads a finished
 * plan.
 */
#include "plan/detail/fixed_lo.h"
#include "plan/detail/segments.h"
#include "plan/fixed_lo_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kalvo::plan {
namespace {

SegmentInputs initialInputs()
{
    SegmentInputs in;
    // The fields are positional: LO 44, input band 26..40, limits of 3 on |m| and |n|, and the
    // conversion. Many hand-worked numbers below, and the literal 44 in later tests, depend on
    // these values.
    in.sweep = {44, 26, 40, 3, 3, ConversionMode::Down};
    return in;
}

// m multiplies the input and n the LO. finMin and foutMin are each the lower end of their own
// range, so for a product that falls with Fin, such as (-1, 1), finMin belongs to foutMax.
struct Expected {
    int m, n;
    double finMin, finMax, foutMin, foutMax;
};

// The segments of sound inputs (a refusal fails the test and gives none).
SegmentResult segmentsOf(const SegmentInputs& in, const LevelSettings& levels)
{
    // ASSERT_TRUE needs a function that returns void, so a refusal is only recorded here and the
    // empty result lets the caller go on without reading a missing value.
    auto r = computeSegments(in, levels);
    EXPECT_TRUE(r) << (r ? "" : r.error().text);
    return r ? std::move(*r) : SegmentResult{};
}

void expectSegments(const SegmentResult& r, const std::vector<Expected>& expected)
{
    // Leaves this helper on a mismatch, which keeps r.segments[k] below within range. It does not
    // stop the calling test. Segments are compared by position, so their order is part of what is
    // expected.
    ASSERT_EQ(r.segments.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Segment& s = r.segments[k];
        const Expected& e = expected[k];
        // The checks fail on lines shared by every caller, so the trace says which product was
        // being compared.
        SCOPED_TRACE(testing::Message() << "(" << e.m << "," << e.n << ")");
        EXPECT_EQ(s.product, (Product{e.m, e.n}));
        // Exact to the last place: the rationals are the nearest doubles of n/3 and so on.
        EXPECT_EQ(s.finMin, e.finMin);
        EXPECT_EQ(s.finMax, e.finMax);
        EXPECT_EQ(s.foutMin, e.foutMin);
        EXPECT_EQ(s.foutMax, e.foutMax);
    }
}

// Each end comes from solving m·Fin + n·LO for the edge of the band. For (2, -1), 2·26 - 44 = 8
// starts the segment at Fin 26, and 2·Fin - 44 = 18 ends it at Fin 31. For (3, -2), 3·Fin - 88 = 4
// gives 92/3 and 3·Fin - 88 = 18 gives 106/3.
TEST(Segments, HandWorkedBandCases)
{
    // The initial inputs: band 4..18, the six lines the sweep finds, with exact ends.
    expectSegments(segmentsOf(initialInputs(), {}), {{-1, 1, 26, 40, 4, 18},
                                                     {2, -1, 26, 31, 8, 18},
                                                     {-2, 2, 35, 40, 8, 18},
                                                     {3, -2, 92.0 / 3, 106.0 / 3, 4, 18},
                                                     {-3, 2, 26, 28, 4, 10},
                                                     {-3, 3, 38, 40, 12, 18}});
    // Up-conversion: band 70..84.
    SegmentInputs up = initialInputs();
    // The band becomes 26 + 44 = 70 to 40 + 44 = 84. (-2, 3) gives 132 - 2·Fin, which falls from
    // 80 at Fin 26 to 70 at Fin 31.
    up.sweep.conversion = ConversionMode::Up;
    expectSegments(segmentsOf(up, {}),
                   {{1, 1, 26, 40, 70, 84}, {-2, 3, 26, 31, 70, 80}, {3, -1, 38, 40, 70, 76}});
    // One-point segments: in the band 6..8, (-2, 1) touches only at Fin 2 and (-3, 2) only at Fin 4, which
    // the 0.1-step sweep's accumulated rounding steps over.
    SegmentInputs touch;
    touch.sweep = {10, 2, 4, 3, 3, ConversionMode::Down};
    expectSegments(segmentsOf(touch, {}), {{-1, 1, 2, 4, 6, 8}, {-2, 1, 2, 2, 6, 6}, {-3, 2, 4, 4, 8, 8}});
}

TEST(Segments, ClipsToTheGivenOutputBandAndZero)
{
    // The segment's input range in the up-conversion case above, clipped to 24..31, is 26..31.
    SegmentInputs narrow = initialInputs();
    narrow.sweep.conversion = ConversionMode::Up;
    // A given output band replaces the one that follows from the conversion. For (-2, 3), 132 -
    // 2·Fin = 76 gives Fin 28 and 132 - 2·Fin = 75.5 gives 28.25.
    narrow.outMin = 75.5;
    narrow.outMax = 76;
    expectSegments(
        segmentsOf(narrow, {}),
        {{1, 1, 31.5, 32, 75.5, 76}, {-2, 3, 28, 28.25, 75.5, 76}, {3, -1, 119.5 / 3, 40, 75.5, 76}});
    // LO inside the input band, down: the band reaches below zero and zero is the open lower end.
    SegmentInputs inside = initialInputs();
    // With the LO at 30 inside 26..40, Fin - 30 is positive above 30 and 30 - Fin below it, so the
    // two products share the input band and both reach down to 0 at Fin 30.
    inside.sweep.fo = 30;
    inside.sweep.mxdata = 1;
    inside.sweep.nxdata = 1;
    expectSegments(segmentsOf(inside, {}), {{1, -1, 30, 40, 0, 10}, {-1, 1, 26, 30, 0, 4}});
    // The lower limit is above the upper one, which is refused as an empty output band rather than
    // answered with no segments.
    inside.outMin = 20;
    inside.outMax = 10;
    EXPECT_EQ(computeSegments(inside, {}).error().kind, Refusal::Kind::EmptyOutputBand);
}

TEST(Segments, FeedthroughAndWantedMarking)
{
    SegmentInputs in;
    in.sweep = {44, 26, 40, 2, 1, ConversionMode::Down};
    in.withFeedthrough = true;
    in.outMin = 10;
    in.outMax = 90;
    const SegmentResult r = segmentsOf(in, {});
    std::vector<Product> found;
    for (const Segment& s : r.segments)
        found.push_back(s.product);
    // LO 44 and the input's 26..40 and 52..80 land in 10..90 as flat and rising segments.
    EXPECT_EQ(found, (std::vector<Product>{{1, 1}, {-1, 1}, {2, -1}, {0, 1}, {1, 0}, {2, 0}}));
    // Segment 3 is (0, 1), the LO itself. Its output does not depend on Fin, so it covers the
    // whole input band at a constant 44.
    EXPECT_EQ(r.segments[3].finMin, 26);
    EXPECT_EQ(r.segments[3].finMax, 40);
    EXPECT_EQ(r.segments[3].foutMin, 44);
    EXPECT_TRUE(r.segments[1].wanted);
    // Exactly one segment may carry the mark, or later steps could take a spur for the wanted
    // output.
    EXPECT_EQ(std::count_if(r.segments.begin(), r.segments.end(), [](const Segment& s) { return s.wanted; }),
              1);

    struct Case {
        double fo, fsmax;
        ConversionMode mode;
        Product wanted;
    };
    // For down-conversion the sign depends on where the LO lies: 44 above the input band gives LO
    // - Fin, while 30, below the upper end 40, gives Fin - LO. Up-conversion gives the sum in both
    // cases.
    for (const Case& c :
         {Case{44, 40, ConversionMode::Down, {-1, 1}}, Case{30, 40, ConversionMode::Down, {1, -1}},
          Case{44, 40, ConversionMode::Up, {1, 1}}, Case{30, 40, ConversionMode::Up, {1, 1}}})
        EXPECT_EQ(wantedProduct({c.fo, 26, c.fsmax, 1, 1, c.mode}), c.wanted);
}

TEST(Segments, RefusesWhatCannotBeComputed)
{
    SegmentInputs in = initialInputs();
    // One above the highest limit of 9. The whole refusal is compared, so its message and the
    // field it points to are fixed here as well as its kind.
    in.sweep.mxdata = 10;
    EXPECT_EQ(computeSegments(in, {}).error(),
              (Refusal{Refusal::Kind::HarmonicLimit, -1, "Mx exceded max range", FieldId::Mx}));
    in = initialInputs();
    in.sweep.fo = 1e307;
    EXPECT_EQ(computeSegments(in, {}).error().kind, Refusal::Kind::NonFinite);
    in = initialInputs();
    in.sweep.fsmin = 50; // inverted input band: nothing, like the sweep
    // An inverted input band is a valid result with no segments at this level. planFixedLo refuses
    // the same input, as its own test below shows.
    EXPECT_TRUE(computeSegments(in, {})->segments.empty());
}

LevelTable initialTable()
{
    // (3, 2) and (3, 3) negligible: the spurs left are (2, -1), (-2, 2) and nothing of |M| = 3.
    LevelTable t;
    // The row is |M| and the column |N|, so (2, -1) reads 40 and (-2, 2) reads 50. The signs of a
    // product play no part in the lookup.
    t.rows = {{99, 99, 99, 99}, {99, 0, 99, 99}, {99, 40, 50, 99}, {99, 99, 99, 99}};
    return t;
}

TEST(FixedLo, CleanWindowsInputsAndCrossingsByHand)
{
    const LevelTable table = initialTable();
    // The settings point to the table and do not hold it, so the table has to outlive them. The 99
    // is the floor: a product counts only when its suppression is below it, which leaves out the
    // entries of 99.
    const LevelSettings levels{&table, std::nullopt, 99, true};
    const SegmentInputs in = initialInputs();
    const SegmentResult r = segmentsOf(in, levels);
    // A default Bound stands for an end set by the band itself. The product bounds below name the
    // spur that closes a range on that side.
    const Bound band{};
    const Bound p21{Bound::Kind::Product, -1, 2, -1};
    const Bound p22{Bound::Kind::Product, -1, -2, 2};

    // Channels of 1 in 4..18: centres 4.5..17.5, blocked from 7.5 on by the two spurs over 8..18.
    EXPECT_EQ(cleanOutputWindows(r, 1), (std::vector<CleanRange>{{4.5, 7.5, band, p21}}));
    // The band 4..18 is 14 wide, so a channel of 15 fits nowhere: its lowest centre, 11.5, would
    // lie above its highest, 10.5.
    EXPECT_TRUE(cleanOutputWindows(r, 15).empty());
    // Inputs: (2,-1) covers 26..31 and (-2,2) 35..40.
    EXPECT_EQ(cleanInputRanges(r, in.sweep), (std::vector<CleanRange>{{31, 35, p21, p22}}));

    // (2,-1) meets the wanted 44 - Fin at 88/3, within half a channel over 87.5/3..88.5/3.
    const std::vector<Crossing> c = coChannelCrossings(r, in.sweep, levels, 1);
    // Only (2, -1) comes close enough. (-2, 2) would equal the wanted output at Fin 44, outside
    // the input band, and at Fin 40 it is still 8 against 4.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].product, (Product{2, -1}));
    EXPECT_EQ(c[0].finMin, 87.5 / 3);
    EXPECT_EQ(c[0].finMax, 88.5 / 3);
    EXPECT_EQ(c[0].finExact, 88.0 / 3);
    EXPECT_EQ(c[0].level, (ProductLevel{LevelKind::Known, 40}));
    // A floor of 45 drops (-2, 2) (50 dB) but keeps (2, -1) (40 dB); one of 40 drops both.
    const LevelSettings floor45{&table, std::nullopt, 45, true};
    EXPECT_EQ(cleanInputRanges(segmentsOf(in, floor45), in.sweep),
              (std::vector<CleanRange>{{31, 40, p21, band}}));
    // A level equal to the floor is not counted, so 40 drops the 40 dB product too. The same
    // settings go to computeSegments and to coChannelCrossings, so both judge the products alike.
    const LevelSettings floor40{&table, std::nullopt, 40, true};
    EXPECT_TRUE(coChannelCrossings(segmentsOf(in, floor40), in.sweep, floor40, 1).empty());
    EXPECT_EQ(cleanOutputWindows(segmentsOf(in, floor40), 1),
              (std::vector<CleanRange>{{4.5, 17.5, band, band}}));
}

TEST(CleanRanges, TouchingClosedIntervalsLeaveNoGap)
{
    const Bound a{Bound::Kind::Product, -1, 1, 1};
    const Bound b{Bound::Kind::Product, -1, 2, 1};
    // The intervals are given out of order on purpose. They share the point 5, which is blocked by
    // both, so no range of zero width may appear there and the first clean point is 7.
    std::vector<Blocked> touching{{5, 7, b}, {0, 5, a}};
    EXPECT_EQ(cleanRanges(0, 10, touching), (std::vector<CleanRange>{{7, 10, b, Bound{}}}));
    // The second interval lies inside the first. The range after them must start at 3 with bound
    // a, not at 2.6 with bound b, although b has the later start.
    std::vector<Blocked> inside{{2, 3, a}, {2.5, 2.6, b}};
    EXPECT_EQ(cleanRanges(0, 10, inside), (std::vector<CleanRange>{{0, 2, Bound{}, a}, {3, 10, a, Bound{}}}));
    // A range of one point with nothing blocked is still clean. The next case blocks that same
    // point and leaves nothing, and a range whose end is below its start is empty.
    std::vector<Blocked> none;
    EXPECT_EQ(cleanRanges(4, 4, none), (std::vector<CleanRange>{{4, 4, Bound{}, Bound{}}}));
    std::vector<Blocked> edge{{4, 4, a}};
    EXPECT_TRUE(cleanRanges(4, 4, edge).empty());
    EXPECT_TRUE(cleanRanges(5, 4, none).empty());
}

// Brute force: every product evaluated at a fine grid of inputs.
TEST(FixedLo, AgreesWithAFineScanOnRandomInputs)
{
    // The fixed seed makes the trials repeat from run to run, so the trial number in a failure
    // message is enough to find the case again.
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> freq(1, 100);
    std::uniform_int_distribution<int> harmonic(1, 5);
    for (int trial = 0; trial < 60; ++trial) {
        SegmentInputs in;
        // Two draws are sorted into the lower and upper end, so the input band is never inverted.
        const double a = freq(rng), b = freq(rng);
        in.sweep = {freq(rng),
                    std::min(a, b),
                    std::max(a, b),
                    static_cast<double>(harmonic(rng)),
                    static_cast<double>(harmonic(rng)),
                    trial % 2 ? ConversionMode::Up : ConversionMode::Down};
        in.withFeedthrough = trial % 3 == 0;
        // The upper limit is the lower one plus at least 1, so the given band is never empty.
        // Multiples of 4 are even, so these trials all use down-conversion.
        if (trial % 4 == 0) {
            in.outMin = freq(rng) / 2;
            in.outMax = *in.outMin + freq(rng);
        }
        const SegmentResult r = segmentsOf(in, {});
        const double fo = in.sweep.fo;
        const double lo = r.band.bandLow, hi = r.band.bandHigh;
        const double span = in.sweep.fsmax - in.sweep.fsmin;
        const double tol = 1e-9 * 100;
        constexpr int kSteps = 4000;
        // This goes over all products considered, not just those with a segment. A product without
        // one must then be outside the band at every scanned input.
        for (const Product& p : r.products) {
            const auto seg = std::find_if(r.segments.begin(), r.segments.end(),
                                          [&](const Segment& s) { return s.product == p; });
            for (int k = 0; k <= kSteps; ++k) {
                const double fin = in.sweep.fsmin + span * k / kSteps;
                const double fout = p.m * fin + p.n * fo;
                // Zero is left out even when the band starts there or below it, which matches the
                // open lower end of the segments.
                const bool inBand = fout > 0 && fout >= lo && fout <= hi;
                const bool covered =
                    seg != r.segments.end() && fin >= seg->finMin - tol && fin <= seg->finMax + tol;
                // Far from a segment end the two must agree; at an end, rounding of the scan decides.
                const bool nearEnd = seg != r.segments.end() && (std::fabs(fin - seg->finMin) < tol ||
                                                                 std::fabs(fin - seg->finMax) < tol);
                if (!nearEnd) {
                    EXPECT_EQ(inBand, covered)
                        << "trial " << trial << " (" << p.m << "," << p.n << ") fin " << fin;
                }
            }
        }
        // Windows: a centre well inside a window sees no product within half a channel; one well outside
        // does.
        const double bw = freq(rng) / 20;
        const std::vector<CleanRange> windows = cleanOutputWindows(r, bw);
        std::uniform_real_distribution<double> centre(std::max(lo, 0.0) + bw / 2, hi - bw / 2);
        constexpr int kScan = 1000;
        for (int k = 0; k < 50 && std::max(lo, 0.0) + bw / 2 < hi - bw / 2; ++k) {
            const double x = centre(rng);
            bool reached = false;
            // Looks for a counted product within half a channel of the centre x by sampling 1001
            // inputs along each segment. The search can step over a brief approach, which is why
            // the centres judged below keep a distance from the window edges.
            for (const Segment& s : r.segments)
                for (int q = 0; q <= kScan && s.counted && !reached; ++q) {
                    const double fin = s.finMin + (s.finMax - s.finMin) * q / kScan;
                    const double fout = s.product.m * fin + s.product.n * fo;
                    reached = std::fabs(fout - x) <= bw / 2;
                }
            // With harmonics up to 5 in this test, the factor 10 leaves room to spare. For an
            // input span of 20 the step is just over 0.2, and a centre closer than that to a
            // window edge is judged neither inside nor outside.
            const double step = 10 * (span / kScan) + tol; // a product moves at most 10 per unit of input
            const bool inside = std::any_of(windows.begin(), windows.end(), [&](const CleanRange& w) {
                return x > w.from + step && x < w.to - step;
            });
            const bool outside = std::none_of(windows.begin(), windows.end(), [&](const CleanRange& w) {
                return x > w.from - step && x < w.to + step;
            });
            if (inside) {
                EXPECT_FALSE(reached) << "trial " << trial << " centre " << x;
            }
            if (outside) {
                EXPECT_TRUE(reached) << "trial " << trial << " centre " << x;
            }
        }
        // Clean inputs: the wanted output in the band and no counted product; crossings: a counted product
        // within half a channel of the wanted output, both in the band.
        const std::vector<CleanRange> clean = cleanInputRanges(r, in.sweep);
        const std::vector<Crossing> crossings = coChannelCrossings(r, in.sweep, {}, bw);
        auto inBand = [&](double f) { return f > 0 && f >= lo && f <= hi; };
        const double margin = 10 * tol;
        for (int k = 0; k <= kSteps; ++k) {
            const double fin = in.sweep.fsmin + span * k / kSteps;
            const double wanted = r.wanted.m * fin + r.wanted.n * fo;
            bool spur = false;
            // The wanted segment must not be marked as counted, or no input could ever be clean.
            // The output is worked out from the product again, so the check does not lean on the
            // segment's own ends.
            for (const Segment& s : r.segments)
                spur = spur || (s.counted && inBand(s.product.m * fin + s.product.n * fo));
            const bool scanClean = inBand(wanted) && !spur;
            const bool listed = std::any_of(clean.begin(), clean.end(), [&](const CleanRange& c) {
                return fin > c.from + margin && fin < c.to - margin;
            });
            // At the end of a clean range or of a segment, rounding could tip the scan either way,
            // so inputs within the margin of one are not judged.
            const bool nearEdge =
                std::any_of(clean.begin(), clean.end(),
                            [&](const CleanRange& c) {
                                return std::fabs(fin - c.from) <= margin || std::fabs(fin - c.to) <= margin;
                            }) ||
                std::any_of(r.segments.begin(), r.segments.end(), [&](const Segment& s) {
                    return std::fabs(fin - s.finMin) <= margin || std::fabs(fin - s.finMax) <= margin;
                });
            if (!nearEdge) {
                EXPECT_EQ(scanClean, listed) << "trial " << trial << " clean input " << fin;
            }
            for (const Product& p : r.products) {
                if (p == r.wanted)
                    continue;
                const double fout = p.m * fin + p.n * fo;
                const double gap = std::fabs(fout - wanted);
                // The band test applies to the wanted output. The other product only has to be
                // above zero and within half a channel of it.
                const bool close = inBand(wanted) && fout > 0 && gap <= bw / 2;
                const auto listedAt =
                    std::find_if(crossings.begin(), crossings.end(), [&](const Crossing& c) {
                        return c.product == p && fin >= c.finMin - margin && fin <= c.finMax + margin;
                    });
                // Decided only away from the channel's edge, zero and the band's ends.
                const double slack = 20 * margin * (std::fabs(fin) + std::fabs(fo) + 1);
                if (std::fabs(gap - bw / 2) > slack && fout > slack && std::fabs(wanted - lo) > slack &&
                    std::fabs(wanted - hi) > slack && wanted > slack) {
                    EXPECT_EQ(close, listedAt != crossings.end())
                        << "trial " << trial << " crossing (" << p.m << "," << p.n << ") fin " << fin;
                }
            }
        }
    }
}

// With an IF filter: each segment's worst level and its counted stretches against a scan of
// S + A(Fout) - A(Fwanted) along the inputs, for a measured and an analytic filter.
TEST(FilteredSegments, WorstLevelAndCountedInputsAgreeWithAFineScan)
{
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> db(0, 50);
    FilterData data;
    for (int i = 0; i <= 60; ++i) {
        // The points run from 2 to 32 in steps of 0.5 with unrelated random values, so the level
        // along one segment can rise and fall many times and cross the floor more than once.
        data.f.push_back(2 + i * 0.5);
        data.db.push_back(db(rng));
    }
    const Filter measured(data, "if.s2p");
    const Filter smooth(*parseAnalyticFilter("bandpass:chebyshev:order=4:f1=8:f2=16:ripple=0.5"));
    LevelTable table;
    table.rows = {{60, 50, 55, 70}, {40, 0, 30, 45}, {35, 25, 38, 50}, {45, 30, 20, 42}};
    const LevelSettings levels{&table, std::nullopt, 40, true};
    for (const Filter* filter : {&measured, &smooth}) {
        SegmentInputs in = initialInputs();
        in.withFeedthrough = true;
        in.outFilter = filter;
        for (bool bandFromFilter : {false, true}) {
            // With no limits given, the band has to come from the filter. With 0..30 given, the
            // filter only changes the levels.
            in.outMin = bandFromFilter ? std::nullopt : std::optional(0.0);
            in.outMax = bandFromFilter ? std::nullopt : std::optional(30.0);
            const SegmentResult r = segmentsOf(in, levels);
            EXPECT_EQ(r.bandFromFilter, bandFromFilter);
            const Product w = r.wanted;
            for (const Segment& s : r.segments) {
                if (s.wanted || s.level.kind != LevelKind::Known)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << "(" << s.product.m << "," << s.product.n << ") band from filter "
                             << bandFromFilter << (filter == &smooth ? " smooth" : " measured"));
                const double base = *table.at(std::abs(s.product.m), std::abs(s.product.n));
                // The filter weakens the spur and the wanted output by different amounts, and only
                // the difference matters. A base of 50 with 30 at the spur and 10 at the wanted
                // output gives 70. The 44.0 must stay equal to the LO in initialInputs.
                auto level = [&](double fin) {
                    return base + filter->at(s.product.m * fin + s.product.n * 44.0) -
                           filter->at(w.m * fin + w.n * 44.0);
                };
                double scanned = HUGE_VAL;
                constexpr int kSteps = 20000;
                for (int k = 0; k <= kSteps; ++k) {
                    const double fin = s.finMin + (s.finMax - s.finMin) * k / kSteps;
                    const double v = level(fin);
                    scanned = std::min(scanned, v);
                    const bool counted =
                        std::any_of(s.countedInputs.begin(), s.countedInputs.end(),
                                    [&](const Stretch& c) { return fin >= c.from && fin <= c.to; });
                    // Right at the floor of 40, rounding may put a sample on either side, so only
                    // levels clearly above or below it are compared.
                    if (std::fabs(v - 40) > 1e-6) {
                        EXPECT_EQ(counted, v < 40) << "fin " << fin << " level " << v;
                    }
                }
                ASSERT_TRUE(s.worstFin);
                // The reported worst level has to be reached at the input reported with it. The
                // next check goes one way only, because the scan may miss a narrow dip that the
                // exact result finds, but the result may not be weaker than what the scan saw.
                EXPECT_NEAR(level(*s.worstFin), s.level.suppression, 1e-9);
                EXPECT_LE(s.level.suppression, scanned + 1e-6);
                EXPECT_EQ(s.counted, s.level.suppression < 40);
            }
        }
    }
}

TEST(FilteredSegments, WindowsAndCleanInputsUseOnlyTheCountedStretches)
{
    // A filter that passes 10..20 only; the wanted 44 - Fin leaves it above Fin = 34. Unknown levels are
    // taken as strong as the wanted under the filter.
    const Filter ideal(*parseAnalyticFilter("bandpass:ideal:f1=10:f2=20:floor=60"));
    LevelTable table = initialTable();
    const LevelSettings levels{&table, std::nullopt, 55, true};
    SegmentInputs in = initialInputs();
    // The band is fixed at 0..30 for both runs. Without it the filtered run would take its band
    // from the filter, and the widths could not be compared.
    in.outMin = 0;
    in.outMax = 30;
    // Must be computed before outFilter is set, since both runs use the same inputs object.
    const SegmentResult plain = segmentsOf(in, levels);
    in.outFilter = &ideal;
    const SegmentResult filtered = segmentsOf(in, levels);
    auto totalWidth = [](const std::vector<CleanRange>& ranges) {
        double width = 0;
        for (const CleanRange& r : ranges)
            width += r.to - r.from;
        return width;
    };
    const std::vector<CleanRange> windows = cleanOutputWindows(filtered, 1);
    const std::vector<CleanRange> inputs = cleanInputRanges(filtered, in.sweep);
    EXPECT_GT(totalWidth(windows), totalWidth(cleanOutputWindows(plain, 1)));
    EXPECT_GT(totalWidth(inputs), totalWidth(cleanInputRanges(plain, in.sweep)));
    // Without this flag the loops would pass with nothing checked if no segment had a counted
    // stretch.
    bool anyStretch = false;
    for (const Segment& s : filtered.segments)
        for (const Stretch& c : s.countedInputs) {
            anyStretch = true;
            // A product is linear in Fin, so the outputs at the two ends bound the whole stretch.
            // They swap places when the product falls with Fin, hence the min and max below, and
            // the 0.5 there is half of the channel of 1.
            const double a = s.foutAt(c.from, 44), b = s.foutAt(c.to, 44);
            for (const CleanRange& r : windows)
                EXPECT_TRUE(r.to + 0.5 <= std::min(a, b) || r.from - 0.5 >= std::max(a, b));
            for (const CleanRange& r : inputs)
                EXPECT_TRUE(r.to <= c.from || r.from >= c.to);
        }
    EXPECT_TRUE(anyStretch);
}

TEST(FixedLo, CleanInputsNeedTheWantedOutputInTheBand)
{
    // LO 35 inside the input band 26..40, DOWN: the wanted Fin - LO is in the band 0..5 only above 35.
    SegmentInputs in;
    in.sweep = {35, 26, 40, 1, 1, ConversionMode::Down};
    // Nothing counts as a spur, so only the wanted output decides.
    const LevelSettings none{nullptr, std::nullopt, 99, false};
    const SegmentResult r = segmentsOf(in, none);
    // Marks an end where the wanted output leaves the band instead of one closed by a spur. Here
    // Fin - 35 reaches 0 at Fin 35, while the upper end, 40, is simply the end of the input band.
    const Bound noWanted{Bound::Kind::NoWanted, -1, 0, 0};
    EXPECT_EQ(cleanInputRanges(r, in.sweep), (std::vector<CleanRange>{{35, 40, noWanted, Bound{}}}));
    // With every product counted, LO - Fin over 30..35 closes it from below as well.
    const SegmentResult all = segmentsOf(in, {});
    // The range is the same as before, but a product now ends at 35 too, and it is named as the
    // reason in place of the missing wanted output.
    EXPECT_EQ(cleanInputRanges(all, in.sweep),
              (std::vector<CleanRange>{{35, 40, {Bound::Kind::Product, -1, -1, 1}, Bound{}}}));
}

TEST(FixedLoPlan, IsOneValueOrOneRefusal)
{
    auto table = std::make_shared<LevelTable>(initialTable());
    FixedLoRequest request{initialInputs().sweep, {table, std::nullopt, 99, true}, {}, {}, false, 1, nullptr};
    const FixedLoOutcome plan = planFixedLo(request);
    ASSERT_TRUE(plan.has_value());
    // The inputs, table, floor and channel are those of the hand-worked case above, which has one
    // window, one clean input range and one crossing.
    EXPECT_EQ((*plan)->windows.size(), 1u);
    EXPECT_EQ((*plan)->cleanInputs.size(), 1u);
    EXPECT_EQ((*plan)->crossings.size(), 1u);
    EXPECT_EQ((*plan)->levels.table, table.get()); // the plan keeps its table alive

    // Each case copies the working request and changes one part of it, so the refusal can be
    // traced to that part.
    struct Case {
        const char* what;
        FixedLoRequest request;
        Refusal::Kind kind;
        const char* text;
    };
    FixedLoRequest inverted = request;
    std::swap(inverted.inputs.fsmin, inverted.inputs.fsmax);
    FixedLoRequest noReference = request;
    noReference.levels.table = std::make_shared<LevelTable>(LevelTable{{{99, 26}}, {}, {}, {}, {}});
    // A drive of 0 is still a drive that was given, unlike an empty one, so it needs the reference
    // that this table lacks.
    noReference.levels.drive = 0;
    FixedLoRequest overflow = request;
    // A new table, because copies of a request share the one they point to and adding a row there
    // would change the other cases. Setting pinRef keeps this case from being refused for a
    // missing reference first.
    auto referenced = std::make_shared<LevelTable>(initialTable());
    referenced->pinRef = -10;
    referenced->rows.push_back({99, 99, 99, 50});
    overflow.levels.table = referenced;
    overflow.levels.drive = 1.7e308;
    FixedLoRequest negative = request;
    negative.bandwidth = -1;
    FixedLoRequest harmonics = request;
    harmonics.inputs.nxdata = 10;
    const Case cases[] = {
        {"an inverted input band", inverted, Refusal::Kind::InvertedInputBand, "the input band is inverted"},
        {"a drive without Pin_ref", noReference, Refusal::Kind::DriveWithoutReference, "a drive needs"},
        {"a drive that overflows", overflow, Refusal::Kind::UnscalableDrive, "the drive 1.7e+308 dBm"},
        {"a negative channel", negative, Refusal::Kind::NegativeBandwidth, "the channel bandwidth cannot"},
        {"Nx above 9", harmonics, Refusal::Kind::HarmonicLimit, "Nx exceded max range"},
    };
    for (const Case& c : cases) {
        const FixedLoOutcome refused = planFixedLo(c.request);
        ASSERT_FALSE(refused.has_value()) << c.what;
        EXPECT_EQ(refused.error().kind, c.kind) << c.what;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // message begins with the expected text and leaves the rest open.
        EXPECT_EQ(refused.error().text.rfind(c.text, 0), 0u) << c.what << ": " << refused.error().text;
    }
}

TEST(FixedLoPlan, TheSpectrumAtAnInputPutsTheWantedFirstAndCountedByStrength)
{
    auto table = std::make_shared<LevelTable>(initialTable());
    const FixedLoOutcome plan =
        planFixedLo({initialInputs().sweep, {table, std::nullopt, 99, true}, {}, {}, false, 1, nullptr});
    ASSERT_TRUE(plan.has_value());
    const std::vector<SpectrumLine> lines = spectrumAt(**plan, 30);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].wanted);
    EXPECT_EQ(lines[0].fout, 14); // 44 - 30
    // Lower than any level in the table, so the first counted line passes. From then on the
    // suppression may not fall, which means the strongest spurs come first.
    double last = -1e300;
    for (const SpectrumLine& l : lines) {
        EXPECT_GT(l.fout, 0);
        if (l.counted && l.level.kind == LevelKind::Known) {
            EXPECT_GE(l.level.suppression, last);
            last = l.level.suppression;
        }
        EXPECT_EQ(l.fout, l.product.m * 30 + l.product.n * 44.0);
    }
}

} // namespace
} // namespace kalvo::plan
