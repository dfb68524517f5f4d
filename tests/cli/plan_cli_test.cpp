/*
 * Runs the command line tools in-process and checks their exit codes, standard output and error
 * text. The fixture gives each test a directory of its own, where input files are written before
 * their paths are passed as arguments. Expected outputs are mostly exact text, with numbers that
 * can be worked out by hand from the frequencies and tables in the test. Refusals are tables of
 * arguments and message fragments run through one loop. A last test, outside the fixture, walks
 * the table of plan fields and holds it against the options of three tools.
 */
#include "cli/ifsearch_cli.h"
#include "cli/plan_cli.h"
#include "cli/spurs_cli.h"
#include "plan/fields.h"
#include "support/cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace kalvo {
namespace {

using test::CliRun;
using test::runTool;

// Runs one `kalvo-plan` command and returns its exit code and both output streams. The name passed
// here is the one the tool puts before its messages, as the refusals below expect.
CliRun plan(std::vector<std::string> args)
{
    return runTool(runPlanCli, "kalvo-plan", args);
}

// Gives each test an empty place for its input files and removes it afterwards. Plans name their
// table files without a directory, so such files must be written here beside the plan.
class PlanCli : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time apart, and the test's
        // name keeps tests of one process apart.
        m_dir = std::filesystem::temp_directory_path() /
                ("kalvo-plan-tool-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // GoogleTest calls this after a failed ASSERT too, so a test that stops early still has its
    // files removed.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Writes the text under the test's directory and returns the full path. A second call with the
    // same name replaces the file.
    std::string file(const char* name, const std::string& text)
    {
        const std::filesystem::path p = m_dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the tool finds the whole text.
        std::ofstream(p) << text;
        return p.string();
    }
    std::filesystem::path m_dir;
};

TEST_F(PlanCli, FilterPrintsAttenuationAndWhetherTheDataReach)
{
    const CliRun analytic = plan({"filter", "lowpass:butterworth:order=5:fc=100", "--at", "100,200"});
    EXPECT_EQ(analytic.code, 0) << analytic.err;
    // An order 5 Butterworth loses 10 log10(1 + (f/fc)^10): at 100 that is 10 log10(2) = 3.01 dB,
    // at 200 it is 10 log10(1025) = 30.107 dB. A formula has no end to its data, so the last
    // column is 1.
    EXPECT_EQ(analytic.out, "frequency,attenuation_db,inside_data\n"
                            "100,3.0102999566398121,1\n200,30.107238653917733,1\n");
    // The file is in GHz, the user's frequencies in MHz.
    const std::string s2p = file("f.s2p", "# GHz S DB R 50\n1 0 0 -1 0 0 0 0 0\n2 0 0 -3 0 0 0 0 0\n");
    // The third number of each data line is the through loss in dB, 1 at 1 GHz and 3 at 2 GHz.
    // 1500 MHz lies halfway and gives 2; 500 and 2500 lie outside and take the nearest end's value
    // with the flag at 0. The rows keep the order in which the frequencies were asked for.
    const CliRun measured = plan({"filter", s2p, "--unit", "MHz", "--at", "1500,500,2500"});
    EXPECT_EQ(measured.code, 0) << measured.err;
    EXPECT_EQ(measured.out, "frequency,attenuation_db,inside_data\n1500,2,1\n500,1,0\n2500,3,0\n");
    // A high-pass at 0 Hz rejects without end, said in words; a far edge stays a number.
    const CliRun infinite = plan({"filter", "highpass:butterworth:order=3:fc=1", "--at", "0,5e-324"});
    EXPECT_EQ(infinite.code, 0) << infinite.err;
    // 5e-324 is read as the smallest positive double, 4.94e-324. Its loss is 60 x 323.306 =
    // 19398.37 dB, although fc/f alone is already too large for a double, so the answer cannot
    // come from forming that ratio directly.
    EXPECT_EQ(infinite.out, "frequency,attenuation_db,inside_data\n0,infinite,1\n4.9406564584124654e-324,"
                            "19398.372920586949,1\n");
}

// Each case pairs arguments with a fragment of the message they must cause. The fragments say
// which option, file or line is at fault, so rewording a message means changing it here too.
TEST_F(PlanCli, RefusesWithExit2AndTheProblemNamed)
{
    const std::string broken =
        file("broken.s2p", "# MHz S DB R 50\n100 0 0 -1 0 0 0 0 0\n90 0 0 -1 0 0 0 0 0\n");
    const std::string badMask = file("mask.txt", "100 60\n50 70\n");
    // The arguments shared by the receiver cases, so that each case has to add only the option it
    // is about.
    const std::vector<std::string> receiver{"responses", "--lo", "1800", "--in-min", "2000", "--in-max",
                                            "2050",      "--mx", "2",    "--nx",     "2"};
    // Works on a copy, as the cases build on the same base. An option given again takes its later
    // value: `--nx 10` after the base's `--nx 2` is refused for the 10.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = receiver;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Some cases sit exactly on a bound. With an IF of 30 below a band from 20 to 100 the LO f -
    // 30 reaches 0 at 30, inside the band; an IF of 1 with a channel 2 wide equals half the
    // channel, and it has to be above it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{},
         "kalvo-plan: name a command, filter, responses, tune, run, ifmap, search, emissions, identify, "
         "leaks, "
         "boundary, clock, adc, dac, fsmap, diff or report"},
        {{"run"}, "kalvo-plan: run takes one plan file"},
        {{"run", file("typo.json", R"({"kalvo_plan": 1, "input": {"min": 1, "max": 2}, "stage": []})")},
         "typo.json: stages: missing, required key"},
        {{"spurs"}, "kalvo-plan: unknown command 'spurs'"},
        {{"filter", "--at", "1"}, "filter needs a FILTER"},
        {{"filter", "lowpass:butterworth:fc=1", "--at", "1"}, "needs order=N"},
        {{"filter", "lowpass:butterworth:order=2:fc=-1:centre=if", "--at", "1"},
         "filter: centre=if follows a chain stage's wanted output"},
        {{"filter", broken, "--at", "1"}, "broken.s2p: line 3: the frequencies do not increase"},
        {{"filter", "lowpass:ideal:fc=1:floor=9", "--at", "1,x"},
         "--at needs finite numbers apart by commas, not 'x'"},
        {{"filter", "lowpass:ideal:fc=1:floor=9", "--at", "1", "--unit", "THz"},
         "--unit must be Hz, kHz, MHz or GHz"},
        {with({"--span", "1"}), "--span needs S0,S1"},
        {with({"--span", "5,1"}), "--span: the interferer span is inverted"},
        {with({"--mask", badMask}), "--mask: " + badMask + ": line 2: the frequencies go down"},
        {with({"--pre-filter", "bandpass:butterworth:order=3:f1=5"}),
         "--pre-filter: filter 'bandpass:butterworth"},
        {with({"--nx", "10"}), "Nx exceded max range"},
        {{"responses", "--lo", "1"}, "--in-min is missing"},
        {{"tune", "--band", "40,100", "--if", "30", "--bandwidth", "2", "--side", "low", "--order", "2",
          "--mx", "1"},
         "--order sets both harmonic limits"},
        {{"tune", "--band", "20,100", "--if", "30", "--bandwidth", "2", "--side", "low", "--order", "2"},
         "the LO = f - IF reaches 0 at 30"},
        {{"tune", "--band", "40,100", "--if", "1", "--bandwidth", "2", "--side", "high", "--order", "2"},
         "the IF 1 must lie above half its channel, 1"},
        {{"tune", "--band", "40,100", "--if", "30", "--bandwidth", "2", "--side", "up", "--order", "2"},
         "--side must be low, high or sum, not 'up'"},
        {{"tune", "--band", "40", "--if", "30", "--bandwidth", "2", "--side", "low", "--order", "2"},
         "--band needs R0,R1"},
        {{"tune", "--band", "40,100", "--if", "30", "--bandwidth", "2", "--side", "low", "--order", "2",
          "--preselector", "fixed:9"},
         "--preselector: a fixed preselector is fixed:F1:F2"},
    };
    // The checks do not stop at a failure, so one run shows each case that went wrong, labelled
    // with its message.
    for (const auto& [args, message] : cases) {
        const CliRun run = plan(args);
        EXPECT_EQ(run.code, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // A refused command prints nothing on standard output, so a script reading it cannot take
        // part of an answer for a whole one.
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(PlanCli, ResponsesGiveTheCheckRowInCsvAndJson)
{
    // Rows are m and columns n, counted from 0 and without signs: the 30 at the end of the second
    // row is the level of (1,-2) and of (-1,2) alike.
    const std::string table = file("mixer.txt", "Pin_ref = -10\n99 40 50\n20 0 30\n50 60 74\n");
    const std::vector<std::string> args{"responses", "--lo",    "1800", "--in-min",      "2000", "--in-max",
                                        "2050",      "--mx",    "2",    "--nx",          "2",    "--levels",
                                        table,       "--floor", "70",   "--sensitivity", "-110"};
    const CliRun csv = plan(args);
    ASSERT_EQ(csv.code, 0) << csv.err;
    // Each response is the input range that lands on the wanted output of 200 to 250. For (2,-1),
    // 2f - 1800 covers it from 1000 to 1025. With m = 1 the level moves one for one: -110 + 30 =
    // -80. For (2,0) it is (-110 + 50 - 10) / 2 = -35, 75 above the sensitivity. The (2,-2) entry
    // of 74 is past the floor of 70 and is not listed.
    EXPECT_EQ(csv.out,
              "m,n,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,input_referred_dbm,margin_db,"
              "mask_margin_db,name,inverted\n"
              "1,-1,2000,2050,200,250,0,,-110,0,,wanted,0\n"
              "1,-2,3800,3850,200,250,30,,-80,30,,spur,0\n"
              "-1,1,1550,1600,200,250,0,,-110,0,,image,1\n"
              "-1,2,3350,3400,200,250,30,,-80,30,,spur,1\n"
              // |M| = 2: P* = (-110 + T - 10) / 2.
              "2,-1,1000,1025,200,250,60,,-30,80,,spur,0\n"
              "-2,1,775,800,200,250,60,,-30,80,,spur,1\n"
              "1,0,200,250,200,250,20,,-90,20,,feedthrough,0\n"
              "2,0,100,125,200,250,50,,-35,75,,feedthrough,0\n");
    std::vector<std::string> jsonArgs = args;
    // The second `--floor` overrides the 70 already in the arguments, so that the product at 74 dB
    // appears in the answer.
    jsonArgs.insert(jsonArgs.end(), {"--floor", "99", "--format", "json"});
    const CliRun json = plan(jsonArgs);
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    // Set only when the row turns up; without it the loop would pass on a list that lacks the
    // product.
    bool found = false;
    for (const nlohmann::json& r : doc["responses"])
        if (r["m"] == 2 && r["n"] == -2) {
            // Pin_ref -10 dBm, T(2,2) = 74, P_s = -110 dBm: P* = -23 dBm, 87 dB of margin.
            EXPECT_EQ(r["input_referred_dbm"], -23.0);
            EXPECT_EQ(r["margin_db"], 87.0);
            EXPECT_EQ(r["name"], "half-if");
            found = true;
        }
    EXPECT_TRUE(found);
    // The output band is 2000 - 1800 to 2050 - 1800, and the wanted product is the one with n =
    // -1.
    EXPECT_EQ(doc["output_band"]["min"], 200.0);
    EXPECT_EQ(doc["wanted"]["n"], -1);
}

TEST_F(PlanCli, TuneListsResponsesBirdiesAndRangesExactly)
{
    // 40..100 tuned, IF 30 of 2, low side, fundamentals: the LO heard at 59..61, the image from 99.
    const std::vector<std::string> args{"tune", "--band", "40,100", "--if",    "30", "--bandwidth",
                                        "2",    "--side", "low",    "--order", "1"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = args;
        all.insert(all.end(), extra.begin(), extra.end());
        return plan(all);
    };
    const CliRun responses = with({});
    ASSERT_EQ(responses.code, 0) << responses.err;
    // The LO is f - 30. The image lies 60 below the channel, from 38 to 40 when tuned to 99, and
    // so first touches the band's lower end of 40 there. The LO row has no input frequencies, as
    // it needs no input signal, and its four columns are empty.
    EXPECT_EQ(responses.out,
              "m,n,ft_min,ft_max,low_at_ft_min,high_at_ft_min,low_at_ft_max,high_at_ft_max,suppression,name\n"
              "-1,1,99,100,38,40,39,41,,image\n"
              "0,1,59,61,,,,,,lo\n");
    // The LO falls on the IF exactly at 60; the channel's half width of 1 spreads that to 59 to
    // 61.
    EXPECT_EQ(with({"--format", "birdies"}).out, "m,n,ft_min,ft_max,ft_exact,suppression\n0,1,59,61,60,\n");
    // What is left between the birdie and the image, each end naming what bounds it. Products hold
    // a comma and are therefore quoted. Nothing is listed above 99, where the image reaches to the
    // end of the band.
    EXPECT_EQ(
        with({"--format", "ranges"}).out,
        "ft_min,ft_max,below,above\n40,59,band edge,\"birdie (0,1)\"\n61,99,\"birdie (0,1)\",\"(-1,1)\"\n");
    // A preselector that tracks the channel 20 wide keeps the image out, but lets the IF itself (29..31) in
    // while f_t - 10 is at most 31.
    const nlohmann::json doc =
        nlohmann::json::parse(with({"--preselector", "tracking:20", "--format", "json"}).out);
    // Two responses again: the image has gone and the feedthrough has come in.
    ASSERT_EQ(doc["responses"].size(), 2u);
    EXPECT_EQ(doc["responses"][1]["name"], "feedthrough");
    EXPECT_EQ(doc["responses"][1]["ft_max"], 41.0);
    ASSERT_EQ(doc["ranges"].size(), 2u);
    // The first clean range now starts where the feedthrough ends, at 41, and the last one runs to
    // the end of the band because the image no longer cuts it at 99.
    EXPECT_EQ(doc["ranges"][0]["ft_min"], 41.0);
    EXPECT_EQ(doc["ranges"][1]["ft_max"], 100.0);
    EXPECT_EQ(doc["side"], "low");
}

TEST_F(PlanCli, SpursTakesAnOutputFilterAndTellsWhereItsDataEnd)
{
    // 44 - Fin from 26..40 lands on 4..18; the file covers 10..20 only.
    const std::string s2p = file("if.s2p", "# MHz S DB R 50\n10 0 0 -30 0 0 0 0 0\n20 0 0 0 0 0 0 0 0\n");
    // The table rates (1,1) at 0, (2,1) at 40 and (2,2) at 50 dB; the 99s keep the other products
    // out of the answer.
    const std::string table = file("mixer.txt", "99,99,99,99\n99,0,99,99\n99,40,50,99\n");
    const CliRun run =
        runTool(runSpursCli, "kalvo-spurs",
                {"--lo",      "44",   "--in-min",  "26",       "--in-max", "40",           "--mx",
                 "2",         "--nx", "2",         "--levels", table,      "--out-filter", s2p,
                 "--out-min", "0",    "--out-max", "30",       "--format", "segments"});
    ASSERT_EQ(run.code, 0) << run.err;
    // (2,-1): 40 + A(2F - 44) - A(44 - F) is worst from F = 34 on, where the spur reaches 24 (0 dB) and the
    // wanted 10 (30 dB): 10 dB; the first input of the worst is reported.
    EXPECT_EQ(run.out,
              "m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted,worst_fin,outside_filter_data\n"
              "-1,1,26,40,4,18,0,1,,0\n"
              "2,-1,26,37,8,30,10,0,34,1\n"
              "-2,2,29,40,8,30,20,0,34,1\n");
    // The warning goes to the error stream and the exit code stays 0, so the table on standard
    // output can still be read by a program.
    EXPECT_NE(run.err.find("warning: the filter's data cover 10 to 20; beyond them its end values hold"),
              std::string::npos)
        << run.err;
    const CliRun bad = runTool(runSpursCli, "kalvo-spurs",
                               {"--lo", "44", "--in-min", "26", "--in-max", "40", "--mx", "2", "--nx", "2",
                                "--out-filter", "lowpass:chebyshev:order=3:fc=5", "--format", "segments"});
    EXPECT_EQ(bad.code, 2);
    // The whole message is compared: tool, option, the filter as typed, then the reason. The
    // filter text is repeated so that the user can find it in a long command.
    EXPECT_EQ(bad.err,
              "kalvo-spurs: --out-filter: filter 'lowpass:chebyshev:order=3:fc=5': a chebyshev filter "
              "needs ripple=DB\n");
}

TEST_F(PlanCli, RunListsAChainsPathsWithTablesAndFiltersBesideThePlan)
{
    // The last row is shorter than the others and gives only the (2,0) product, at 15 dB. The
    // reference power equals the plan's drive of -10.
    file("mixer1.txt", "Pin_ref = -10\n99 99\n99 0\n15\n");
    // The loss is 0.7 dB up to 30000 and 0 from 30001 on, so the two paths of this chain meet
    // different losses in the same filter.
    file("rf.s2p", "# MHz S DB R 50\n29000 0 0 -0.7 0 0 0 0 0\n30000 0 0 -0.7 0 0 0 0 0\n"
                   "30001 0 0 0 0 0 0 0 0\n31000 0 0 0 0 0 0 0 0\n");
    const std::string chain = file("chain.json", R"({"kalvo_plan": 1, "unit": "MHz",
        "input": {"min": 2000, "max": 2050, "drive_dbm": -10},
        "stages": [
          {"lo": 3050, "wanted": [1, 1], "mx": 2, "nx": 2, "levels": "mixer1.txt",
           "filter": "bandpass:ideal:f1=3000:f2=6000:floor=60"},
          {"lo": 25500, "wanted": [1, 1], "mx": 1, "nx": 1, "levels": {"rows": [[99, 99], [99, 0]]},
           "gain_db": -8, "filter": "rf.s2p"}],
        "output": {"min": 29000, "max": 31000}, "unknown": "ignore"})");
    const CliRun csv = plan({"run", chain});
    EXPECT_EQ(csv.code, 0) << csv.err;
    // The wanted path goes 2000 + 3050 + 25500 = 30550. The doubled input gives 4000 and then
    // 29500. Its suppression is the table's 15 plus the 0.7 it loses in the last filter, where the
    // wanted path loses nothing: 15.7. The second stage's gain acts on both and does not show.
    EXPECT_EQ(csv.out, "path,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,inverted\n"
                       "\"(1,1)>(1,1)\",2000,2050,30550,30600,0,2000,0\n"
                       "\"(2,0)>(1,1)\",2000,2050,29500,29600,15.699999999999999,2000,0\n");
    const CliRun json = plan({"run", chain, "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    // The wanted path comes first with 0 dB, so the harmonic is the second entry.
    const auto& harmonic = doc["paths"][1];
    EXPECT_EQ(harmonic["path"], "(2,0)>(1,1)");
    // Stages report their own output frequencies: 2 x 2000 = 4000 after the first mixer, 2 x 2050
    // + 25500 = 29600 at the top of the second.
    EXPECT_EQ(harmonic["stages"][0]["f_min"], 4000);
    EXPECT_EQ(harmonic["stages"][1]["f_max"], 29600);
    EXPECT_NEAR(harmonic["stages"][1]["filter_min_db"].get<double>(), 0.7, 1e-12);
    EXPECT_EQ(doc["left_out"]["paths"], 0);

    // A limit lists the strongest paths and says on stderr how many more count.
    const CliRun one = plan({"run", chain, "--limit", "1"});
    // Reaching the limit is not an error. The list is cut and the exit code stays 0, so the error
    // stream is what tells the user that more paths count.
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "path,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,inverted\n"
                       "\"(1,1)>(1,1)\",2000,2050,30550,30600,0,2000,0\n");
    EXPECT_NE(one.err.find("1 more paths count but are past the limit of 1 listed (the strongest of them "
                           "15.699999999999999 dB below the wanted path)"),
              std::string::npos)
        << one.err;
    const auto limited = nlohmann::json::parse(plan({"run", chain, "--format", "json", "--limit", "1"}).out);
    // The JSON answer carries the same facts as fields, so a program need not read the error
    // stream.
    EXPECT_EQ(limited["left_out"]["paths"], 1);
    EXPECT_EQ(limited["path_limit"], 1);
    EXPECT_NEAR(limited["left_out"]["strongest_suppression"].get<double>(), 15.7, 1e-9);
    // A limit that would list nothing is refused.
    EXPECT_EQ(plan({"run", chain, "--limit", "0"}).code, 2);
}

TEST_F(PlanCli, RunPlansTheNamedPartOfADesignAsItsOwnCommandWould)
{
    // The tuning part holds the same values as the command built by hand below; the two must be
    // changed together.
    const std::string design = file("design.json", R"({"kalvo_plan": 2, "unit": "MHz",
        "tuning": {"band": [40, 100], "if": 30, "bandwidth": 2, "side": "low", "order": 1},
        "chain": {"input": {"min": 2000, "max": 2050},
                  "stages": [{"lo": 1800, "wanted": [1, -1], "mx": 1, "nx": 1}]}})");
    // Two parts answer: the part must be named, and the refusal says which there are.
    const CliRun unnamed = plan({"run", design});
    EXPECT_EQ(unnamed.code, 2);
    EXPECT_NE(unnamed.err.find("the design holds chain and tuning: name the part to plan"), std::string::npos)
        << unnamed.err;
    const std::vector<std::string> tune{"tune", "--band", "40,100", "--if",    "30", "--bandwidth",
                                        "2",    "--side", "low",    "--order", "1"};
    // Compares the text of each format in full, so the design reader and the command line options
    // have to arrive at the same plan.
    for (const char* format : {"responses", "birdies", "ranges", "json"}) {
        std::vector<std::string> byHand = tune;
        byHand.insert(byHand.end(), {"--format", format});
        const CliRun fromDesign = plan({"run", design, "--part", "tuning", "--format", format});
        EXPECT_EQ(fromDesign.code, 0) << fromDesign.err;
        EXPECT_EQ(fromDesign.out, plan(byHand).out) << format;
    }
    // `csv` is a format the tool knows, but not one for tuning. It is refused with the formats
    // that do apply instead of falling back to a default.
    const CliRun wrongFormat = plan({"run", design, "--part", "tuning", "--format", "csv"});
    EXPECT_EQ(wrongFormat.code, 2);
    EXPECT_NE(wrongFormat.err.find("does not apply to the tuning part: responses, birdies, ranges or json"),
              std::string::npos)
        << wrongFormat.err;
    // A part name the tool knows but this design lacks is answered with the parts it does have.
    const CliRun absent = plan({"run", design, "--part", "if-search"});
    EXPECT_EQ(absent.code, 2);
    EXPECT_NE(absent.err.find("the design has no if-search part (it has chain and tuning)"),
              std::string::npos)
        << absent.err;
    // Only the start of the header is checked, enough to show that the chain part answered and not
    // the tuning one.
    EXPECT_EQ(plan({"run", design, "--part", "chain"}).out.substr(0, 5), "path,");

    // A transmitter part answers as kalvo-plan emissions does.
    const std::string transmitter = file("transmitter.json", R"json({"kalvo_plan": 2, "unit": "MHz",
        "emissions": {"band": [28, 29.7], "if": 45, "side": "high", "order": 2, "power_dbm": 37,
                      "out_filter": "lowpass:chebyshev:order=5:fc=32:ripple=0.5", "limit": {"dbc": "43+10log(P)"
}
}
})json");
    for (const char* format : {"emissions", "worst", "ranges", "json"})
        EXPECT_EQ(plan({"run", transmitter, "--format", format}).out,
                  plan({"emissions", "--band", "28,29.7", "--if", "45", "--side", "high", "--order", "2",
                        "--power-dbm", "37", "--out-filter", "lowpass:chebyshev:order=5:fc=32:ripple=0.5",
                        "--limit", "43+10log(P)", "--format", format})
                      .out)
            << format;
}

