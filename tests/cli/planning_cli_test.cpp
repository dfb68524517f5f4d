/*
 * Runs the command line tools through their entry functions and compares exit code, standard
 * output and standard error with expected values. Most cases go through the helpers spurs() and
 * ifsearch(), which hand an argument list to runTool. The PlanningCli tests also write level
 * tables into a folder of their own and pass the paths as arguments. Expected output is mostly
 * whole text, so a change in column order, number formatting or sorting breaks a test. Three exit
 * codes are pinned: 0 for success, 2 for a refused command line or table with nothing on standard
 * output, and 4 for output that cannot be written.
 */
#include "cli/ifsearch_cli.h"
#include "cli/plan_cli.h"
#include "cli/spurs_cli.h"
#include "engine/version.h"
#include "support/cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

using test::CliRun;
using test::runTool;

// Appends the test's options after a fixed plan, so a test can override a default by giving the
// option again: the tool takes the last value. With the LO at 44 and inputs 26 to 40, the wanted
// product 44 - fin covers 4 to 18, the output band behind the numbers expected below.
CliRun spurs(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--lo", "44", "--in-min", "26", "--in-max", "40", "--mx", "3", "--nx", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runTool(runSpursCli, "kalvo-spurs", args);
}

// Adds no defaults, unlike spurs(), because some tests need a missing --band or --if-min to reach
// the tool.
CliRun ifsearch(std::vector<std::string> args)
{
    return runTool(runIfSearchCli, "kalvo-ifsearch", args);
}

// Level table files in a folder of their own, removed afterwards.
class PlanningCli : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time, in one process or
        // several, out of each other's folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("kalvo-plan-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // gtest calls this after a failed ASSERT too, so the folder goes away whichever way the test
    // ends.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Writes a table into the test's folder and returns its path, ready to be used as an argument.
    // A second call with the same name replaces the first file.
    std::string file(const char* name, const char* text)
    {
        const std::filesystem::path p = m_dir / name;
        // The temporary stream closes at the end of this statement, so the text is on file before
        // a tool opens it.
        std::ofstream(p) << text;
        return p.string();
    }
    std::filesystem::path m_dir;
};

