/*
 * Checks the JSON form of a plan in both directions and the step that turns it into something to
 * plan. Documents built in memory go through writePlan and parsePlan and must come back equal.
 * Malformed texts go through parsePlan alone and are judged by the start of their error message.
 * The later tests carry a PlanDocument on to chainRequestOf, which loads the tables and filters it
 * names relative to a folder, or to planFile, which also plans the chain. Tests that need real
 * files build a folder under the system's temporary directory and remove it at the end.
 */
#include "plan/plan_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace kalvo::plan {
namespace {

// A document whose values are hard to carry through text. It is only written and read back, never
// planned, so the numbers need not make a sensible chain. Between them the three stages give
// levels as an inline table, as a file name and not at all, and a filter as a specification, as a
// file name and not at all.
PlanDocument awkward()
{
    PlanDocument plan;
    plan.unit = Unit::GHz;
    plan.inMin = 0.1;
    // The next double above 2. It takes 17 significant digits to write: with 16 it would come back
    // as exactly 2 and the documents would differ.
    plan.inMax = 2.0000000000000004;
    plan.drive = -7.25;
    plan.preselector = "bandpass:ideal:f1=0.05:f2=2.5:floor=60";
    PlanStage first;
    first.lo = 3.05;
    first.wanted = {1, 1};
    // With nx at 0 below, these are the two ends of the range the parser accepts, 0 to 9.
    first.mx = 9;
    first.nx = 0;
    LevelTable table;
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // Rows of unequal length, one of them empty, and an unknown cell between two known ones: the
    // gap must keep its place, or 70 would move from column 2 to column 1. NaN differs from
    // itself, so the round trip also relies on document equality matching one unknown cell with
    // another.
    table.rows = {{99, 26}, {}, {15, unknown, 70}};
    table.pinRef = -10;
    first.levels = table;
    // Far too small for a fixed number of decimals, which would turn it into zero.
    first.gainDb = -1e-300;
    first.filter = "lowpass:chebyshev:order=5:fc=6:ripple=0.5";
    PlanStage second;
    second.lo = 25.5;
    second.wanted = {-1, 1};
    second.levels = std::string("tables/mixer 2.txt");
    second.filter = "rf filter.s2p";
    PlanStage third;
    third.lo = 1e9;
    third.wanted = {1, -1};
    plan.stages = {first, second, third};
    // As doubles, -0.0 and 0.0 compare equal, so a sign lost in parsing can slip past a comparison
    // of values. Comparing the two written texts is what can show it.
    plan.outMin = -0.0;
    plan.outMax = 1e308;
    plan.floor = 40;
    plan.countUnknown = false;
    return plan;
}

// Each document is written, parsed, compared and written again. A new field of the document is
// covered here only once one of these plans gives it a value other than its default.
TEST(PlanFile, AWrittenPlanReadsBackIdentical)
{
    PlanDocument minimal;
    minimal.inMin = 1;
    minimal.inMax = 2;
    // Apart from the LO everything in this stage is a default, so whatever the writer emits or
    // leaves out for defaults must be accepted by the parser.
    minimal.stages = {PlanStage{}};
    minimal.stages[0].lo = 10;
    // Converters: a DAC first, then an ADC with an unknown harmonic and interleaved cores.
    PlanDocument sampled = minimal;
    PlanStage dac;
    dac.kind = StageKind::Dac;
    dac.lo = 122.88;
    // Harmonic levels start at HD2, so this is 70 for HD2 and an unknown HD3. The ADC below has
    // the unknown first: dropping it instead of writing a placeholder would turn its 65.5 from HD3
    // into HD2.
    dac.sampling.harmonics = {70, std::nullopt};
    // Hold belongs to a DAC and interleave to an ADC. The parser refuses either key on the other
    // kind, so the two converters together are needed to cover both.
    dac.sampling.hold = Hold::Rz;
    dac.sampling.images = 7;
    dac.filter = "lowpass:ideal:fc=60:floor=80";
    PlanStage adc;
    adc.kind = StageKind::Adc;
    adc.lo = 3000;
    adc.sampling.harmonics = {std::nullopt, 65.5, 80};
    adc.sampling.pinRef = -1;
    adc.sampling.interleave = 4;
    adc.sampling.interleaveDb = 60;
    adc.sampling.offsetDb = 1e-300;
    adc.gainDb = -3;
    // LO sources: a multiplier with its leaks, a PLL with its loop.
    PlanStage multiplied = minimal.stages[0];
    // The synthesizer at 2.5 times the factor 4 gives the LO of 10 copied from the minimal stage.
    // The last three values belong to a PLL and stay at 0 here.
    multiplied.source = {LoSource::Kind::Multiplier, 2.5, 4, {{5, 30.5}, {3, 1e-300}}, 0, 0, 0};
    PlanStage locked = minimal.stages[0];
    locked.source = {LoSource::Kind::Pll, 0, 1, {}, 50, 0.5, 60};
    sampled.stages = {dac, multiplied, adc};
    PlanDocument sourced = minimal;
    sourced.stages = {locked, multiplied};
    // The last value is the number of stages before the point where the clock couples: 0 is the
    // chain's input, and 2 is after the second of this plan's two stages. The second clock also
    // checks that an empty name survives.
    sourced.clocks = {{"ref", 20, {40, 50.5}, 0}, {"", 1e-300, {1e300}, 2}};
    for (const PlanDocument& plan : {awkward(), minimal, sampled, sourced}) {
        const std::string text = writePlan(plan);
        const auto back = parsePlan(text);
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, plan) << text;
        // Writing must be stable: a plan that is read and saved again without a change gives the
        // same text, character for character.
        EXPECT_EQ(writePlan(*back), text);
    }
}