// The exit code follows the diff convention: 0 for no difference, 1 for differences found, 2 for
// trouble.
TEST_F(PlanCli, DiffNamesTheInputsAndTheResultsThatMovedAndExitsAsDiffDoes)
{
    const std::string design = R"({"kalvo_plan": 2,
        "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},
        "levels": {"table": {"rows": [[99, 26, 35, 39], [24, 0, 35, 15], [73, 40, 74, 70], [67, 64, 69, 50]]}},
        "responses": {"sensitivity_dbm": -110, "span": [1, 5000]}})";
    std::string changed = design;
    // The searched text and its replacement are both 8 characters long, so a single cell, the
    // (2,1) level, goes from 40 to 45 and the rest of the design stays as it was.
    changed.replace(changed.find("[73, 40,"), 8, "[73, 45,");
    const std::string a = file("a.json", design), b = file("b.json", changed);
    const CliRun same = plan({"diff", a, a});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "");
    const CliRun different = plan({"diff", a, b});
    EXPECT_EQ(different.code, 1) << different.err;
    // Rows and columns count from 0. The table has no signs, so one changed cell moves both (2,-1)
    // and (-2,1). Their input ranges stay: 2f - 1000 covers the output of 100 to 200 from 550 to
    // 600, and 1000 - 2f covers it from 400 to 450.
    EXPECT_EQ(different.out,
              "input levels.table.rows[2][1]: 40.0 -> 45.0\n"
              "responses response (2,-1) moves: fin 550..600 at 40 dB -> fin 550..600 at 45 dB\n"
              "responses response (-2,1) moves: fin 400..450 at 40 dB -> fin 400..450 at 45 dB\n");
    // The results moved by 5 dB, within the tolerance of 10, and are dropped. A changed input is
    // named whatever the tolerance.
    EXPECT_EQ(plan({"diff", a, b, "--tolerance", "10"}).out, "input levels.table.rows[2][1]: 40.0 -> 45.0\n");
    // A file that is not valid JSON gives 2, not the 1 that means the designs differ.
    EXPECT_EQ(plan({"diff", a, file("bad.json", "{")}).code, 2);
}

