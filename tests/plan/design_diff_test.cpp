#include "plan/design_diff.h"

#include <gtest/gtest.h>

namespace kalvo::plan {
namespace {

DesignDocument receiver()
{
    DesignDocument d;
    d.mixer = MixerPart{1000, 1100, 1200, 3, 3};
    LevelTable table;
    table.rows = {{99, 26, 35, 39}, {24, 0, 35, 15}, {73, 40, 74, 70}, {67, 64, 69, 50}};
    d.levels = LevelsPart{table, false, std::nullopt, 99, true};
    d.responses = ResponsesPart{-110, 1, 5000, ""};
    return d;
}

DesignDiff diffOf(const DesignDocument& a, const DesignDocument& b)
{
    auto diff = diffDesigns({DesignRequest{a, ""}, DesignRequest{b, ""}});
    EXPECT_TRUE(diff) << (diff ? "" : diff.error().text);
    return diff ? *diff : DesignDiff{};
}

TEST(DesignDiff, TheSameDesignIsTheSame)
{
    const DesignDiff diff = diffOf(receiver(), receiver());
    EXPECT_TRUE(diff.same());
    EXPECT_EQ(diffText(diff, "text"), "");
}

TEST(DesignDiff, OneCellChangedMovesOnlyItsProductsResponsesByTheChange)
{
    DesignDocument changed = receiver();
    std::get<LevelTable>(changed.levels->table).rows[2][1] = 45;
    const DesignDiff diff = diffOf(receiver(), changed);
    ASSERT_EQ(diff.inputs.size(), 1u);
    EXPECT_EQ(diff.inputs[0], (InputChange{"levels.table.rows[2][1]", "40.0", "45.0"}));
    ASSERT_FALSE(diff.results.empty());
    for (const ResultChange& c : diff.results) {
        EXPECT_EQ(c.kind, ResultChange::Kind::Moves) << c.row;
        EXPECT_TRUE(c.row.starts_with("response (2,-1)") || c.row.starts_with("response (-2,1)") ||
                    c.row.starts_with("response (2,1)") || c.row.starts_with("response (-2,-1)"))
            << c.row;
        EXPECT_NEAR(c.size, 5, 1e-9) << c.row;
    }
    // Within the tolerance, a level does not move.
    std::get<LevelTable>(changed.levels->table).rows[2][1] = 40.005;
    EXPECT_TRUE(diffOf(receiver(), changed).results.empty());
}

TEST(DesignDiff, ANarrowerSpanDropsTheResponsesOutsideIt)
{
    DesignDocument narrow = receiver();
    narrow.responses->spanMax = 1300;
    const DesignDiff diff = diffOf(receiver(), narrow);
    EXPECT_EQ(diff.inputs, (std::vector<InputChange>{{"responses.span[1]", "5000.0", "1300.0"}}));
    ASSERT_FALSE(diff.results.empty());
    // Those that go are listed first (the worst change), each beyond the new span.
    EXPECT_EQ(diff.results.front().kind, ResultChange::Kind::Goes);
    const std::string csv = *diffText(diff, "csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "kind,part,where,before,after");
    EXPECT_FALSE(diffText(diff, "yaml"));
}

} // namespace
} // namespace kalvo::plan
