#include "plan/detail/if_zones.h"
#include "plan/if_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kalvo::plan {
namespace {

Bound product(int band, int m, int n)
{
    return {Bound::Kind::Product, band, m, n};
}

Bound image(int band)
{
    return {Bound::Kind::Image, band, 1, -1};
}

TEST(IfSearch, HandWorkedZones)
{
    // Band 10..20, channels 2 wide, first-order products only, IF searched over 1..30.
    IfSearchInputs in;
    in.order = 1;
    in.ifMin = 1;
    in.ifMax = 30;
    in.bands = {{10, 20, 2, Side::High, nullptr}};
    // High side: the input itself, 10..20, reaches the IF channel for IFs 9..21, and the image f + 2x lies
    // in the band up to IF (10 + 1) / 2.
    IfSearchResult r = searchIf(in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.zones, (std::vector<CleanRange>{{5.5, 9, image(0), product(0, 1, 0)},
                                                {21, 30, product(0, 1, 0), Bound{}}}));
    // Low side: the image f - 2x up to IF 5.5, the LO (10 - x .. 20 - x) from IF 4.5 on, and the LO reaches
    // zero at IF 10: nothing is clean.
    in.bands[0].side = Side::Low;
    EXPECT_EQ(searchIf(in).zones, std::vector<CleanRange>{});

    // A receiver tuning 88..108 in 0.2 channels with a high-side LO hears f + 2·IF in the band for every
    // IF up to (20 + 0.1) / 2: the image closes the clean zone below.
    IfSearchInputs fm;
    fm.order = 1;
    fm.ifMin = 1;
    fm.ifMax = 87.9;
    fm.bands = {{88, 108, 0.2, Side::High, nullptr}};
    EXPECT_EQ(searchIf(fm).zones, (std::vector<CleanRange>{{10.05, 87.9, image(0), product(0, 1, 0)}}));

    // Second order, high side, 100..110 with 2-wide channels: |2r - 2l| = 2x - 20 .. 2x + 20 reaches the
    // channel up to IF 21; 2r - l = 90 - x .. 120 - x (the half-IF spur) for IFs (90 - 1)/2 .. (120 + 1)/2;
    // the input and its second harmonic over 99..111 and 199..221.
    IfSearchInputs second;
    second.order = 2;
    second.ifMin = 10;
    second.ifMax = 300;
    second.bands = {{100, 110, 2, Side::High, nullptr}};
    r = searchIf(second);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.zones.size(), 4u);
    EXPECT_EQ(r.zones[0], (CleanRange{21, 44.5, product(0, 2, -2), product(0, 2, -1)}));
    EXPECT_EQ(r.zones[1].from, 60.5);
    EXPECT_EQ(r.zones[1].to, 99);
    EXPECT_EQ(r.zones[2].from, 111);
    EXPECT_EQ(r.zones[2].to, 199);
    EXPECT_EQ(r.zones[3], (CleanRange{221, 300, product(0, 2, 0), Bound{}}));
}

TEST(IfSearch, ATableChoosesTheProductsAndTheFloorTheirLevel)
{
    auto table = std::make_shared<LevelTable>();
    // Only |M| = 1, |N| = 0 is listed (besides the wanted 0 dB): the input leaking to the IF at 60 dB.
    table->rows = {{99}, {60, 0}};
    IfSearchInputs in;
    in.order = 9;
    in.countUnknown = false; // only what the table lists
    in.ifMin = 1;
    in.ifMax = 30;
    in.bands = {{10, 20, 2, Side::High, table}};
    // The wanted 0 dB cell makes the image count, as in the fixed-LO plan.
    EXPECT_EQ(searchIf(in).zones, (std::vector<CleanRange>{{5.5, 9, image(0), product(0, 1, 0)},
                                                           {21, 30, product(0, 1, 0), Bound{}}}));
    in.floor = 60;
    EXPECT_EQ(searchIf(in).zones, (std::vector<CleanRange>{{5.5, 30, image(0), Bound{}}}));
    // A second band without a table blocks on its own.
    in.bands.push_back({25, 26, 0, Side::High, nullptr});
    in.order = 1;
    EXPECT_EQ(searchIf(in).zones, (std::vector<CleanRange>{{5.5, 25, image(0), product(1, 1, 0)},
                                                           {26, 30, product(1, 1, 0), Bound{}}}));
    // Cells the table leaves out count when unknown levels do, up to the order. Low side, the LO itself
    // (|N| = 1, not in the table) reaches the channel from IF 4.5 on.
    in.bands.pop_back();
    in.bands[0].side = Side::Low;
    EXPECT_EQ(searchIf(in).zones, (std::vector<CleanRange>{{5.5, 9.5, image(0), product(0, 1, 1)}}));
    in.countUnknown = true;
    EXPECT_EQ(searchIf(in).zones, std::vector<CleanRange>{});
    in.bands[0].side = Side::High;
    // A drive scales the table: 10 dB more brings nothing of |M| = 1 closer, so (1, 0) stays out.
    table->pinRef = -10;
    in.countUnknown = false;
    in.drive = 0;
    EXPECT_EQ(searchIf(in).zones, (std::vector<CleanRange>{{5.5, 30, image(0), Bound{}}}));
}