TEST_F(PlanCli, AReportHoldsEveryRowTheToolsPrintAndIsTheSameButForItsDate)
{
    file("mixer.txt", "Pin_ref = -10\n99 26 35 39\n24 0 35 15\n73 40 74 70\n67 64 69 50\n");
    const std::string design = file("design.json", R"({"kalvo_plan": 2,
        "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},
        "levels": {"table": "mixer.txt"},
        "responses": {"sensitivity_dbm": -110},
        "tuning": {"band": [40, 100], "if": 30, "bandwidth": 2, "side": "low", "order": 1}})");
    const std::string one = (m_dir / "one.html").string(), two = (m_dir / "two.html").string();
    // The short and the long spelling of the output option are each used once, and the two pages
    // are then compared.
    ASSERT_EQ(plan({"report", design, "-o", one}).code, 0);
    ASSERT_EQ(plan({"report", design, "--output", two}).code, 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Cuts the text from the last paragraph opening before " UTC</p>" up to that mark. The two
    // reports are made one after the other, so their times can differ while the rest must match.
    auto withoutDate = [](std::string html) {
        const std::size_t at = html.find(" UTC</p>");
        return html.erase(html.rfind("<p>", at), at - html.rfind("<p>", at));
    };
    const std::string report = read(one);
    EXPECT_EQ(withoutDate(report), withoutDate(read(two)));
    // Every row the command line prints is a row of the report's table.
    for (const auto& [part, format] :
         {std::pair{"responses", "csv"}, std::pair{"tuning", "responses"}, std::pair{"tuning", "ranges"}}) {
        // The rows come from the `run` command on the same design, so the page is held against the
        // tool's own output and not against numbers copied into the test.
        const CliRun rows = plan({"run", design, "--part", part, "--format", format});
        ASSERT_EQ(rows.code, 0) << rows.err;
        std::istringstream lines(rows.out);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line)) {
            std::string html = "<tr>";
            std::string cell;
            bool quoted = false;
            // Turns a CSV line into the table row expected in the page. The comma added at the end
            // closes the last cell too. A comma inside quotes belongs to the cell, so
            // `61,99,"birdie (0,1)","(-1,1)"` becomes four cells, and the quotes themselves are
            // dropped.
            for (const char c : line + ",") {
                if (c == '"')
                    quoted = !quoted;
                else if (c == ',' && !quoted)
                    html += "<td>" + cell + "</td>", cell.clear();
                else
                    cell += c;
            }
            EXPECT_NE(report.find(html + "</tr>"), std::string::npos) << part << ": " << line;
        }
    }
    // The table file is named with its SHA-256.
    EXPECT_NE(report.find("<td>levels.table</td><td>mixer.txt</td><td>"), std::string::npos);
    // A page that cannot be written is said, exit 4.
    const CliRun nowhere = plan({"report", design, "-o", (m_dir / "none" / "x.html").string()});
    EXPECT_EQ(nowhere.code, 4);
    EXPECT_NE(nowhere.err.find("No such file or directory"), std::string::npos) << nowhere.err;
}

