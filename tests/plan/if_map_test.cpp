#include "plan/if_map.h"
#include "plan/if_plan.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace kalvo::plan {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The definition: at IF x, the weakest response the tuned receiver lists (unknown levels as strong as the
// wanted), the floor where it lists none.
double marginAt(TuneRequest q, double x)
{
    q.ifCentre = x;
    const TuneOutcome plan = planTune(q);
    EXPECT_TRUE(plan) << x;
    double margin = q.levels.floor;
    bool any = false;
    for (const TunedResponse& r : (*plan)->responses) {
        const double level = r.level.kind == LevelKind::Known ? r.level.suppression : 0;
        margin = any ? std::min(margin, level) : level;
        any = true;
    }
    return margin;
}

const MapPiece& pieceAt(const IfMap& map, double x)
{
    for (const MapPiece& p : map.pieces)
        if (p.from <= x && x <= p.to)
            return p;
    ADD_FAILURE() << "no piece holds " << x;
    return map.pieces.front();
}

TEST(IfMap, TheImageAndTheLoLimitTheirOwnPiecesWithExactEdges)
{
    // 40..100 tuned, channel 2, low side, fundamentals, the preselector the tuning range: the image
    // (f_t - 2x within 40..100) lasts up to x = 30.5, the LO itself in the channel (f_t = 2x ± 1) from 19.5.
    IfMapRequest in;
    in.receiver.r0 = 40;
    in.receiver.r1 = 100;
    in.receiver.bandwidth = 2;
    in.receiver.side = Side::Low;
    in.receiver.mx = in.receiver.nx = 1;
    in.ifMin = 20;
    in.ifMax = 35;
    const IfMapOutcome map = planIfMap(in);
    ASSERT_TRUE(map) << map.error().text;
    ASSERT_EQ((*map)->pieces.size(), 2u);
    const MapPiece& image = (*map)->pieces[0];
    const MapPiece& lo = (*map)->pieces[1];
    EXPECT_EQ(std::tuple(image.from, image.to, limiterText(image)),
              std::tuple(20.0, 30.5, std::string("image")));
    EXPECT_EQ(std::tuple(lo.from, lo.to, limiterText(lo)), std::tuple(30.5, 35.0, std::string("lo")));
    EXPECT_EQ(ifMapCsv(**map), "if_min,if_max,margin_db,worst_ft,limited_by\n"
                               "20,30.5,0,89.5,image\n"
                               "30.5,35,0,64.5,lo\n");
    in.ifMin = 36;
    in.ifMax = 20;
    EXPECT_EQ(planIfMap(in).error().kind, Refusal::Kind::InvertedIfRange);
}

TEST(IfMap, EveryPieceIsTheDefinitionAtRandomIfs)
{
    std::mt19937 random(29);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        IfMapRequest in;
        TuneRequest& q = in.receiver;
        q.r0 = std::round(uniform(50, 150));
        q.r1 = q.r0 + std::round(uniform(0, 60));
        q.bandwidth = std::round(uniform(1, 8));
        q.guard = trial % 3 == 0 ? 0.5 : 0;
        q.side = trial % 4 == 3 ? Side::Sum : trial % 2 ? Side::High : Side::Low;
        q.mx = 1 + trial % 4;
        q.nx = 1 + (trial / 4) % 4;
        if (trial % 5 == 0) {
            q.preselector.kind = Preselector::Kind::Tracking;
            q.preselector.width = std::round(uniform(5, 60));
        } else if (trial % 5 == 1) {
            q.preselector.f1 = q.r0 - 20;
            q.preselector.f2 = q.r1 + 20;
        }
        // A finite rejection outside the ideal band, on some of each kind.
        if (trial % 3 == 1)
            q.preselector.rejection = std::round(uniform(0, 40));
        auto table = std::make_shared<LevelTable>();
        for (int m = 0; m <= 9; ++m) {
            table->rows.emplace_back();
            for (int n = 0; n <= 9; ++n)
                table->rows.back().push_back(m == 1 && n == 1 ? 0 : std::round(uniform(10, 90)));
        }
        q.levels.table = table;
        q.levels.floor = 70;
        // Where the LO stays above 0: below the band on the low side, above it at the sum.
        in.ifMin = q.side == Side::Sum ? q.r1 + 1 : q.bandwidth;
        in.ifMax = q.side == Side::Low ? q.r0 - 1 : 3 * q.r1;
        const IfMapOutcome map = planIfMap(in);
        ASSERT_TRUE(map) << map.error().text;
        for (const MapPiece& p : (*map)->pieces) {
            if (p.to - p.from < 1e-6)
                continue;
            const double mid = p.from + (p.to - p.from) / 2;
            EXPECT_EQ(p.margin, marginAt(q, mid)) << "trial " << trial << " piece " << p.from << ".." << p.to;
            ++checked;
        }
        for (int k = 0; k < 40; ++k) {
            const double x = uniform(in.ifMin, in.ifMax);
            EXPECT_EQ(pieceAt(**map, x).margin, marginAt(q, x)) << "trial " << trial << " x " << x;
        }
    }
    EXPECT_GT(checked, 100);
}