TEST(IfPlan, LanesPerBandAndLoRanges)
{
    IfSearchInputs in;
    in.order = 1;
    in.ifMin = 1;
    in.ifMax = 30;
    in.bands = {{10, 20, 2, Side::High, nullptr}, {25, 26, 0, Side::Low, nullptr}};
    // Asked only by a picture: without them the plan holds the zones alone.
    EXPECT_TRUE(planIf(in).value()->perBand.empty());
    in.lanes = true;
    const IfOutcome plan = planIf(in);
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ((*plan)->perBand.size(), 2u);
    // Each lane is that band searched alone; the zones are clean for both.
    IfSearchInputs first = in;
    first.bands.pop_back();
    EXPECT_EQ((*plan)->perBand[0], searchIf(first).zones);
    EXPECT_EQ((*plan)->zones, searchIf(in).zones);
    const LoRange high = loRangeAt(in.bands[0], 7);
    EXPECT_EQ(high.from, 17);
    EXPECT_EQ(high.to, 27);
    const LoRange low = loRangeAt(in.bands[1], 7);
    EXPECT_EQ(low.from, 18);
    EXPECT_EQ(low.to, 19);
    in.bands.clear();
    EXPECT_EQ(planIf(in).error().kind, Refusal::Kind::NoBand);
}

TEST(IfSearch, RefusesBadInputs)
{
    IfSearchInputs in;
    in.ifMin = 1;
    in.ifMax = 30;
    EXPECT_EQ(searchIf(in).error, IfSearchError::NoBand);
    in.bands = {{20, 10, 1, Side::Low, nullptr}};
    EXPECT_EQ(searchIf(in).error, IfSearchError::BadBand);
    in.bands = {{10, 20, 1, Side::Low, nullptr}, {10, 20, -1, Side::Low, nullptr}};
    const IfSearchResult r = searchIf(in);
    EXPECT_EQ(r.error, IfSearchError::BadBand);
    EXPECT_EQ(r.badBand, 1);
    in.bands.pop_back();
    in.ifMax = 0;
    EXPECT_EQ(searchIf(in).error, IfSearchError::BadIfRange);
    in.ifMax = 30;
    in.order = 10;
    EXPECT_EQ(searchIf(in).error, IfSearchError::BadOrder);
    // A band below 0 is refused as every other question refuses it, not answered "no clean IF zone".
    in.order = 3;
    in.bands = {{-20, 10, 1, Side::High, nullptr}};
    const auto below = planIf(in);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().text, "band 1: the band must not reach below 0 (R0 is -20)");
}

// Whether product (i, j) of band b counts, decided cell by cell from the inputs.
bool countsByHand(const IfSearchInputs& in, const IfBand& b, int i, int j)
{
    const std::optional<double> cell = b.table ? b.table->at(i, j) : std::nullopt;
    if (!cell)
        return (in.countUnknown || !b.table) && i <= in.order && j <= in.order;
    if (*cell >= kNegligible)
        return false;
    double level = *cell;
    if (in.drive && b.table->pinRef)
        level -= (i - 1) * (*in.drive - *b.table->pinRef);
    return level < in.floor;
}