// Each row pairs a text with the beginning of the message it must produce. For a problem inside
// the document that beginning is the path of the key, with list positions counted from 0.
TEST(PlanFile, EveryRefusalNamesItsPath)
{
    const std::string stage = R"({"lo": 3050, "wanted": [1, 1], "mx": 5, "nx": 5})";
    // Wraps stages in an otherwise valid version 1 plan, so that a row shows just the part that is
    // wrong. The second argument lands after the closing bracket of the stages and must therefore
    // bring its own leading comma.
    auto with = [&](const std::string& stages, const std::string& more = "") {
        return R"({"kalvo_plan": 1, "input": {"min": 1, "max": 2}, "stages": [)" + stages + "]" + more + "}";
    };
    // Some rows break more than one rule and so also fix the order of the checks. With "min" given
    // as a string and no stages at all, the answer must be about input.min; with version 3 and an
    // empty input, it must be about the version.
    const std::pair<std::string, std::string> cases[] = {
        {"[1, 2]", "the plan: expected an object, found a list"},
        {"{", "not a JSON document: line 1, column 2: syntax error"},
        {R"({"input": {"min": 1, "max": 2}, "stages": []})", "kalvo_plan: missing, required key"},
        {R"({"kalvo_plan": 3, "input": {}, "stages": []})",
         "kalvo_plan: version 3 is newer than this program reads (2)"},
        {R"({"kalvo_plan": 2, "unit": "MHz"})", "chain: the design has no chain to plan"},
        {with(stage, R"(, "unit": "THz")"), "unit: expected Hz, kHz, MHz or GHz"},
        {R"({"kalvo_plan": 1, "input": {"min": "1", "max": 2}, "stages": []})",
         "input.min: expected a number, found a string"},
        {R"({"kalvo_plan": 1, "input": {"min": 1, "max": 2, "drive": 3}, "stages": []})",
         "input.drive: unknown key"},
        {with(""), "stages: expected 1 to 3 stages, found 0"},
        {with(stage + "," + stage + "," + stage + "," + stage), "stages: expected 1 to 3 stages, found 4"},
        {with(stage + R"(, {"lo": "x"})"), "stages[1].lo: expected a number, found a string"},
        {with(R"({"lo": 1, "wanted": [2, 1], "mx": 1, "nx": 1})"),
         "stages[0].wanted: expected [M, N] with M and N each 1 or -1"},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 10, "nx": 1})"),
         "stages[0].mx: expected a whole number from 0 to 9"},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 1.5, "nx": 1})"),
         "stages[0].mx: expected a whole number from 0 to 9"},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 1, "nx": 1, "levels": 4})"),
         "stages[0].levels: expected a table file's name or {\"rows\": ...}, found a number"},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 1, "nx": 1, "levels": {"rows": [[1, "x"]]}})"),
         "stages[0].levels.rows[0][1]: expected a number, found a string"},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 1, "nx": 1, "levels": {"pin_ref": -10}})"),
         "stages[0].levels: missing, required key \"rows\""},
        {with(R"({"lo": 1, "wanted": [1, 1], "mx": 1, "nx": 1, "gain": 3})"), "stages[0].gain: unknown key"},
        {with(stage, R"(, "output": {"min": 1})"), "output: missing, required key \"max\""},
        {with(stage, R"(, "unknown": "skip")"), "unknown: expected \"count\" or \"ignore\""},
        {with(stage, R"(, "floor": 40)"), "floor: unknown key"},
        // Integers past 2^63 wrapped to -1, and the most negative one reached std::abs.
        {with(R"({"lo": 1, "wanted": [1, 18446744073709551615], "mx": 1, "nx": 1})"),
         "stages[0].wanted: expected [M, N] with M and N each 1 or -1"},
        {with(R"({"lo": 1, "wanted": [-9223372036854775808, 1], "mx": 1, "nx": 1})"),
         "stages[0].wanted: expected [M, N] with M and N each 1 or -1"},
        {R"({"kalvo_plan": 18446744073709551615, "input": {}, "stages": []})",
         "kalvo_plan: version 18446744073709551615 is newer"},
        {with(R"({"kind": "sampler", "fs": 1})"), "stages[0].kind: expected \"mixer\", \"adc\" or \"dac\""},
        {with(R"({"kind": "adc", "lo": 1})"), "stages[0]: missing, required key \"fs\""},
        {with(R"({"kind": "adc", "fs": 0})"), "stages[0].fs: expected a sample rate above 0"},
        {with(R"({"kind": "adc", "fs": 1, "harmonics": [70, "x"]})"),
         "stages[0].harmonics[1]: expected a number, found a string"},
        {with(R"({"kind": "adc", "fs": 1, "harmonics": [1, 2, 3, 4, 5, 6, 7, 8, 9]})"),
         "stages[0].harmonics: expected at most 8 levels (HD2 to HD9), found 9"},
        {with(R"({"kind": "adc", "fs": 1, "interleave": 3})"), "stages[0].interleave: expected 1, 2, 4 or 8"},
        {with(R"({"kind": "adc", "fs": 1, "hold": "nrz"})"), "stages[0].hold: unknown key"},
        {with(R"({"kind": "dac", "fs": 1, "hold": "sinc"})"), "stages[0].hold: expected \"nrz\" or \"rz\""},
        {with(R"({"kind": "dac", "fs": 1, "interleave": 2})"), "stages[0].interleave: unknown key"},
        {with(R"({"kind": "dac", "fs": 1, "images": 0})"),
         "stages[0].images: expected a whole number from 1"},
        {with(R"({"kind": "adc", "fs": 1, "mx": 3})"), "stages[0].mx: unknown key"},
        {with(R"({"lo": 10, "wanted": [1, 1], "mx": 1, "nx": 1, "source": {"kind": "vco"}})"),
         "stages[0].source.kind: expected \"tone\", \"multiplier\" or \"pll\""},
        {with(R"({"lo": 10, "wanted": [1, 1], "mx": 1, "nx": 1, "source": {"kind": "multiplier", "synth": 2.5,
                   "factor": 10}})"),
         "stages[0].source.factor: expected a whole number from 1 to 9"},
        {with(R"({"lo": 10, "wanted": [1, 1], "mx": 1, "nx": 1, "source": {"kind": "multiplier", "synth": 2.5,
                   "factor": 4, "leaks": [[5, "loud"]]}})"),
         "stages[0].source.leaks[0][1]: expected a number, found a string"},
        {with(R"({"lo": 10, "wanted": [1, 1], "mx": 1, "nx": 1, "source": {"kind": "multiplier", "synth": 2.5,
                   "factor": 4, "leaks": [[4, 30]]}})"),
         "stages[0].source.leaks[0][0]: expected a harmonic other than the factor"},
        {with(
             R"({"lo": 10, "wanted": [1, 1], "mx": 1, "nx": 1, "source": {"kind": "pll", "pd": 0, "loop_bw": 1,
                   "spur_dbc": 60}})"),
         "stages[0].source.pd: expected a phase detector frequency above 0"},
        {with(R"({"kind": "adc", "fs": 1, "source": {"kind": "tone"}})"), "stages[0].source: unknown key"},
        {with(stage, R"(, "clocks": [{"f": 20, "harmonics_dbc": []}])"),
         "clocks[0].harmonics_dbc: expected a list of 1 to 1000 levels"},
        {with(stage, R"(, "clocks": [{"f": 20, "harmonics_dbc": [40], "after": 4}])"),
         "clocks[0].after: expected a whole number from 0 to 3"},
        {with(stage, R"(, "path_limit": 0)"), "path_limit: expected a whole number from 1 to 10000000"},
        // The last of two equal keys used to win unseen.
        {with(stage, R"(, "floor_db": 99, "floor_db": 10)"), "floor_db: the key is given twice"},
        {with(stage, R"(, "stages": [])"), "stages: the key is given twice"},
        {with(R"({"lo": 1, "lo": 2, "wanted": [1, 1], "mx": 1, "nx": 1})"),
         "stages[0].lo: the key is given twice"},
    };
    for (const auto& [text, problem] : cases) {
        const auto plan = parsePlan(text);
        ASSERT_FALSE(plan) << text;
        // Only the prefix is compared, so a row may stop before the end of a long message. A
        // message shorter than the prefix simply compares unequal.
        EXPECT_EQ(plan.error().text.substr(0, problem.size()), problem) << plan.error().text;
    }
}