// The IF search graded: its pieces at the floor are exactly the IF search's clean zones, and an IF where a
// low-side band's LO would reach 0 is blocked and said.
TEST(IfMap, TheGradedIfSearchIsCleanExactlyInTheIfSearchsZones)
{
    const IfBand fm{88, 108, 0.2, Side::High, nullptr};
    const IfBand low{40, 60, 0.2, Side::High, nullptr};
    const IfBand lowSide{76, 90, 0.2, Side::Low, nullptr};
    const IfBand sum{3.5, 4, 0.01, Side::Sum, nullptr};
    // A table listing more harmonics than the order, with a hole: unknown cells count up to the order only.
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 26, 35, 39}, {24, 0, 35, 15}, {73, 40, kNaN, 70}, {67, 64, 69, 50}};
    const IfBand listed{88, 108, 0.2, Side::High, table};
    auto feedthrough = std::make_shared<LevelTable>();
    feedthrough->rows = {{99, 99}, {kNaN, 0}}; // (1,0) unknown: counted at order 1, not at order 0
    const IfBand leaky{88, 108, 0.2, Side::High, feedthrough};
    for (const auto& [bands, order] :
         {std::pair{std::vector{fm}, 3}, std::pair{std::vector{fm, low}, 2},
          std::pair{std::vector{fm, low}, 3}, std::pair{std::vector{sum}, 2}, std::pair{std::vector{sum}, 3},
          std::pair{std::vector{sum, fm}, 2}, std::pair{std::vector{listed}, 1},
          std::pair{std::vector{listed, fm}, 2}, std::pair{std::vector{leaky}, 0},
          std::pair{std::vector{leaky}, 1}}) {
        IfSearchInputs search;
        search.bands = bands;
        search.order = order;
        search.ifMin = 1;
        search.ifMax = 300;
        const IfOutcome zones = planIf(search);
        const IfMapOutcome map = planIfSearchMap(search);
        ASSERT_TRUE(zones && map);
        std::vector<std::pair<double, double>> clean, expected;
        for (const MapPiece& p : (*map)->pieces)
            if (p.clean)
                clean.emplace_back(p.from, p.to);
        for (const CleanRange& z : (*zones)->zones)
            expected.emplace_back(z.from, z.to);
        EXPECT_EQ(clean, expected) << bands.size() << " bands, order " << order << "\n" << ifMapCsv(**map);
    }
    IfSearchInputs search;
    search.bands = {fm, lowSide};
    search.order = 1;
    search.ifMin = 1;
    search.ifMax = 300;
    const IfMapOutcome map = planIfSearchMap(search);
    ASSERT_TRUE(map) << map.error().text;
    EXPECT_EQ(limiterText((*map)->pieces.back()), "band 2: lo-at-zero");
    EXPECT_EQ((*map)->pieces.back().to, 300);
    for (const MapPiece& p : (*map)->pieces) {
        if (p.to > 76) {
            EXPECT_EQ(p.margin, 0) << p.from << ".." << p.to;
        }
    }
}

} // namespace
} // namespace kalvo::plan
