/*
 * Checks the text format of a level table in both directions and the levels then taken from such a
 * table. Parsing that should succeed goes through one helper, while refusals are read straight
 * from the error alternative of the reader's result. A written table must survive being read back.
 * The level tests build their rows by hand, indexed by |M| and then |N|, and check scaling by the
 * drive, overflow of that scaling and the comparison with the floor.
 */
#include "plan/level_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvo::plan {
namespace {

// Unwraps a parse that is expected to succeed. A refusal is recorded with its text as a non-fatal
// failure, because gtest's ASSERT macros need a void function, and the caller goes on with an
// empty table.
LevelTable read(std::string_view text, bool transposed = false)
{
    auto r = readLevelTable(text, transposed);
    if (const auto* e = std::get_if<TableError>(&r)) {
        ADD_FAILURE() << e->text();
        return {};
    }
    return std::get<LevelTable>(r);
}

TEST(LevelTableFile, ReadsTheCommonLayouts)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::vector<double>> rows;
    };
    // A separator closes a cell, so in "1,2,," the gap between the last two commas becomes 99 and
    // the final comma adds nothing. A lone "-" gives an empty row instead, which keeps later rows
    // at their |M|. The byte-order mark is a literal of its own because a hex escape would
    // otherwise swallow the digit after it.
    const Case cases[] = {
        {"blanks and tabs", "99 26 35\n  24\t0  13\n", {{99, 26, 35}, {24, 0, 13}}},
        {"commas, semicolons, blanks around them", "99, 26 ;35\n24,0,13", {{99, 26, 35}, {24, 0, 13}}},
        {"empty cell is negligible", "1,,3\n,2", {{1, 99, 3}, {99, 2}}},
        {"trailing separators end a ragged row", "1,2,,\n3,\n", {{1, 2, 99}, {3}}},
        {"negative and large values kept", "-3 120 +4.5e1", {{-3, 120, 45}}},
        {"comments and blank lines", "! a\n% b\n# c\n\n  \n1 2\n# between\n3\n", {{1, 2}, {3}}},
        {"CRLF line ends", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}},
        {"CR line ends, as old Mac tools write",
         "99 26 35\r24 0 35\r73 73 74\r",
         {{99, 26, 35}, {24, 0, 35}, {73, 73, 74}}},
        {"LF, CRLF and CR mixed", "1\n2\r\n3\r4", {{1}, {2}, {3}, {4}}},
        {"a UTF-8 byte-order mark at the start",
         "\xEF\xBB\xBF"
         "1 2\n3\n",
         {{1, 2}, {3}}},
        {"a row of no known level keeps its place", "1 2\n-\n3\n", {{1, 2}, {}, {3}}},
        {"larger than ten by ten", "0 1 2 3 4 5 6 7 8 9 10 11\n", {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text).rows, c.rows) << c.name;
}

TEST(LevelTableFile, ReadsReferenceKeysInAnyCaseBeforeTheMatrix)
{
    const LevelTable t =
        read("# made by hand\npin_REF = -10\n  PLO_ref=7 ! dBm\nFin_ref = 1e3\nflo_ref = 2.5e3\n"
             "99 26\n24 0\n");
    EXPECT_EQ(t.pinRef, -10);
    EXPECT_EQ(t.ploRef, 7);
    EXPECT_EQ(t.finRef, 1000);
    EXPECT_EQ(t.floRef, 2500);
}

TEST(LevelTableFile, TransposeReadsLoMajorTables)
{
    // LO-major triangle: row j holds |M| = 0, 1, ... for |N| = j.
    const LevelTable t = read("99 24 60\n26 0\n35\n", true);
    // Column i of the text becomes row i: the first column 99, 26, 35 is |M| = 0. Row 2 ends after
    // 60, so (2, 1) has no value rather than 99.
    EXPECT_EQ(t.rows, (std::vector<std::vector<double>>{{99, 26, 35}, {24, 0}, {60}}));
    EXPECT_EQ(t.at(1, 0), 24);
    EXPECT_EQ(t.at(0, 2), 35);
    EXPECT_EQ(t.at(2, 1), std::nullopt);
}

