/*
 * Checks that comparing two designs reports the inputs that differ and the results they move, and
 * that a value edited by its path turns up in the comparison under that same path. The diff tests
 * build two designs that differ in one value or in none, and pass them to diffDesigns through a
 * helper that unwraps the answer. The edit test works from the other end: editDesign makes the
 * changed design and inputChanges names the difference. Nothing is read from disk, since the level
 * table is held in the design itself.
 */
#include "plan/design_diff.h"
#include "plan/design_edit.h"
#include "plan/design_file.h"

#include <gtest/gtest.h>

namespace kalvo::plan {
namespace {

DesignDocument receiver()
{
    DesignDocument d;
    // LO 1000, inputs 1100 to 1200, harmonics up to 3 on each side. The table below therefore has
    // four rows and four columns, for the indices 0 to 3.
    d.mixer = MixerPart{1000, 1100, 1200, 3, 3};
    LevelTable table;
    table.rows = {{99, 26, 35, 39}, {24, 0, 35, 15}, {73, 40, 74, 70}, {67, 64, 69, 50}};
    d.levels = LevelsPart{table, false, std::nullopt, 99, true};
    d.responses = ResponsesPart{-110, 1, 5000, ""};
    return d;
}

DesignDiff diffOf(const DesignDocument& a, const DesignDocument& b)
{
    // A refusal is recorded as a failure and an empty diff is returned, so the calling test goes
    // on without dereferencing an error.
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
    // Row 2, column 1 is the cell for |M| = 2 and |N| = 1, so this one value sets the level of
    // four sign pairs, the four allowed below.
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
        // Raising the cell from 40 to 45 shifts each of these responses by the same 5 dB, with no
        // other term of the level touched.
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
    // The span is written as a pair, so its upper end is named by index 1 of that pair.
    EXPECT_EQ(diff.inputs, (std::vector<InputChange>{{"responses.span[1]", "5000.0", "1300.0"}}));
    ASSERT_FALSE(diff.results.empty());
    // Those that go are listed first (the worst change), each beyond the new span.
    EXPECT_EQ(diff.results.front().kind, ResultChange::Kind::Goes);
    const std::string csv = *diffText(diff, "csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "kind,part,where,before,after");
    EXPECT_FALSE(diffText(diff, "yaml"));
}

// The IF moved by 0.2 moves every tuned response's interferer band, though most keep their stretch of the
// tuning and their level: each is a row that moved, said with the band that moved.
TEST(DesignDiff, ARowMovesWhenAnyOfItsIntervalsMoves)
{
    auto tuned = [](const char* ifCentre) {
        return *parseDesign(
            std::string(R"({"kalvo_plan": 2, "tuning": {"band": [88, 108], "if": )") + ifCentre +
            R"(, "bandwidth": 0.2, "side": "high", "order": 3, "preselector": "fixed:60:200"}})");
    };
    const DesignDiff diff = diffOf(tuned("10.7"), tuned("10.9"));
    std::size_t sameStretch = 0;
    for (const ResultChange& c : diff.results)
        if (c.kind == ResultChange::Kind::Moves &&
            c.before.substr(0, c.before.find(',')) == c.after.substr(0, c.after.find(','))) {
            ++sameStretch;
            EXPECT_NE(c.after.find("interferer "), std::string::npos) << c.after;
        }
    // The check inside the loop passes when no row qualifies, so the count proves that at least
    // one was looked at.
    EXPECT_GT(sameStretch, 0u) << *diffText(diff, "text");
}

// An edit by path is what the diff then names; one that the file or the plan refuses names its path.
TEST(DesignEdit, AValueByItsPathIsReadEditedAndRefusedWhereTheDesignWouldNotPlan)
{
    const DesignDocument before = receiver();
    EXPECT_EQ(designValue(before, "levels.table.rows[2][1]"), "40.0");
    EXPECT_EQ(designValue(before, "responses.span"), "[1.0,5000.0]");
    // A part the design lacks and, next, a row past the end of the table both give no value, not
    // an error.
    EXPECT_EQ(designValue(before, "tuning.if"), std::nullopt);
    EXPECT_EQ(designValue(before, "levels.table.rows[9][1]"), std::nullopt);

    const auto cell = editDesign({before, "", "levels.table.rows[2][1]", "45"});
    ASSERT_TRUE(cell) << cell.error().text;
    EXPECT_EQ(inputChanges(before, *cell),
              (std::vector<InputChange>{{"levels.table.rows[2][1]", "40.0", "45.0"}}));
    // A part that was not there is made; null takes a key away.
    const auto tuned =
        editDesign({before, "", "tuning",
                    R"({"band": [40, 100], "if": 30, "bandwidth": 2, "side": "low", "order": 1})"});
    ASSERT_TRUE(tuned) << tuned.error().text;
    EXPECT_EQ(tuned->tuning->ifCentre, 30);
    const auto deaf = editDesign({before, "", "responses.sensitivity_dbm", "null"});
    ASSERT_TRUE(deaf);
    EXPECT_EQ(deaf->responses->sensitivity, std::nullopt);

    struct Case {
        const char* path;
        const char* value;
        const char* words;
    };
    // Each value is refused at its own stage: the path is malformed or leads nowhere, the text is
    // not JSON, the type is wrong, or the finished design would not plan. Row 7 fails because the
    // table has rows 0 to 3.
    for (const Case& c :
         {Case{"responses.sensitivity_dbm", R"("-100")", "responses.sensitivity_dbm: expected a number"},
          Case{"responses.colour", "1", "responses.colour: unknown key"}, Case{"mixer.mx", "10", "mixer.mx"},
          Case{"responses.span", "[5000, 1]", "span"},
          Case{"levels.table.rows[7][0]", "1", "no item 7 there"},
          Case{"levels..floor", "1", "not a path of the plan file"},
          Case{"levels.floor", "nan", "the value is not JSON"}}) {
        const auto refused = editDesign({before, "", c.path, c.value});
        ASSERT_FALSE(refused) << c.path;
        EXPECT_NE(refused.error().text.find(c.words), std::string::npos)
            << c.path << ": " << refused.error().text;
    }
}

} // namespace
} // namespace kalvo::plan