TEST_F(PlanCli, IfMapGivesTheExactPiecesAndRanksThem)
{
    const std::vector<std::string> receiver{"ifmap",  "--band",   "40,100",  "--bandwidth", "2",
                                            "--side", "low",      "--order", "1",           "--if-min",
                                            "20",     "--if-max", "35"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = receiver;
        all.insert(all.end(), extra.begin(), extra.end());
        return plan(all);
    };
    const CliRun map = with({});
    EXPECT_EQ(map.code, 0) << map.err;
    // The image's upper edge is f - 2 IF + 1. Tuned to 100 it stays at or above the band's 40 up
    // to an IF of 30.5, where the first piece ends. `worst_ft` fits the middle of each piece: at
    // 25.25 the image enters from 89.5, and at 32.75 the LO is heard from 2 x 32.75 - 1 = 64.5.
    EXPECT_EQ(map.out,
              "if_min,if_max,margin_db,worst_ft,limited_by\n20,30.5,0,89.5,image\n30.5,35,0,64.5,lo\n");
    const auto json = nlohmann::json::parse(with({"--format", "json"}).out);
    EXPECT_EQ(json["pieces"].size(), 2u);
    EXPECT_EQ(json["pieces"][0]["if_max"], 30.5);
    EXPECT_EQ(json["pieces"][1]["limited_by"], "lo");
    // The suggested IF is the middle of the piece: (20 + 30.5) / 2 = 25.25.
    EXPECT_EQ(with({"--format", "ranked", "--top", "1"}).out,
              "rank,if_min,if_max,margin_db,limited_by,if_pick\n1,20,30.5,0,image,25.25\n");
    std::vector<std::string> inverted = receiver;
    // Index 12 is the value after `--if-max`; 10 puts it below the `--if-min` of 20. Adding an
    // argument to the list above shifts this index.
    inverted[12] = "10";
    const CliRun refused = plan(inverted);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--if-min is above --if-max"), std::string::npos) << refused.err;
}