// A 408-byte file once asked for 8 million listed paths and 5 GB: a file lists at most kFilePathLimit, the
// command line (the request's own limit) more.
TEST(PlanFile, AFileAsksForNoMorePathsThanMemoryHoldsComfortably)
{
    const auto plan = parsePlan(R"({"kalvo_plan": 1, "input": {"min": 1, "max": 2}, "path_limit": 10000000,
        "stages": [{"lo": 100, "wanted": [-1, 1], "mx": 1, "nx": 1}]})");
    ASSERT_TRUE(plan) << plan.error().text;
    EXPECT_EQ(plan->pathLimit, std::optional<std::size_t>(10'000'000)); // read as written, and written back
    const auto request = chainRequestOf(*plan, "");
    ASSERT_TRUE(request) << request.error().text;
    // The limit is lowered when the request is made, not when the file is parsed, which is why the
    // document above still holds 10000000.
    EXPECT_EQ(request->limit, kFilePathLimit);
    // Here the caller passes a limit of its own, which replaces the file's and is not lowered to
    // kFilePathLimit. A single mixer with mx and nx of 1 has few products, so planning under the
    // highest limit costs little.
    const auto asked = planFile({*plan, "", kHighestPathLimit});
    ASSERT_TRUE(asked) << asked.error().text;
    EXPECT_EQ((*asked)->request.limit, kHighestPathLimit);
}