TEST(LevelTableFile, RefusesABadFileWholeWithLineAndColumn)
{
    struct Case {
        // A std::string rather than a char pointer, so that a case can carry an embedded zero byte
        // with an explicit length.
        std::string text;
        bool transposed;
        const char* error;
    };
    // Columns count from 1, and a missing value is reported one past the end: "Pin_ref =" has nine
    // characters, hence column 10. A longer later row is refused when transposed because "1", "2
    // 3" would give |M| = 1 a cell at |N| = 1 but none at |N| = 0.
    const Case cases[] = {
        {"1 2\n3 4\n5 6\n0 1 x1\n", false, "line 4, column 5: 'x1' is not a number"},
        {"1,2;abc", false, "line 1, column 5: 'abc' is not a number"},
        {"1 nan", false, "line 1, column 3: 'nan' is not a number"},
        {"1 1e999", false, "line 1, column 3: '1e999' is not a number"},
        {"1 2\nPin_ref = -10\n", false, "line 2, column 1: 'Pin_ref' must come before the table"},
        {"Gain_ref = 3\n1\n", false, "line 1, column 1: unknown key 'Gain_ref'"},
        {"Pin_ref = ten\n1\n", false, "line 1, column 11: 'ten' is not a number"},
        {"Pin_ref =\n1\n", false, "line 1, column 10: 'Pin_ref' has no value"},
        {"Pin_ref = -10 dBm\n1\n", false, "line 1, column 15: unexpected 'dBm' after the value"},
        {"# only comments\n", false, "the file holds no level table"},
        {"1\n2 3\n", true, "line 2, column 1: read transposed, a row may not be longer"},
        {"-\n-\n", true, "the file holds no level table"},
        {"Pin_ref = 1\r2 3\rx\r", false, "line 3, column 1: 'x' is not a number"},
        // UTF-16 and stray bytes: quoted visibly, not as invisible or raw bytes.
        {std::string("1\0 2", 4), false, "line 1, column 1: '1\\x00' is not a number"},
        {"1 \xEF\xBB\xBF"
         "2",
         false, "line 1, column 3: '\\u{FEFF}2' is not a number"},
        {"1 \xFF\xFE", false, "line 1, column 3: '\\xFF\\xFE' is not a number"},
    };
    for (const Case& c : cases) {
        const auto r = readLevelTable(c.text, c.transposed);
        ASSERT_TRUE(std::holds_alternative<TableError>(r)) << c.text;
        // Finding the text at position 0 makes this a prefix test, so a message may go on after
        // the part listed.
        EXPECT_EQ(std::get<TableError>(r).text().rfind(c.error, 0), 0u) << std::get<TableError>(r).text();
    }
}

TEST(LevelTableFile, AWrittenTableReadsBackIdentical)
{
    LevelTable t;
    // An unknown cell amid a row was written as "nan", which the reader refused.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so the comparisons below rely on the table's own equality matching
    // unknown cells. The empty rows check that position is kept, since losing one would shift the
    // rows after it to a lower |M|.
    t.rows = {{99, 26.25, -3},        {0.1, 0, 1e-7}, {}, {120}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {5},
              {unknown, 40, unknown}, {unknown}};
    t.pinRef = -10;
    // A third has no finite decimal form, so the writer must give enough digits to restore the
    // same double.
    t.floRef = 1.0 / 3;
    EXPECT_EQ(read(writeLevelTable(t)), t);
    for (const char separator : {',', ';', ' '})
        EXPECT_EQ(read(writeLevelTable(t, separator)), t) << separator;
    t.pinRef.reset();
    t.floRef.reset();
    EXPECT_EQ(read(writeLevelTable(t)), t);
}