TEST_F(PlanCli, EmissionsHoldTheUpConverterAgainstItsLimitAndRefuseBadLimits)
{
    // Builds a six by six table, tab separated: 0 dB for the wanted (1,1), 40 for (2,1) and 99
    // elsewhere. That leaves one spur to stand out.
    std::string rows;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j)
            rows += (i == 1 && j == 1   ? "0"
                     : i == 2 && j == 1 ? "40"
                                        : "99") +
                    std::string(j < 5 ? "\t" : "\n");
    }
    const std::string table = file("levels.txt", rows);
    const std::vector<std::string> transmitter{"emissions",
                                               "--band",
                                               "28,29.7",
                                               "--if",
                                               "45",
                                               "--side",
                                               "high",
                                               "--order",
                                               "5",
                                               "--levels",
                                               table,
                                               "--out-filter",
                                               "lowpass:chebyshev:order=5:fc=32:ripple=0.5"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = transmitter;
        all.insert(all.end(), extra.begin(), extra.end());
        return plan(all);
    };
    // 5 W is 36.99 dBm, and 43 + 10 log10(5) = 49.99 dB below it is the -13 dBm limit checked
    // further down.
    const CliRun worst = with({"--power", "5", "--limit", "43+10log(P)", "--format", "worst"});
    ASSERT_EQ(worst.code, 0) << worst.err;
    std::istringstream lines(worst.out);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header, "m,n,fout_min,fout_max,ft_at_worst,level_dbc,level_dbm,limit_dbm,margin_db,name");
    std::vector<std::string> cells;
    // Appends an empty cell and reads into it, up to the next comma. The read that fails at the
    // end has already added a cell, which is why one is removed after the loop.
    for (std::istringstream cellsOf(row); cells.emplace_back(), std::getline(cellsOf, cells.back(), ',');)
        ;
    cells.pop_back();
    ASSERT_EQ(cells.size(), 10u) << row;
    // The LO runs 45 above the tuned frequency, so (2,-1) gives 90 - (f + 45) = 45 - f, which is
    // 17 at 28. The lower output edge and the levels are left out of this text comparison.
    EXPECT_EQ(cells[0] + "," + cells[1] + "," + cells[3] + "," + cells[4] + "," + cells[9],
              "2,-1,17,28,spur");
    EXPECT_NEAR(std::stod(cells[7]), -13.00, 5e-3);        // 49.99 dBc below 5 W
    EXPECT_NEAR(std::stod(cells[8]), -3.281 - 6.99, 5e-3); // the 43 dBc case's margin, 10log(5) stricter
    const auto json =
        nlohmann::json::parse(with({"--power-dbm", "37", "--limit", "43", "--format", "json"}).out);
    // The table's 40 dB becomes 39.719 relative to the carrier: at 28 the filter takes about 0.340
    // dB off the carrier, but at 17 only 0.059 off the spur. Against 43 that is a margin of
    // -3.281.
    EXPECT_NEAR(json["emissions"][0]["margin_db"].get<double>(), -3.281, 5e-4);
    EXPECT_EQ(json["emissions"][0]["name"], "spur");
    // A limit of 30 dBm is loose enough to leave the whole band as one range, with the band's edge
    // at both ends. The 29.7 prints with 17 digits, which is enough to read the same double back.
    EXPECT_EQ(with({"--power", "5", "--limit-dbm", "30", "--format", "ranges"}).out,
              "ft_min,ft_max,below,above\n28,29.699999999999999,band edge,band edge\n");

    const std::string downward = file("down.txt", "dBm\n100 -36\n50 -36\n");
    // The bounds are strict: a bandwidth of 90 makes half of it equal to the IF of 45, and that is
    // refused. `--side sum`, which `tune` accepts, is not a choice for a transmitter.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--power", "0", "--limit", "43"}, "--power must be above 0 W, not 0"},
        {{"--power", "5", "--limit", "forty"}, "--limit needs dB below the carrier"},
        {{"--power", "5", "--limit", "43", "--limit-dbm", "-13"},
         "give one of --limit, --limit-dbm or --limit-mask"},
        {{"--power", "5"}, "--limit, --limit-dbm or --limit-mask is missing"},
        {{"--power", "5", "--limit-mask", downward}, "line 3: the frequencies go down"},
        {{"--power", "5", "--limit", "43", "--rbw", "0"}, "the reference bandwidth must be above 0"},
        {{"--power", "5", "--limit", "43", "--rbw", "1", "--bandwidth", "90"},
         "the IF 45 must lie above half the signal's bandwidth, 45"},
        {{"--power", "5", "--limit", "43", "--side", "sum"}, "--side must be low or high, not 'sum'"},
    };
    for (const auto& [extra, message] : refused) {
        const CliRun run = with(extra);
        EXPECT_EQ(run.code, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << message;
    }
}

