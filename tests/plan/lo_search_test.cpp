#include "plan/lo_search.h"

#include <gtest/gtest.h>

#include <random>

namespace kalvo::plan {
namespace {

std::shared_ptr<const LevelTable> table(std::vector<std::vector<double>> rows)
{
    auto t = std::make_shared<LevelTable>();
    t->rows = std::move(rows);
    return t;
}

// Input 2000-2050, wanted (1,1)>(1,1) into 30550-30600: LO1 + LO2 stays 28550.
LoSearchRequest twoMixers(std::shared_ptr<const LevelTable> first, std::shared_ptr<const LevelTable> second,
                          int order)
{
    LoSearchRequest r;
    r.chain.inMin = 2000;
    r.chain.inMax = 2050;
    r.chain.stages = {
        ChainStage{2000, {1, 1}, order, order, std::move(first), 0, nullptr, StageKind::Mixer, {}, {}},
        ChainStage{26550, {1, 1}, order, order, std::move(second), 0, nullptr, StageKind::Mixer, {}, {}}};
    r.loMin = 1000;
    r.loMax = 3000;
    return r;
}

// The chain as `run` plans it with the searched stage's LO at x, the next following, in the map's band.
ChainRequest chainAtLo(const LoSearchRequest& r, const LoMap& map, double x)
{
    ChainRequest at = r.chain;
    const auto los = map.losAt(x);
    for (std::size_t k = 0; k < at.stages.size(); ++k)
        at.stages[k].lo = los[k];
    at.outMin = map.outMin;
    at.outMax = map.outMax;
    return at;
}

// Only (2,0) of the first mixer is above the floor (unknown levels not counted): it reaches the band exactly
// for LO1 1950-2100.
TEST(LoSearch, OnePathBlocksItsExactLoInterval)
{
    LoSearchRequest request = twoMixers(table({{99, 99}, {99, 0}, {30, 99}}), table({{99, 99}, {99, 0}}), 2);
    request.chain.countUnknown = false;
    const auto map = planLoSearch(request);
    ASSERT_TRUE(map) << map.error().text;
    ASSERT_EQ((*map)->pieces.size(), 3u) << loMapCsv(**map);
    const MapPiece& blocked = (*map)->pieces[1];
    EXPECT_EQ(std::pair(blocked.from, blocked.to), std::pair(1950.0, 2100.0));
    EXPECT_EQ(blocked.margin, 30);
    EXPECT_EQ(limiterText(blocked), "(2,0)>(1,1)");
    EXPECT_TRUE((*map)->pieces[0].clean && (*map)->pieces[2].clean);
    EXPECT_EQ((*map)->losAt(1950)[1], 28550 - 1950);
    const std::string ranked = loMapRankedCsv(**map, Ranking{2, 25.0, std::nullopt});
    EXPECT_EQ(ranked, "rank,lo_min,lo_max,margin_db,limited_by,lo_pick,lo1,lo2\n"
                      "1,1000,1950,99,clean,1475,1475,27075\n"
                      "2,2100,3000,99,clean,2550,2550,26000\n");
}

// The check row with its stage-1 filter given relative to the IF: passing [LO1 + 1900, LO1 + 2150] (the
// wanted output's centre is LO1 + 2025), 60 dB outside. The filter moves with LO1, so (2,0)>(1,1) still
// blocks exactly 1950-2100, and at any LO the map agrees with the chain planned with the filter placed.
TEST(LoSearch, AFilterThatFollowsTheIfMovesWithTheLo)
{
    LoSearchRequest request = twoMixers(table({{99, 99}, {99, 0}, {30, 99}}), table({{99, 99}, {99, 0}}), 2);
    request.chain.countUnknown = false;
    request.chain.stages[0].filter = std::make_shared<const Filter>(
        *parseAnalyticFilter("bandpass:ideal:f1=-125:f2=125:floor=60:centre=if"));
    const auto map = planLoSearch(request);
    ASSERT_TRUE(map) << map.error().text;
    const auto blocked = std::find_if((*map)->pieces.begin(), (*map)->pieces.end(),
                                      [](const MapPiece& p) { return limiterText(p) == "(2,0)>(1,1)"; });
    ASSERT_NE(blocked, (*map)->pieces.end()) << loMapCsv(**map);
    EXPECT_EQ(std::pair(blocked->from, blocked->to), std::pair(1950.0, 2100.0));
    for (const double lo : {1500.0, 2000.0, 2075.0, 2500.0}) {
        ChainRequest placed = request.chain;
        const auto los = (*map)->losAt(lo);
        placed.stages[0].lo = los[0];
        placed.stages[1].lo = los[1];
        placed.stages[0].filter = std::make_shared<const Filter>(
            *parseAnalyticFilter("bandpass:ideal:f1=" + std::to_string(lo + 1900) +
                                 ":f2=" + std::to_string(lo + 2150) + ":floor=60"));
        const auto chain = planChain(placed);
        ASSERT_TRUE(chain);
        const auto piece = std::find_if((*map)->pieces.begin(), (*map)->pieces.end(),
                                        [lo](const MapPiece& p) { return lo > p.from && lo < p.to; });
        ASSERT_NE(piece, (*map)->pieces.end());
        const double weakest = (*chain)->paths.size() > 1 ? (*chain)->paths[1].level.suppression : 99;
        EXPECT_EQ(piece->margin, weakest) << lo;
    }
    // Past 0 Hz the filter cannot be placed: said with its stage.
    request.chain.stages[0].filter = std::make_shared<const Filter>(
        *parseAnalyticFilter("lowpass:butterworth:order=3:fc=-3000:centre=if"));
    request.loMin = 100;
    const auto refused = planLoSearch(request);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("stage 1: its centre=if filter reaches 0"), std::string::npos)
        << refused.error().text;
}

// Every LO scanned inside a piece has the piece's margin: the edges are where the paths change.
TEST(LoSearch, EveryScannedLoHasItsPiecesMargin)
{
    const auto levels = table({{99, 26, 35, 39}, {24, 0, 35, 15}, {73, 40, 74, 70}, {67, 64, 69, 50}});
    LoSearchRequest r = twoMixers(levels, levels, 3);
    const auto map = planLoSearch(r);
    ASSERT_TRUE(map) << map.error().text;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lo(r.loMin, r.loMax);
    for (int k = 0; k < 300; ++k) {
        const double x = lo(random);
        const auto piece = std::find_if((*map)->pieces.begin(), (*map)->pieces.end(),
                                        [x](const MapPiece& p) { return p.from < x && x < p.to; });
        if (piece == (*map)->pieces.end())
            continue; // on an edge
        const auto plan = planChain(chainAtLo(r, **map, x));
        ASSERT_TRUE(plan);
        double margin = r.chain.floor;
        for (const ChainPath& path : (*plan)->paths)
            if (!path.wanted) {
                margin = path.level.kind == LevelKind::Known ? path.level.suppression : 0;
                break;
            }
        EXPECT_EQ(margin, piece->margin) << "LO1 " << x;
    }
}

// With a filter each piece is planned at its middle with a short list, where known levels rank first: a
// counted path of unknown level behind them was once left out (60 dB where the chain gives 0). At the
// middle of every piece the margin is never above the weakest counted path there.
TEST(LoSearch, ACountedPathOfUnknownLevelTakesPartBehindAKnownOne)
{
    // Row 2 ends early: (2, 1) and up are unknown, and counted.
    const auto levels = table({{99, 99, 99}, {99, 0, 40}, {30}});
    LoSearchRequest r = twoMixers(levels, levels, 2);
    const auto passing = parseAnalyticFilter("lowpass:ideal:fc=1e6:floor=60");
    ASSERT_TRUE(passing) << passing.error();
    r.chain.stages[0].filter = std::make_shared<const Filter>(*passing);
    const auto map = planLoSearch(r);
    ASSERT_TRUE(map) << map.error().text;
    std::size_t checked = 0;
    for (const MapPiece& piece : (*map)->pieces) {
        const double x = (piece.from + piece.to) / 2;
        const auto plan = planChain(chainAtLo(r, **map, x));
        ASSERT_TRUE(plan);
        double weakest = r.chain.floor;
        for (const ChainPath& path : (*plan)->paths)
            if (!path.wanted)
                weakest = std::min(weakest, path.level.kind == LevelKind::Known ? path.level.suppression : 0);
        EXPECT_LE(piece.margin, weakest) << "LO1 " << x << ": " << piece.path;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST(LoSearch, RefusesWhatCannotBeSearched)
{
    const auto levels = table({{99, 99}, {99, 0}});
    LoSearchRequest last = twoMixers(levels, levels, 1);
    last.stage = 1;
    LoSearchRequest inverted = twoMixers(levels, levels, 1);
    inverted.loMin = 3000;
    inverted.loMax = 1000;
    LoSearchRequest zero = twoMixers(levels, levels, 1);
    zero.loMin = -5000; // the first mixer's wanted output reaches 0
    // Three mixers of order 9: 360^3 paths, refused with their number rather than searched for minutes.
    LoSearchRequest many = twoMixers(nullptr, nullptr, 9);
    many.chain.stages.push_back(
        ChainStage{500, {1, -1}, 9, 9, nullptr, 0, nullptr, StageKind::Mixer, {}, {}});
    // Counted before the chain is planned: even one already cancelled is refused by its count (the chain
    // was once planned three times, 22 s, only to be refused).
    LoSearchRequest manyCancelled = many;
    manyCancelled.chain.cancel = std::make_shared<std::atomic<bool>>(true);
    // A caller that no longer wants the answer stops it.
    LoSearchRequest cancelled = twoMixers(levels, levels, 9);
    cancelled.chain.cancel = std::make_shared<std::atomic<bool>>(true);
    for (const auto& [request, words] :
         {std::pair{last, "no later stage"}, std::pair{inverted, "lower end"}, std::pair{zero, "0"},
          std::pair{many, "46656000 paths"}, std::pair{manyCancelled, "46656000 paths"},
          std::pair{cancelled, "cancelled"}}) {
        const auto map = planLoSearch(request);
        ASSERT_FALSE(map) << words;
        EXPECT_NE(map.error().text.find(words), std::string::npos) << map.error().text;
    }
}

} // namespace
} // namespace kalvo::plan