TEST(PlanFile, AHugeNumberIsQuotedShortWithItsPath)
{
    // A million digits is valid JSON but far beyond the range of a double. The message has to name
    // the key without carrying the whole number along.
    const std::string text = R"({"kalvo_plan": 1, "input": {"min": 1, "max": )" + std::string(1000000, '9') +
                             R"(}, "stages": []})";
    const auto plan = parsePlan(text);
    ASSERT_FALSE(plan);
    // On failure only the first 200 characters are printed, so that a message that did quote the
    // number would not flood the log.
    EXPECT_EQ(plan.error().text.substr(0, 11), "input.max: ") << plan.error().text.substr(0, 200);
    EXPECT_LT(plan.error().text.size(), 400u);
}

TEST(PlanFile, AFileOutsideThePlansFolderIsNamedButNotQuoted)
{
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's folders.
    const std::filesystem::path top =
        std::filesystem::temp_directory_path() / ("kalvo-plan-outside-" + std::to_string(::getpid()));
    std::filesystem::create_directories(top / "plans" / "tables");
    std::ofstream(top / "secret") << "root:*:20228:0:99999:7:::\n";
    std::ofstream(top / "plans" / "tables" / "bad.txt") << "99 x1\n";
    // The link's own path lies inside the plans folder and only its target is outside, so
    // comparing path text is not enough: the link has to be followed.
    std::filesystem::create_symlink(top / "secret", top / "plans" / "link.txt");
    const std::string dir = (top / "plans").string();
    PlanDocument plan;
    plan.inMin = 1;
    plan.inMax = 2;
    PlanStage s;
    s.lo = 100;
    plan.stages = {s};
    // Three ways out of the folder: climbing with "..", an absolute path and a link. Each must
    // give the position of the problem in the file but none of its text.
    for (const std::string& name :
         std::vector<std::string>{"../secret", (top / "secret").string(), "link.txt"}) {
        plan.stages[0].levels = name;
        const auto request = chainRequestOf(plan, dir);
        ASSERT_FALSE(request) << name;
        EXPECT_EQ(request.error().text.find("root"), std::string::npos) << request.error().text;
        EXPECT_NE(request.error().text.find("line 1, column 1: the text there is not a number"),
                  std::string::npos)
            << request.error().text;
        // The filter now names the same file as the levels, and the list expected below has one
        // entry: a file used twice is reported once.
        plan.stages[0].filter = name;
        // The reported path is the folder and the name joined as they stand, so "../secret" is
        // expected with its ".." still in it.
        const std::string expected = name.starts_with('/') ? name : dir + "/" + name;
        EXPECT_EQ(filesOutsideFolder(plan, dir), std::vector<std::string>{expected});
        // Cleared so that in the next round the levels are again the only file chainRequestOf can
        // refuse.
        plan.stages[0].filter.clear();
    }
    // A file inside the folder is quoted as before.
    plan.stages[0].levels = std::string("tables/bad.txt");
    const auto inside = chainRequestOf(plan, dir);
    ASSERT_FALSE(inside);
    EXPECT_NE(inside.error().text.find("'x1' is not a number"), std::string::npos) << inside.error().text;
    EXPECT_TRUE(filesOutsideFolder(plan, dir).empty());
    std::filesystem::remove_all(top);
}