// Brute force: at each IF, every product's output over the LO and interferer rectangle, evaluated at its
// corners (a straight function takes its extremes there) and folded at zero; for r - l only the image's sign.
bool blockedByScan(const IfSearchInputs& in, double x)
{
    for (const IfBand& b : in.bands) {
        const int t = b.side == Side::Low ? -1 : 1;
        const double l0 = b.r0 + t * x, l1 = b.r1 + t * x;
        const double h = b.bandwidth / 2;
        if (l0 <= 0)
            return true;
        for (int i = 0; i <= kHighestUsedHarmonic; ++i)
            for (int j = 0; j <= kHighestUsedHarmonic; ++j)
                for (int s : {1, -1}) {
                    if ((i == 0 && j == 0) || (s < 0 && (i == 0 || j == 0)) || !countsByHand(in, b, i, j))
                        continue;
                    double lo = INFINITY, hi = -INFINITY;
                    for (double r : {b.r0, b.r1})
                        for (double l : {l0, l1}) {
                            lo = std::min(lo, i * r + s * j * l);
                            hi = std::max(hi, i * r + s * j * l);
                        }
                    const bool positive = hi >= x - h && lo <= x + h;
                    const bool negative = lo <= -x + h && hi >= -x - h;
                    if (i == 1 && j == 1 && s < 0) {
                        // r - l = +x is the image for a high-side LO; -x for a low-side one.
                        if (b.side == Side::High ? positive : negative)
                            return true;
                        continue;
                    }
                    if (positive || negative)
                        return true;
                }
    }
    return false;
}

TEST(IfSearch, AgreesWithAScanOnRandomBands)
{
    std::mt19937_64 rng(17122026);
    std::uniform_real_distribution<double> freq(10, 3000);
    std::uniform_real_distribution<double> width(0, 50);
    for (int trial = 0; trial < 80; ++trial) {
        IfSearchInputs in;
        in.order = 1 + trial % 3;
        in.ifMin = 1;
        in.ifMax = 4000;
        // Every other trial gives its bands a random table: ragged rows, negligible cells, a drive.
        std::shared_ptr<LevelTable> table;
        if (trial % 2) {
            table = std::make_shared<LevelTable>();
            std::uniform_int_distribution<int> length(0, 5);
            std::uniform_real_distribution<double> level(0, 110);
            table->rows.resize(static_cast<std::size_t>(1 + length(rng)));
            for (auto& row : table->rows) {
                row.resize(static_cast<std::size_t>(length(rng)));
                for (double& cell : row)
                    cell = std::round(level(rng));
            }
            table->pinRef = -10;
            in.floor = 30 + trial % 60;
            in.countUnknown = trial % 4 == 1;
            if (trial % 3 == 0)
                in.drive = -20 + trial % 25;
        }
        const int bands = 1 + trial % 3;
        for (int k = 0; k < bands; ++k) {
            const double a = freq(rng), w = freq(rng) / 10;
            in.bands.push_back(
                {a, a + w, width(rng), k % 2 ? Side::High : Side::Low, k == 0 ? table : nullptr});
        }
        const IfSearchResult r = searchIf(in);
        ASSERT_TRUE(r.ok());
        constexpr double kTol = 1e-6;
        for (int k = 0; k <= 4000; ++k) {
            const double x = in.ifMin + (in.ifMax - in.ifMin) * k / 4000.0 + 0.37;
            const bool scanClean = !blockedByScan(in, x);
            const bool inZone = std::any_of(r.zones.begin(), r.zones.end(), [&](const CleanRange& z) {
                return x > z.from + kTol && x < z.to - kTol;
            });
            const bool nearEdge = std::any_of(r.zones.begin(), r.zones.end(), [&](const CleanRange& z) {
                return std::fabs(x - z.from) <= kTol || std::fabs(x - z.to) <= kTol;
            });
            if (!nearEdge) {
                EXPECT_EQ(scanClean, inZone) << "trial " << trial << " IF " << x;
            }
        }
    }
}

} // namespace
} // namespace kalvo::plan