TEST_F(PlanCli, IdentifyNamesTheProductThatFitsEveryMeasuredSpur)
{
    // The two spurs show the two ways to give a tuned frequency, after an @ or with a following
    // `--at`. At 28 the LO is 73 and 2 x 45 - 73 = 17; at 28.15 it is 73.15, which gives 16.85.
    // One product has to fit both.
    const CliRun both = plan({"identify", "--if", "45", "--side", "high", "--spur", "17.000@28.000", "--spur",
                              "16.850", "--at", "28.150", "--tolerance", "0.005"});
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(both.out, "m,n,order,predicted_db,name\n2,-1,3,,2IF-LO\n");
    // A chain plan gives its LOs; the input tone is each spur's FT.
    const std::string chain = file("chain.json", R"json({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050},
        "stages": [{"lo": 3050, "wanted": [1, 1], "mx": 1, "nx": 1}, {"lo": 25500, "wanted": [1, 1], "mx": 1, "nx": 1}]})json");
    // 2 x 2000.25 + 3050 + 25500 = 32550.5. The order printed is the sum 2 + 1 + 1 = 4, so
    // `--order 3` does not cap that sum.
    const CliRun fromPlan = plan({"identify", "--plan", chain, "--order", "3", "--spur", "32550.5@2000.25"});
    EXPECT_EQ(fromPlan.code, 0) << fromPlan.err;
    EXPECT_EQ(fromPlan.out, "m,n1,n2,order,predicted_db,name\n2,1,1,4,,2f+LO1+LO2\n");
    // A spur without its tuned frequency cannot be placed, and a tolerance of 1e9 would let far
    // too many products fit; both are refused, not guessed at.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--if", "45", "--side", "high", "--spur", "17@28", "--tolerance", "-1"},
         "the tolerance must be 0 or more"},
        {{"--if", "45", "--side", "high", "--spur", "17@28", "--order", "10"},
         "--order must be a whole number"},
        {{"--if", "45", "--side", "high", "--spur", "17"}, "--spur needs F@FT"},
        {{"--plan", chain, "--spur", "17@28", "--tolerance", "1e9"}, "tighter tolerance"},
        {{"--spur", "17@28"}, "give --plan, or --if and --side"},
    };
    for (const auto& [extra, message] : refused) {
        std::vector<std::string> args{"identify"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun run = plan(args);
        EXPECT_EQ(run.code, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

TEST_F(PlanCli, OscillatorsLeakTheirHarmonicsNearTheirMultiplesAndKeepTheirClocksClean)
{
    const CliRun leaks = plan({"leaks", "--synth", "3.125", "--factor", "4", "--leak", "5:30", "--in-min",
                               "14.0", "--in-max", "14.5", "--out-min", "1.5", "--out-max", "2.0"});
    EXPECT_EQ(leaks.code, 0) << leaks.err;
    // The synthesizer's fifth harmonic is 15.625, beside the LO's 4 x 3.125 = 12.5. Mixed with 14
    // to 14.125 it gives 1.625 down to 1.5, where the output band ends, so the input range stops
    // there though inputs go up to 14.5. The output falls as the input rises, hence the inverted
    // flag.
    EXPECT_EQ(leaks.out,
              "k,m,n,fin_min,fin_max,fout_min,fout_max,level_db,inverted\n5,-1,1,14,14.125,1.5,1.625,,1\n");
    const CliRun boundary = plan({"boundary", "--band", "2400,2483.5", "--if", "200", "--side", "high",
                                  "--pd", "50", "--loop-bw", "0.5"});
    EXPECT_EQ(boundary.code, 0) << boundary.err;
    // The LO is 200 above the channel and comes within the loop bandwidth of 0.5 around multiples
    // of 50. 2600 belongs to a channel of 2400, where the band cuts off the lower half; 2650
    // belongs to 2450 and keeps both sides.
    EXPECT_EQ(boundary.out, "ft_min,ft_max,multiple\n2400,2400.5,2600\n2449.5,2450.5,2650\n");
    const CliRun clock = plan({"clock", "--range", "20,30", "--harmonics", "10", "--keep-out", "87.9,108.1"});
    EXPECT_EQ(clock.code, 0) << clock.err;
    // The fifth harmonic leaves the band at 108.1 / 5 = 21.62 and the fourth enters it at 87.9 / 4
    // = 21.975. Between them no harmonic falls in the band, and the row names the one that bounds
    // each side.
    EXPECT_NE(
        clock.out.find("21.619999999999997,21.975000000000001,harmonic 5 in band 1,harmonic 4 in band 1"),
        std::string::npos)
        << clock.out;
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"leaks", "--synth", "3.125", "--factor", "4.5", "--leak", "5:30", "--in-min", "14", "--in-max",
          "14.5", "--out-min", "1.5", "--out-max", "2"},
         "--factor must be a whole number from 1 to 9"},
        {{"leaks", "--synth", "3.125", "--factor", "4", "--leak", "5:loud", "--in-min", "14", "--in-max",
          "14.5", "--out-min", "1.5", "--out-max", "2"},
         "--leak needs K:DBC"},
        {{"boundary", "--band", "2400,2483.5", "--if", "200", "--side", "high", "--pd", "0", "--loop-bw",
          "0.5"},
         "must lie above 0"},
        {{"clock", "--range", "20,30", "--harmonics", "0", "--keep-out", "87.9,108.1"},
         "--harmonics must be a whole number from 1 to 1000"},
    };
    for (const auto& [args, message] : refused) {
        const CliRun run = plan(args);
        EXPECT_EQ(run.code, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

TEST_F(PlanCli, ConvertersFoldTheirHarmonicsImageTheirOutputAndMapTheirSampleRates)
{
    const CliRun adc =
        plan({"adc", "--band", "750,850", "--fs", "3000", "--harmonics", "70,65,null,75", "--order", "5"});
    EXPECT_EQ(adc.code, 0) << adc.err;
    // Frequencies fold back at 1500, half the sample rate. The second harmonic, 1500 to 1700,
    // lands on 1300 to 1500, off the band, so its input columns are empty. The fifth lands on 750
    // to 1250 and meets the band's 750 to 850 for inputs of 750 to 770. The `null` leaves the
    // fourth harmonic's level empty.
    EXPECT_EQ(adc.out, "k,fold_min,fold_max,fin_min,fin_max,level_db\n1,750,850,750,850,0\n2,1300,1500,,,70\n"
                       "3,450,750,750,750,65\n4,0,400,,,\n5,750,1250,750,770,75\n");
    const CliRun dac = plan({"dac", "--out", "50.1", "--fs", "122.88", "--images", "1"});
    EXPECT_EQ(dac.code, 0) << dac.err;
    // The first image is 122.88 - 50.1 = 72.78. The 35 characters compared are the header and the
    // row up to its level, which is left out.
    EXPECT_EQ(dac.out.substr(0, 35), "j,sign,f,db\n1,-,72.780000000000001,");
    const CliRun map =
        plan({"fsmap", "--band", "750,850", "--fs-min", "1800", "--fs-max", "4000", "--harmonics",
              "70,65,80,75", "--order", "5", "--format", "ranked", "--top", "1"});
    EXPECT_EQ(map.code, 0) << map.err;
    // Below 2650 the fourth harmonic's top, 3400 - fs, reaches into the band at 750; above 2900
    // the fifth's bottom, 3750 - fs, comes down to 850. The pick is the middle, 2775.
    EXPECT_EQ(map.out, "rank,fs_min,fs_max,margin_db,limited_by,fs_pick\n1,2650,2900,99,clean,2775\n");
    // The DAC case asks for 70 where half the sample rate is 61.44.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"adc", "--band", "750,850", "--fs", "0"}, "the sample rate must lie above 0"},
        {{"adc", "--band", "750,850", "--fs", "3000", "--harmonics", "70,loud"}, "--harmonics needs numbers"},
        {{"dac", "--out", "70", "--fs", "122.88"}, "at most fs/2"},
        {{"fsmap", "--band", "750,850", "--fs-min", "4000", "--fs-max", "1800"},
         "the lowest at most the highest"},
    };
    for (const auto& [args, message] : refused) {
        const CliRun run = plan(args);
        EXPECT_EQ(run.code, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// At the sum the LO is IF - f: the image f - LO = IF runs against the tuning, and the IF must clear the band.
TEST_F(PlanCli, TheSumSideTunesItsLoAgainstTheChannel)
{
    const CliRun tuned = plan({"tune", "--band", "40,100", "--if", "130", "--bandwidth", "2", "--side", "sum",
                               "--order", "1", "--preselector", "fixed:0:300", "--format", "responses"});
    EXPECT_EQ(tuned.code, 0) << tuned.err;
    // With the LO at 130 - f the image is at LO + 130 = 260 - f, give or take the half channel of
    // 1: 219 to 221 when tuned to 40, 159 to 161 at 100. The fixed preselector reaches to 300 and
    // lets it through.
    EXPECT_NE(tuned.out.find("1,-1,40,100,219,221,159,161,,image\n"), std::string::npos) << tuned.out;
    const CliRun map = plan({"ifmap", "--band", "40,100", "--bandwidth", "2", "--side", "sum", "--order", "1",
                             "--if-min", "101", "--if-max", "400", "--preselector", "fixed:0:300"});
    // The image, 2 IF - f, stays inside the preselector while 2 IF - 101 is at most 300, up to
    // 200.5. Then the IF itself gets through until IF - 1 passes 300, at 301. Above that nothing
    // is left.
    EXPECT_EQ(map.out, "if_min,if_max,margin_db,worst_ft,limited_by\n101,200.5,0,40,image\n"
                       "200.5,301,0,40,feedthrough\n301,400,99,,clean\n");
    const CliRun refused =
        plan({"tune", "--band", "40,100", "--if", "90", "--bandwidth", "2", "--side", "sum", "--order", "1"});
    // An IF of 90 lies inside the band, so the LO would reach 0 when the channel is tuned there.
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("the LO = IF - f reaches 0 at 90"), std::string::npos) << refused.err;
}

// The check case: (2,0)>(1,1) is the only path above the floor and blocks LO1 1950-2100 exactly.
TEST_F(PlanCli, SearchMapsAChainsFirstLoAndRanksItsPicks)
{
    file("first.txt", "99 99\n99 0\n30 99\n");
    file("second.txt", "99 99\n99 0\n");
    const std::string chain =
        file("two.json", R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "unknown": "ignore",
            "stages": [{"lo": 2000, "wanted": [1, 1], "mx": 2, "nx": 2, "levels": "first.txt"},
                       {"lo": 26550, "wanted": [1, 1], "mx": 2, "nx": 2, "levels": "second.txt"}]})");
    const CliRun map = plan({"search", chain, "--lo-min", "1000", "--lo-max", "3000"});
    EXPECT_EQ(map.code, 0) << map.err;
    // The output stays at 30550 to 30600, so the second LO makes up for the first: the two add up
    // to 28550, as in 1475 + 27075. The blocking path comes out at 32550 - LO1 to 32650 - LO1,
    // which touches that output from LO1 = 1950 to 2100. The LOs shown are those at the middle of
    // each piece.
    EXPECT_EQ(map.out, "lo_min,lo_max,margin_db,limited_by,lo1,lo2\n"
                       "1000,1950,99,clean,1475,27075\n"
                       "1950,2100,30,\"(2,0)>(1,1)\",2025,26525\n"
                       "2100,3000,99,clean,2550,26000\n");
    // A step of 100 moves the pick from the middle, 1475, to 1500, and the second LO follows to
    // 27050. The minimum margin of 40 rules out the piece at 30 dB.
    EXPECT_EQ(
        plan({"search", chain, "--lo-min", "1000", "--lo-max", "3000", "--format", "ranked", "--top", "1",
              "--lo-step", "100", "--min-margin", "40"})
            .out,
        "rank,lo_min,lo_max,margin_db,limited_by,lo_pick,lo1,lo2\n1,1000,1950,99,clean,1500,1500,27050\n");
    const auto json = nlohmann::json::parse(
        plan({"search", chain, "--lo-min", "1000", "--lo-max", "3000", "--format", "json"}).out);
    EXPECT_EQ(json["pieces"][1]["limited_by"], "(2,0)>(1,1)");
    // The output band follows from the plan's own LOs: 2000 + 2000 + 26550 = 30550.
    EXPECT_EQ(json["output"], nlohmann::json::array({30550, 30600}));
    // Moving a stage's LO needs a later stage to bring the output back, so the last stage cannot
    // be searched. The step of 5000 is larger than the whole span of 2000.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"search", chain, "--lo-min", "3000", "--lo-max", "1000"}, "--lo-min is above --lo-max"},
        {{"search", chain, "--lo-min", "1000", "--lo-max", "3000", "--stage", "2"},
         "stage 2 has no later stage"},
        {{"search", chain, "--lo-min", "1000"}, "--lo-max is missing"},
        {{"search", chain, "--lo-min", "1000", "--lo-max", "3000", "--lo-step", "5000"}, "--lo-step must be"},
        {{"search", file("none.json", R"({"kalvo_plan": 2})"), "--lo-min", "1", "--lo-max", "2"}, "no chain"},
    };
    for (const auto& [args, words] : refusals) {
        const CliRun refused = plan(args);
        EXPECT_EQ(refused.code, 2) << words;
        EXPECT_NE(refused.err.find(words), std::string::npos) << refused.err;
    }
}

// A mixer then an ADC: the ADC's fold of the mixer's (2,-2) is a path of the chain, and the ADC's sample rate
// searched over the plan is the map of the IF band the mixer hands it.
TEST_F(PlanCli, AChainsAdcFoldsTheMixersSpursAndItsSampleRateIsSearched)
{
    const std::string chain = file("sampled.json", R"({"kalvo_plan": 1, "input": {"min": 1100, "max": 1150},
        "stages": [{"lo": 1000, "wanted": [1, -1], "mx": 2, "nx": 2,
                    "levels": {"rows": [[99, 99, 99], [99, 0, 99], [99, 99, 40]]}},
                   {"kind": "adc", "fs": 400, "harmonics": [70, 65]}]})");
    const CliRun run = plan({"run", chain});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\n\"(1,-1)>F\",1100,1150,100,150,0,"), std::string::npos) << run.out;
    // The mixer gives 2 x (f - 1000), so inputs of 1125 to 1150 come out at 250 to 300, and 400
    // minus that is 150 to 100, on top of the wanted band. The 40 dB is the mixer table's.
    EXPECT_NE(run.out.find("\n\"(2,-2)>1fs-F\",1125,1150,100,150,40,"), std::string::npos) << run.out;
    // The mixer's own image (1,1) at 2100..2150 is five sample rates above the IF: nothing rejects it.
    EXPECT_NE(run.out.find("\n\"(1,1)>F-5fs\",1100,1150,100,150,0,"), std::string::npos) << run.out;
    // The stage has to be named, since stage 1 is the mixer; the refusals below show what happens
    // without it.
    const CliRun searched = plan(
        {"search", chain, "--vary", "fs", "--stage", "2", "--min", "310", "--max", "600", "--guard", "1"});
    EXPECT_EQ(searched.code, 0) << searched.err;
    // The same question asked without a chain: the band is what the mixer hands on, 1100 - 1000 to
    // 1150 - 1000, and the two levels cover harmonics two and three, hence order 3.
    const CliRun direct = plan({"fsmap", "--band", "100,150", "--fs-min", "310", "--fs-max", "600", "--guard",
                                "1", "--harmonics", "70,65", "--order", "3"});
    EXPECT_EQ(searched.out, direct.out);
    // Between 350 and 400 the third harmonic, 300 to 450, folds clear of the band, and the second,
    // 200 to 300, is what remains at 70 dB. On either side the third is in the band at its worse
    // 65 dB.
    EXPECT_NE(searched.out.find("\n350,400,70,HD2 by 1fs\n"), std::string::npos) << searched.out;
    // In the last case stage 1 is a mixer, but the converter behind it has no LO that could follow
    // the change.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"search", chain, "--vary", "fs", "--min", "310", "--max", "600"}, "stage 1 is no ADC"},
        {{"search", chain, "--vary", "fs", "--stage", "2", "--min", "310"}, "--max is missing"},
        {{"search", chain, "--stage", "1", "--lo-min", "900", "--lo-max", "1000"}, "stage 2 is a converter"},
    };
    for (const auto& [args, words] : refusals) {
        const CliRun refused = plan(args);
        EXPECT_EQ(refused.code, 2) << words;
        EXPECT_NE(refused.err.find(words), std::string::npos) << refused.err;
    }
}