TEST(PlanFile, FilesAreFoundBesideThePlanAndTheirProblemsNamed)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kalvo-plan-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "tables");
    // After the Pin_ref line each line is one row, counted from 0. The lone 15 is row 2, column 0,
    // which the lookup at (2, 0) below reads.
    std::ofstream(dir / "tables" / "mixer.txt") << "Pin_ref = -10\n99 40\n20 0\n15\n";
    // A two-port Touchstone file in dB: the second pair of each line is S21, -1 dB at 100 and -3
    // dB at 200. Halfway, at 150, that is -2 dB, and the filter reports it as a positive loss of
    // 2.
    std::ofstream(dir / "if.s2p") << "# MHz S DB R 50\n100 0 0 -1 0 0 0 0 0\n200 0 0 -3 0 0 0 0 0\n";
    PlanDocument plan;
    plan.inMin = 1;
    plan.inMax = 2;
    PlanStage s;
    s.lo = 100;
    s.levels = std::string("tables/mixer.txt");
    s.filter = "if.s2p";
    plan.stages = {s};
    const auto request = chainRequestOf(plan, dir.string());
    ASSERT_TRUE(request) << request.error().text;
    ASSERT_TRUE(request->stages[0].levels);
    EXPECT_EQ(request->stages[0].levels->at(2, 0), 15);
    EXPECT_EQ(request->stages[0].filter->at(150), 2);

    plan.stages[0].levels = std::string("tables/none.txt");
    const auto missing = chainRequestOf(plan, dir.string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text.substr(0, 17), "stages[0].levels:");
    EXPECT_NE(missing.error().text.find("none.txt"), std::string::npos);
    // The missing table has to go first, or the request could be refused for it again instead of
    // for the preselector.
    plan.stages[0].levels = {};
    // A band-pass specification with its lower edge but no f2. The problem must be reported under
    // the key that holds the text, here input.preselector.
    plan.preselector = "bandpass:ideal:f1=1";
    const auto badFilter = chainRequestOf(plan, dir.string());
    ASSERT_FALSE(badFilter);
    EXPECT_EQ(badFilter.error().text.substr(0, 18), "input.preselector:");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kalvo::plan