TEST_F(PlanningCli, SpursWritesSegmentsWindowsAndCrossings)
{
    const CliRun segments = spurs({"--format", "segments"});
    EXPECT_EQ(segments.code, 0) << segments.err;
    // Here m multiplies the input and n the LO. For (2,-1) the output is 2 * fin - 44: 26 gives 8,
    // and the band top 18 is reached at fin 31, where the segment is cut. For (3,-2), 3 * fin - 88
    // meets 4 and 18 at 30.67 and 35.33, hence the long fractions. The suppression column stays
    // empty because no table is given.
    EXPECT_EQ(segments.out, "m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted\n"
                            "-1,1,26,40,4,18,,1\n"
                            "2,-1,26,31,8,18,,0\n"
                            "-2,2,35,40,8,18,,0\n"
                            "3,-2,30.666666666666668,35.333333333333336,4,18,,0\n"
                            "-3,2,26,28,4,10,,0\n"
                            "-3,3,38,40,12,18,,0\n");

    // |M| = 3 negligible (an empty cell and 99), (2,1) at 40 dB and (2,2) at 50 dB.
    const std::string table =
        file("levels.txt", "! mixer at -10 dBm\nPin_ref = -10\n99,99,99,99\n99,0,99,99\n"
                           "99,40,50\n99,,99,99\n");
    const CliRun windows = spurs({"--format", "windows", "--bandwidth", "1", "--levels", table});
    EXPECT_EQ(windows.code, 0) << windows.err;
    // A channel 1 wide keeps its centre 0.5 away from each limit. The band starts at 4, which
    // gives 4.5, and (2,-1) enters at 8, which gives 7.5. From 8 to 18 that product covers the
    // rest of the band, so there is no second window.
    EXPECT_EQ(windows.out, "centre_min,centre_max,below,above\n4.5,7.5,band edge,\"(2,-1)\"\n");
    // 10 dB more drive brings (2,1) to 30 dB: under a 35 dB floor it alone is left to cross.
    const CliRun crossings = spurs(
        {"--format", "crossings", "--bandwidth", "1", "--levels", table, "--drive", "0", "--floor", "35"});
    EXPECT_EQ(crossings.code, 0) << crossings.err;
    // The product meets the wanted signal where 2 * fin - 44 = 44 - fin, at fin = 88 / 3. The two
    // are 3 * fin - 88 apart, and half the bandwidth, 0.5, allows fin from 29.17 to 29.5. The
    // level falls by |M| - 1 = 1 dB for each dB of drive above Pin_ref, so 40 becomes 30.
    EXPECT_EQ(crossings.out, "m,n,fin_min,fin_max,fin_exact,suppression\n"
                             "2,-1,29.166666666666668,29.5,29.333333333333332,30\n");

    // No --drive here, so the table's levels appear as written and (2,-1) stays at 40.
    const CliRun json =
        spurs({"--format", "json", "--bandwidth", "1", "--levels", table, "--with-feedthrough"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["output_band"]["min"], 4);
    EXPECT_EQ(doc["wanted"]["m"], -1);
    EXPECT_EQ(doc["segments"].size(), 6u);
    EXPECT_EQ(doc["segments"][1]["suppression"], 40);
    // Inputs are clean from 31, where 2 * fin - 44 has climbed to the band top of 18 and (2,-1)
    // leaves the output band.
    EXPECT_EQ(doc["clean_inputs"][0]["fin_min"], 31);
    EXPECT_EQ(doc["windows"][0]["above"]["m"], 2);
    // The comparison is exact, so the JSON number must carry enough digits to parse back to the
    // same double.
    EXPECT_EQ(doc["crossings"][0]["fin_exact"], 88.0 / 3);

    // Unknown levels ignored: nothing beyond this one-row table counts, so the whole band is clean.
    const std::string small = file("small.txt", "99 99\n");
    // Only the band edges limit the channel now: 4 + 0.5 and 18 - 0.5.
    EXPECT_EQ(
        spurs({"--format", "windows", "--bandwidth", "1", "--levels", small, "--unknown", "ignore"}).out,
        "centre_min,centre_max,below,above\n4.5,17.5,band edge,band edge\n");
}

// Each case pairs extra options with a piece of the error text, and the loop at the end applies
// the same checks to all of them. The cases build on the defaults of spurs(): --in-min 41, for
// instance, is inverted only because --in-max is already 40.
TEST_F(PlanningCli, SpursRefusesBadPlanningOptions)
{
    // The bad cell is the sixth character of the second line, which is the position the message
    // must give. Lines and columns both count from 1.
    const std::string bad = file("bad.txt", "99 26\n24 0 x1\n");
    const std::string noRef = file("noref.txt", "99 26\n24 0\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--format", "windows"}, "--format windows needs --bandwidth"},
        {{"--format", "segments", "--levels", bad}, bad + ": line 2, column 6: 'x1' is not a number"},
        {{"--format", "segments", "--levels", (m_dir / "none.txt").string()}, "No such file or directory"},
        {{"--format", "segments", "--levels", noRef, "--drive", "0"},
         "--drive needs a level table with Pin_ref"},
        {{"--format", "segments", "--unknown", "maybe"}, "--unknown must be count or ignore, not 'maybe'"},
        {{"--format", "crossings", "--bandwidth", "-1"}, "--bandwidth cannot be negative"},
        {{"--format", "segments", "--out-min", "20", "--out-max", "10"}, "--out-min is above --out-max"},
        {{"--format", "segments", "--floor", "low"}, "--floor needs a finite number, not 'low'"},
        {{"--format", "json", "--nx", "10"}, "kalvo-spurs: Nx exceded max range\n"},
        {{"--format", "xml"}, "list, csv or lines"},
        {{"--format", "segments", "--transpose"}, "--transpose requires --levels"},
        {{"--format", "segments", "--drive", "0"}, "--drive requires --levels"},
        {{"--format", "segments", "--in-min", "41"},
         "--in-min is above --in-max: the input band is inverted"},
        // An LO at 0 listed every product on the input itself; the last --lo given counts.
        {{"--format", "segments", "--lo", "0"}, "kalvo-spurs: the LO must be above 0, not 0\n"},
        {{"--format", "json", "--lo", "-5"}, "kalvo-spurs: the LO must be above 0, not -5\n"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails. The empty output
    // matters as much as the code: a refused plan must not leave a partial table for a script to
    // read.
    for (const Case& c : cases) {
        const CliRun r = spurs(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // The sweep's own formats ignore the planning options, and say so.
    const CliRun lines = spurs({"--format", "lines", "--floor", "40"});
    EXPECT_EQ(lines.code, 0);
    EXPECT_EQ(lines.out, spurs({"--format", "lines"}).out);
    EXPECT_NE(lines.err.find("planning options apply"), std::string::npos);
}

TEST_F(PlanningCli, IfSearchWritesZonesInEveryFormat)
{
    // The band runs from 100 to 110 with a bandwidth of 2 and the LO above the signal. Products up
    // to the second order are counted, and the IF is searched from 10 to 300.
    const std::vector<std::string> band{"--band", "100,110,2,high", "--order", "2", "--if-min",
                                        "10",     "--if-max",       "300"};
    // Copies the band arguments on each call, so one format's options do not leak into the next
    // run.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = band;
        a.insert(a.end(), extra.begin(), extra.end());
        return ifsearch(a);
    };
    const CliRun csv = with({"--format", "csv"});
    EXPECT_EQ(csv.code, 0) << csv.err;
    // Each limit is a product's reach widened by half the bandwidth, 1. Input feedthrough (1,0)
    // blocks IFs 100 to 110, so the zones stop at 99 and resume at 111; (2,0) blocks 200 to 220,
    // which becomes 199 to 221. For (2,-1) the IF counts twice, so its 45 to 60 grows by only 0.5
    // at each end, to 44.5 and 60.5.
    EXPECT_EQ(csv.out, "if_min,if_max,below,above\n"
                       "21,44.5,\"band 1 (2,-2)\",\"band 1 (2,-1)\"\n"
                       "60.5,99,\"band 1 (2,-1)\",\"band 1 (1,0)\"\n"
                       "111,199,\"band 1 (1,0)\",\"band 1 (2,0)\"\n"
                       "221,300,\"band 1 (2,0)\",IF limit\n");
    // Graded, its pieces at the floor are the zones above.
    EXPECT_EQ(with({"--format", "map"}).out, "if_min,if_max,margin_db,worst_ft,limited_by\n"
                                             "10,21,0,100,half-if\n"
                                             "21,44.5,99,,clean\n"
                                             "44.5,60.5,0,100,\"(2,-1)\"\n"
                                             "60.5,99,99,,clean\n"
                                             "99,111,0,100,feedthrough\n"
                                             "111,199,99,,clean\n"
                                             "199,221,0,100,feedthrough\n"
                                             "221,300,99,,clean\n");
    // Without --format the tool writes the readable list, where a zone is named by its two
    // limiting products.
    const CliRun list = with({});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("band 1 (2,-2) .. band 1 (2,-1)"), std::string::npos) << list.out;

    // A second band, low side, with a table listing only its LO leaking (|M| = 0, |N| = 1).
    const std::string table = file("lo-only.txt", "99 30\n");
    // The second band, 25 to 26 with the LO below it and no bandwidth, has an LO of R - IF.
    const CliRun json = ifsearch({"--band", "100,110,2,high", "--band", "25,26,0,low," + table, "--order",
                                  "1", "--if-min", "1", "--if-max", "30", "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["zones"].size(), 2u);
    // The LO lands on the IF where R - IF = IF, so at half the input: 12.5 for 25 and 13 for 26.
    // The first zone ends at the lower value.
    EXPECT_EQ(doc["zones"][0]["if_max"], 12.5);
    EXPECT_EQ(doc["zones"][0]["above"],
              (nlohmann::json{{"kind", "product"}, {"m", 0}, {"n", 1}, {"band", 2}}));
    // The second zone ends at IF 25, where the LO for the lowest input, 25 - 25, reaches 0.
    EXPECT_EQ(doc["zones"][1]["above"]["kind"], "lo_at_zero");
    // Ranked, the band whose LO leaks limits the piece between the zones, at its table's level.
    const CliRun ranked =
        ifsearch({"--band", "100,110,2,high", "--band", "25,26,0,low," + table, "--order", "1", "--if-min",
                  "1", "--if-max", "30", "--format", "ranked", "--top", "3"});
    // Equal margins are ranked by width, so 13 to 25 comes before 5.5 to 12.5, and if_pick is the
    // middle of the piece. The lower limit 5.5 comes from the first band, whose image lies twice
    // the IF away: 110 - 100 = 10 gives 5, plus half of the half bandwidth.
    EXPECT_EQ(ranked.out, "rank,if_min,if_max,margin_db,limited_by,if_pick\n"
                          "1,13,25,99,clean,19\n"
                          "2,5.5,12.5,99,clean,9\n"
                          "3,12.5,13,30,band 2: lo,12.75\n");
}

TEST_F(PlanningCli, IfSearchRefusesBadBandsAndOptions)
{
    const std::string bad = file("bad.txt", "\n\n99 ; 26 ;; -\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<std::string> range{"--if-min", "1", "--if-max", "30"};
    // Appends a valid IF range, so the fault in the band or option is the only one left to report.
    // Cases about the range itself skip it, since a later --if-min or --if-max could replace
    // theirs. So does the one ending in --band, which would otherwise have a following argument to
    // take as its value.
    auto plus = [&](std::vector<std::string> a) {
        a.insert(a.end(), range.begin(), range.end());
        return a;
    };
    const Case cases[] = {
        {plus({}), "no --band given"},
        {plus({"--band", "10,20,2"}), "needs R0,R1,B,low|high"},
        {plus({"--band", "10,20,x,low"}), "B needs a finite number, not 'x'"},
        {plus({"--band", "10,20,2,middle"}), "the side must be low, high or sum"},
        {plus({"--band", "20,10,2,low"}), "R0 is above R1"},
        {plus({"--band", "10,20,-2,low"}), "the bandwidth cannot be negative"},
        {plus({"--band", "10,20,2,low," + bad}), bad + ": line 3, column 12: '-' is not a number"},
        {plus({"--band", "10,20,2,low", "--order", "10"}), "--order must be a whole number from 0 to 9"},
        {plus({"--band", "10,20,2,low", "--format", "xml"}),
         "--format must be list, csv, json, map or ranked"},
        {{"--band", "10,20,2,low", "--if-min", "5", "--if-max", "1"}, "--if-min is above --if-max"},
        // IFs below 0 were listed as a clean zone.
        {{"--band", "100,110,2,high", "--if-min", "-50", "--if-max", "-10"},
         "the IF range must not reach below 0 (its lower end is -50)"},
        {{"--band", "10,20,2,low", "--if-max", "1"}, "--if-min is missing"},
        {plus({"--band", "10,20,2,low", "--bogus"}), "unknown option '--bogus'"},
        {{"--if-min", "1", "--if-max", "30", "--band"}, "--band needs a value"},
        {plus({"--band", "10,20,2,low", "--unknown", "maybe"}),
         "--unknown must be count or ignore, not 'maybe'"},
    };
    for (const Case& c : cases) {
        const CliRun r = ifsearch(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// The tools run while the case array is being built, so all runs are finished before the first
// check. A tool that hangs on one input therefore stops the test before any case is reported.
TEST_F(PlanningCli, HostileValuesAndFilesAreRefusedWithTheReason)
{
    const std::string big = file("big.txt", "");
    // One byte over the limit. Resizing extends the file without the test having to write 16 MB of
    // text.
    std::filesystem::resize_file(big, 16 * 1024 * 1024 + 1);
    // Opening a pipe for reading normally waits until a writer appears, and none ever does here.
    // The tool has to find out the file type without blocking.
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // |M| = 3 scales with twice the drive: enough to overflow at the end of the double line.
    const std::string ref = file("ref.txt", "Pin_ref = -10\n99 26\n24 0\n99 99 74\n99 99 99 50\n");
    // The distance from -1e308 to a drive of 0 still fits a double, but |M| = 3 doubles it to
    // 2e308, above the largest double of about 1.8e308.
    const std::string farRef = file("far.txt", "Pin_ref = -1e308\n99 26\n24 0\n99 99 74\n99 99 99 50\n");
    // A million digits make a value far beyond a double, and a token that must not be echoed
    // whole: the message quotes the first 40 characters and an ellipsis.
    const std::string huge(1'000'000, '7');
    struct Case {
        const char* what;
        CliRun run;
        std::string message;
    };
    const Case cases[] = {
        {"a device", spurs({"--format", "segments", "--levels", "/dev/zero"}), "not a regular file"},
        {"a pipe without a writer", spurs({"--format", "segments", "--levels", fifo}), "not a regular file"},
        {"a folder", spurs({"--format", "segments", "--levels", m_dir.string()}), ": Is a directory"},
        {"a file above the limit", spurs({"--format", "segments", "--levels", big}), "larger than 16 MB"},
        {"a drive that overflows", spurs({"--format", "json", "--levels", ref, "--drive", "1.7e308"}),
         "--drive: the drive 1.7e+308 dBm is too far from the table's Pin_ref -10 dBm"},
        {"a reference that overflows", spurs({"--format", "segments", "--levels", farRef, "--drive", "0"}),
         "|M| 3, |N| 3 scales to no finite number"},
        {"a fraction of a harmonic", spurs({"--mx", "2.5"}),
         "--mx must be a whole number from 0 to 9, not '2.5'"},
        {"a negative harmonic", spurs({"--format", "segments", "--nx", "-5"}), "--nx must be a whole number"},
        {"a harmonic at the end of the double line", spurs({"--mx", "-1e308"}),
         "--mx must be a whole number"},
        {"a fraction of an order",
         ifsearch({"--band", "88,108,0.2,high", "--if-min", "1", "--if-max", "9", "--order", "9.5"}),
         "--order must be a whole number from 0 to 9, not '9.5'"},
        {"a huge token", spurs({"--floor", huge, "--format", "segments"}),
         "--floor needs a finite number, not '" + huge.substr(0, 40) + "…'\n"},
        {"an empty table path", ifsearch({"--band", "88,108,0.2,high,", "--if-min", "1", "--if-max", "9"}),
         "the table path after the last comma is empty"},
        {"--out-min alone above the band", spurs({"--format", "segments", "--out-min", "30"}),
         "--out-min is above the top of the wanted band, 18"},
        {"--out-max alone below the band", spurs({"--format", "segments", "--out-max", "1"}),
         "--out-max is below the bottom of the wanted band, 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run.code, 2) << c.what;
        EXPECT_NE(c.run.err.find(c.message), std::string::npos) << c.what << ": " << c.run.err.substr(0, 400);
        // Bounds the error text in each case, so a long argument cannot flood the terminal or a
        // log.
        EXPECT_LT(c.run.err.size(), 400u) << c.what;
        EXPECT_TRUE(c.run.out.empty()) << c.what;
    }
}

// Below fin 30 the difference fin - LO is negative, down to 26 - 30 = -4. The band used is cut at
// 0, while derived_band keeps the sign, so a reader of the JSON can see that the input band
// straddles the LO.
TEST_F(PlanningCli, JsonGivesTheBandUsedAndTheDerivedBandApart)
{
    // LO 30 inside the input band 26..40, DOWN: derived band -4..10, used 0..10.
    const CliRun r = runTool(
        runSpursCli, "kalvo-spurs",
        {"--lo", "30", "--in-min", "26", "--in-max", "40", "--mx", "1", "--nx", "1", "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["output_band"]["min"], 0);
    EXPECT_EQ(doc["output_band"]["max"], 10);
    EXPECT_EQ(doc["derived_band"]["min"], -4);
}

// Line ends must not change the plan: the run with plain LF sets the expected output, and the CR
// table and the CRLF table with a byte order mark must reproduce it.
TEST_F(PlanningCli, ATableWithCrLineEndsPlansAsWithLf)
{
    const std::string lf = file("lf.txt", "Pin_ref = -10\n99 26 35\n24 0 35\n73 73 74\n");
    const std::string cr = file("cr.txt", "Pin_ref = -10\r99 26 35\r24 0 35\r73 73 74\r");
    const std::string bom =
        file("bom.txt", "\xEF\xBB\xBFPin_ref = -10\r\n99 26 35\r\n24 0 35\r\n73 73 74\r\n");
    // Passing --drive makes the result depend on the Pin_ref line: a table whose reference went
    // unread would be refused instead of planned.
    const CliRun expected = spurs({"--format", "segments", "--levels", lf, "--drive", "0"});
    ASSERT_EQ(expected.code, 0) << expected.err;
    for (const std::string& table : {cr, bom}) {
        const CliRun r = spurs({"--format", "segments", "--levels", table, "--drive", "0"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
    }
}

// /dev/full opens normally and fails on writing with "No space left on device". Short text can sit
// in the stream's buffer, so the tool has to flush and check the stream before it returns, or it
// would report success.
TEST(CliOutput, HelpAndVersionIntoAFullDiskExitFour)
{
    std::ofstream full("/dev/full");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    struct Case {
        int (*run)(int, const char* const*, std::ostream&, std::ostream&);
        const char* option;
    };
    for (const Case& c : {Case{runSpursCli, "--help"}, Case{runSpursCli, "--version"},
                          Case{runIfSearchCli, "--help"}, Case{runIfSearchCli, "--version"}}) {
        // A fresh stream for each case, because the error state of a failed stream would carry
        // over. The entry function is called directly, as the test must supply the output stream
        // itself.
        std::ofstream out("/dev/full");
        std::ostringstream err;
        const char* argv[] = {"tool", c.option};
        EXPECT_EQ(c.run(2, argv, out, err), 4) << c.option;
        EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
    }
}

// The parser is the one list of options: its help, the manual page and the bash completion name each.
TEST(CliOptions, HelpManualAndCompletionNameEveryOptionOfTheParser)
{
    // A file that cannot be opened gives an empty string, which the assertion on manual and
    // completion below turns into a failure.
    auto read = [](const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        std::string s = text.str();
        // The manual writes "\-\-lo".
        for (std::size_t at; (at = s.find("\\-")) != std::string::npos;)
            s.erase(at, 1);
        return s;
    };
    struct Tool {
        const char* name;
        std::vector<std::string> options;
        int (*run)(int, const char* const*, std::ostream&, std::ostream&);
    };
    for (const Tool& tool : {Tool{"kalvo-spurs", spursOptionNames(), runSpursCli},
                             Tool{"kalvo-ifsearch", ifSearchOptionNames(), runIfSearchCli},
                             Tool{"kalvo-plan", planOptionNames(), runPlanCli}}) {
        // Guards against an empty or nearly empty option list, with which the loop below would
        // pass without checking much.
        ASSERT_GT(tool.options.size(), 5u) << tool.name;
        const std::string help = runTool(tool.run, tool.name, {"--help"}).out;
        // Read from the source tree, so the test checks the pages as they are in the repository
        // and needs no installed copy.
        const std::string manual = read(std::string(KALVO_SOURCE_DIR) + "/packaging/man/" + tool.name + ".1");
        const std::string completion =
            read(std::string(KALVO_SOURCE_DIR) + "/packaging/completions/" + tool.name);
        ASSERT_FALSE(manual.empty() || completion.empty()) << tool.name;
        for (const std::string& option : tool.options) {
            EXPECT_NE(help.find(option), std::string::npos) << tool.name << " --help lacks " << option;
            EXPECT_NE(manual.find(option), std::string::npos) << tool.name << ".1 lacks " << option;
            EXPECT_NE(completion.find(option), std::string::npos)
                << tool.name << " completion lacks " << option;
        }
    }
}

TEST(CliVersion, EveryToolReportsTheProjectVersion)
{
    EXPECT_EQ(runTool(runSpursCli, "kalvo-spurs", {"--version"}).out,
              std::string("kalvo-spurs ") + kVersion + "\n");
    EXPECT_EQ(runTool(runIfSearchCli, "kalvo-ifsearch", {"--version"}).out,
              std::string("kalvo-ifsearch ") + kVersion + "\n");
    // This tool is given a subcommand first, and --version after it must still print the tool's
    // name and version alone.
    EXPECT_EQ(runTool(runPlanCli, "kalvo-plan", {"responses", "--version"}).out,
              std::string("kalvo-plan ") + kVersion + "\n");
}

} // namespace
} // namespace kalvo