// A plan's clock and its harmonics through the chain: responses named by the clock, and its clean frequencies
// searched, the narrow zone 21.62..21.975 kept.
TEST_F(PlanCli, AClocksHarmonicsAreResponsesAndItsCleanFrequenciesAreSearched)
{
    const std::string chain = file("fm.json", R"({"kalvo_plan": 1, "input": {"min": 87.9, "max": 108.1},
        "stages": [{"lo": 1000, "wanted": [-1, 1], "mx": 1, "nx": 1}], "unknown": "ignore",
        "clocks": [{"name": "ref", "f": 25, "harmonics_dbc": [50, 50, 50, 50, 50, 50, 50, 50, 50, 50]}]})");
    const CliRun run = plan({"run", chain});
    EXPECT_EQ(run.code, 0) << run.err;
    // 25 x 4 = 100 converted with the band: 900 at the output, as far below as the clock is.
    EXPECT_NE(run.out.find("\n\"ref*4>(-1,1)\",,,900,900,50,,0\n"), std::string::npos) << run.out;
    const CliRun map =
        plan({"search", chain, "--vary", "clock", "--min", "20", "--max", "30", "--format", "ranked"});
    EXPECT_EQ(map.code, 0) << map.err;
    // This piece is only 0.355 wide but clean, and it must survive the ranking, here in second
    // place.
    EXPECT_NE(map.out.find("\n2,21.619999999999997,21.975000000000001,99,clean,"), std::string::npos)
        << map.out;
    // Clocks are numbered from 1 and this plan has one, so asking for the second is refused.
    const CliRun none =
        plan({"search", chain, "--vary", "clock", "--clock", "2", "--min", "20", "--max", "30"});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("the chain has no clock 2"), std::string::npos) << none.err;
}