TEST(ProductLevels, DriveScalesByHarmonicOfTheInput)
{
    LevelTable t;
    t.rows = {{99, 26}, {99, 0, 99, 13}, {99, 99, 74}, {99, 99, 99, 50}};
    t.pinRef = -10;
    struct Case {
        int m, n;
        std::optional<double> drive;
        ProductLevel expected;
    };
    // The level falls by (|M| - 1) times the drive above the reference, whatever the signs of M
    // and N. At drive 0 against -10, (2, 2) goes from 74 to 64 and (3, 3) from 50 to 30, |M| = 1
    // stays put, and |M| = 0 rises from 26 to 36. A 99 cell is not scaled, and indices outside the
    // rows give an unknown level.
    const Case cases[] = {
        {2, 2, 0, {LevelKind::Known, 64}},
        {-2, 2, -20, {LevelKind::Known, 84}},
        {3, -3, 0, {LevelKind::Known, 30}},
        {-3, -3, -20, {LevelKind::Known, 70}},
        {1, 3, 0, {LevelKind::Known, 13}},
        {-1, -3, -20, {LevelKind::Known, 13}},
        {0, 1, 0, {LevelKind::Known, 36}},
        {0, -1, std::nullopt, {LevelKind::Known, 26}},
        {2, 1, 0, {LevelKind::Negligible, 99}},
        {4, 1, 0, {}},
        {1, 4, 0, {}},
        {10, 1, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelOf(&t, c.m, c.n, c.drive), c.expected) << c.m << "," << c.n;
    // Without a reference drive the table stands as it is.
    t.pinRef.reset();
    EXPECT_EQ(levelOf(&t, 2, 2, 0), (ProductLevel{LevelKind::Known, 74}));
    EXPECT_EQ(levelOf(nullptr, 1, 1, 0), ProductLevel{});
}

TEST(LevelTableFile, AHugeBadTokenIsQuotedInABoundedPiece)
{
    const std::string text = "1 " + std::string(1'000'000, 'x') + "\n";
    const auto r = readLevelTable(text);
    ASSERT_TRUE(std::holds_alternative<TableError>(r));
    const std::string message = std::get<TableError>(r).text();
    // The size is in bytes, of which the ellipsis takes three in UTF-8.
    EXPECT_LT(message.size(), 120u);
    EXPECT_NE(message.find("xxx…'"), std::string::npos) << message;
}

TEST(ProductLevels, ADriveThatOverflowsALevelIsFound)
{
    LevelTable t;
    t.rows = {{99, 26}, {99, 0}, {99, 99, 74}, {99, 99, 99, 50}};
    struct Case {
        double drive;
        std::optional<double> pinRef;
        bool refused;
    };
    const Case cases[] = {
        {0, -10, false},
        {1e300, -10, false},            // absurd, yet every scaled level is a finite number
        {1.7e308, -10, true},           // twice it, for |M| = 3, overflows
        {0, -1e308, true},              // so does a reference at the end of the double line
        {1.7e308, std::nullopt, false}, // nothing to scale from: the levels stand
    };
    for (const Case& c : cases) {
        t.pinRef = c.pinRef;
        // Both refused cases must name (3, 3). The other cells of that row are 99 and stay
        // unscaled, while |M| = 0 and 2 use the difference only once, which still fits in a
        // double.
        const std::optional<UnscalableLevel> cell = findUnscalableLevel(t, c.drive);
        ASSERT_EQ(cell.has_value(), c.refused) << c.drive;
        if (cell) {
            EXPECT_NE(
                unscalableLevelText(t, c.drive, *cell).find("the level of |M| 3, |N| 3 scales to no finite"),
                std::string::npos);
        }
    }
}

TEST(ProductLevels, FloorAndUnknownDecideWhatCounts)
{
    LevelSettings s;
    s.floor = 60;
    EXPECT_TRUE(counts({LevelKind::Known, 59.9}, s));
    // The comparison is strict: a level exactly at the floor does not count.
    EXPECT_FALSE(counts({LevelKind::Known, 60}, s));
    EXPECT_TRUE(counts({LevelKind::Known, -5}, s));
    EXPECT_TRUE(counts({}, s));
    // With the floor above 99, a comparison by value would let the negligible cell count, so this
    // shows that its kind decides.
    s.floor = 200;
    EXPECT_FALSE(counts({LevelKind::Negligible, 99}, s));
    s.countUnknown = false;
    EXPECT_FALSE(counts({}, s));
}

} // namespace
} // namespace kalvo::plan