// A received plan's clock name is text from anyone: it must not become a spreadsheet formula in the CSV,
// nor split or mark up a report's row.
TEST_F(PlanCli, AHostileClockNameStaysTextInTheCsvAndTheReport)
{
    // The string is raw, so the tool receives the escapes as JSON escapes and decodes them itself
    // into a line break and a control character within the name.
    const std::string chain = file("hostile.json", R"({"kalvo_plan": 1, "input": {"min": 87.9, "max": 108.1},
        "stages": [{"lo": 1000, "wanted": [-1, 1], "mx": 1, "nx": 1}], "unknown": "ignore",
        "clocks": [{"name": "=cmd|'/c calc'!A1\n<b>x\u0001", "f": 25, "harmonics_dbc": [50, 50, 50, 50]}]})");
    const CliRun run = plan({"run", chain});
    ASSERT_EQ(run.code, 0) << run.err;
    // An apostrophe goes before the leading equals sign, so that a spreadsheet reads the cell as
    // text. The line break stays inside the quoted field, where CSV allows it.
    EXPECT_NE(run.out.find("\n\"'=cmd|'/c calc'!A1\n<b>x\x01*4>(-1,1)\",,,900,900,50,,0\n"),
              std::string::npos)
        << run.out;
    // "-" is the standard output; the page there is the page in a file.
    const CliRun page = plan({"report", chain, "-o", "-"});
    ASSERT_EQ(page.code, 0) << page.err;
    // The dash must be taken as the stream and not as a file name in the working directory.
    EXPECT_FALSE(std::filesystem::exists("-"));
    // In the page the line break and the control character become their visible symbols, U+240A
    // and U+2401, and the angle brackets become entities, so the name stays within one cell.
    EXPECT_NE(page.out.find("<td>'=cmd|'/c calc'!A1&#x240A;&lt;b&gt;x&#x2401;*4&gt;(-1,1)</td>"),
              std::string::npos)
        << page.out;
    EXPECT_EQ(page.out.find("<b>"), std::string::npos);
}

TEST_F(PlanCli, OneMixerAnswersWithItsPathsWithOrWithoutAPreselector)
{
    file("mixer.txt", "Pin_ref = -10\n99 40 50\n20 0 30\n50 60 74\n");
    // `input` is pasted inside the input object and `output` after the stages, so each must begin
    // with a comma or be empty. The trailing underscore keeps the helper from hiding `plan`, which
    // is called beside it.
    auto plan_ = [&](const char* name, const std::string& input, const std::string& output) {
        return file(name, R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050, "drive_dbm": -4)" + input +
                              R"(}, "stages": [{"lo": 1800, "wanted": [1, -1], "mx": 2, "nx": 2,
                    "levels": "mixer.txt", "filter": "bandpass:butterworth:order=3:f1=150:f2=300"}])" +
                              output + R"(, "floor_db": 90})");
    };
    const std::string band = R"(, "output": {"min": 100, "max": 400})";
    // A preselector that passes everything changes nothing.
    const std::string allPass = R"(, "preselector": "bandpass:ideal:f1=1:f2=1e6:floor=60")";
    const CliRun bare = plan({"run", plan_("bare.json", "", band)});
    const CliRun passed = plan({"run", plan_("passed.json", allPass, band)});
    ASSERT_EQ(bare.code, 0) << bare.err;
    ASSERT_EQ(passed.code, 0) << passed.err;
    // Compares the whole text, so the preselector may change neither a figure nor the set of
    // columns.
    EXPECT_EQ(bare.out, passed.out);
    EXPECT_EQ(bare.out.substr(0, bare.out.find('\n')),
              "path,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,inverted");
    EXPECT_NE(bare.out.find("\n\"(1,-1)\",2000,2050,200,250,0,"), std::string::npos) << bare.out;
    // At least the header and two paths, so that the equality above has been tested on more than
    // the wanted path.
    EXPECT_GE(std::count(bare.out.begin(), bare.out.end(), '\n'), 3) << bare.out;

    // No output band: the wanted path's, whatever the filter lets through.
    const CliRun wantedBand = plan({"run", plan_("wanted.json", "", "")});
    ASSERT_EQ(wantedBand.code, 0) << wantedBand.err;
    std::istringstream rows(wantedBand.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream split(row);
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        ASSERT_GE(fields.size(), 5u) << row;
        EXPECT_GE(std::stod(fields[3]), 200) << row;
        EXPECT_LE(std::stod(fields[4]), 250) << row;
    }
}

} // namespace
// Each field the table gives a rule to is refused by its option in the rule's words.
TEST(PlanFields, EveryRuledFieldIsRefusedByItsOptionInTheRulesWords)
{
    // A tuning command that lacks only its harmonic limits; the loop below adds the one under
    // test.
    const std::vector<std::string> tune{"tune",        "--band", "88,108", "--if", "10.7",
                                        "--bandwidth", "0.2",    "--side", "high"};
    int ruled = 0;
    // Goes by number from 0 to `IfMax`, so the field ids must be consecutive. A field placed after
    // `IfMax` is reached only if this bound and the one further down are moved.
    for (int k = 0; k <= static_cast<int>(plan::FieldId::IfMax); ++k) {
        const plan::Field& f = plan::field(static_cast<plan::FieldId>(k));
        if (!f.whole)
            continue;
        ++ruled;
        // One value that is not whole, one below the range and one above it; each must be refused
        // by the same rule.
        for (const char* bad : {"2.5", "-1", "10"}) {
            std::vector<std::string> args = tune;
            args.insert(args.end(), {std::string(f.option), bad});
            // A limit for one harmonic needs the other beside it, so a valid partner is added.
            // `--order` sets both and is refused together with either, so it stands alone.
            if (f.id != plan::FieldId::Order)
                args.insert(args.end(), {f.id == plan::FieldId::Mx ? "--nx" : "--mx", "3"});
            const CliRun run = runTool(runPlanCli, "kalvo-plan", args);
            EXPECT_EQ(run.code, 2) << f.option << ' ' << bad;
            // The rule's wording is taken from the field table, so the message and the table
            // cannot drift apart unnoticed.
            EXPECT_NE(run.err.find(std::string(f.option) + " must be " + plan::fieldRule(f.id) + ", not '" +
                                   bad + "'"),
                      std::string::npos)
                << run.err;
        }
    }
    // Keeps the loop from passing without having checked a field, and asks for a fresh look here
    // when a whole-number field is added.
    EXPECT_EQ(ruled, 3);
    // Every declared input is an option of one tool at least.
    std::set<std::string> options;
    for (const auto& names : {planOptionNames(), spursOptionNames(), ifSearchOptionNames()})
        options.insert(names.begin(), names.end());
    // Covers the fields without a rule as well. The option only has to be known to one of the
    // three tools, since no single tool takes them all.
    for (int k = 0; k <= static_cast<int>(plan::FieldId::IfMax); ++k) {
        const std::string option(plan::field(static_cast<plan::FieldId>(k)).option);
        EXPECT_TRUE(options.count(option)) << option;
    }
}

} // namespace kalvo
