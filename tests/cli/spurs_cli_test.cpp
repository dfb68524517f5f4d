/*
 * Runs the spur command line inside the test process and pins its output text, messages and exit
 * codes. Tests that need valid arguments start from initial(), and runCli() brings back code,
 * output and error text as one result. Exit code 0 covers success with or without warnings, 2 a
 * refused option, 3 a refused sweep and 4 output that could not be written. The write failures
 * call runSpursCli directly on a stream over FullDevice.
 */
#include "cli/cli_support.h"
#include "cli/spurs_cli.h"
#include "support/cli_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace kalvo {
namespace {

using test::CliRun;

CliRun runCli(const std::vector<const char*>& args)
{
    return test::runTool(runSpursCli, "kalvo-spurs", {args.begin(), args.end()});
}

// The vector holds pointers to string literals, so it stays valid after the return. Extras go
// behind the defaults, which is what makes a second --lo the later one.
std::vector<const char*> initial(std::vector<const char*> extra = {})
{
    std::vector<const char*> a = {"--lo", "44", "--in-min", "26", "--in-max", "40", "--mx", "3", "--nx", "3"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

TEST(SpursCli, FormatsListCsvAndLines)
{
    const CliRun list = runCli(initial());
    EXPECT_EQ(list.code, 0);
    // Columns are Fin, Fout, m and n: 44 - 26 = 18 for m = -1, n = 1. There is no header line.
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "26.00\t18.00\t-1.00\t1.00");
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 601);

    const CliRun csv = runCli(initial({"--format", "csv"}));
    EXPECT_EQ(csv.code, 0);
    // The header and its newline take 13 characters, so a search from index 13 finds the end of
    // the first data row.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', 13) + 1), "m,n,fin,fout\n-1,1,26,18\n");
    // Shortest round-trip text: the 140th Fin reads back as the exact accumulated double.
    EXPECT_NE(csv.out.find("-1,1,39.90000000000"), std::string::npos);

    const CliRun lines = runCli(initial({"--format", "lines", "--up"}));
    EXPECT_EQ(lines.code, 0);
    // 26 to 40 in steps of 0.1 gives 140 points rather than 141, because the accumulated sum has
    // drifted just past 40 by the 141st.
    EXPECT_EQ(lines.out, "( 1, 1)\t140\n(-2, 3)\t100\n( 3,-1)\t60\n");
}

TEST(SpursCli, RejectsBadValuesWithExitCodes)
{
    struct Case {
        std::vector<const char*> args;
        int code;
        const char* message;
    };
    // The row with 12 and 15 expects both limit messages from one run. Near 1e16 neighbouring
    // doubles are 2 apart, so adding 0.1 changes nothing and a sweep could not advance. From 0 to
    // 1e11 the same step would need about 1e12 points.
    const Case cases[] = {
        {{"--lo", "44"}, 2, "--in-min is missing"},
        {{"--lo", "44GHz", "--in-min", "26", "--in-max", "40", "--mx", "3", "--nx", "3"}, 2, "'44GHz'"},
        {{"--lo", "1e400", "--in-min", "26", "--in-max", "40", "--mx", "3", "--nx", "3"}, 2, "finite number"},
        {{"--lo", "44", "--in-min", "26", "--in-max", "40", "--mx", "12", "--nx", "15"},
         2,
         "kalvo-spurs: Mx exceded max range\nkalvo-spurs: Nx exceded max range\n"},
        {{"--lo", "44", "--in-min", "1e16", "--in-max", "2e16", "--mx", "1", "--nx", "1"}, 3, "0.1 step"},
        {{"--lo", "5e10", "--in-min", "0", "--in-max", "1e11", "--mx", "1", "--nx", "1"}, 3, "points"},
        {{"--bogus"}, 2, "unknown option"},
        {{"--format", "xml"}, 2, "list, csv or lines"},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused run must leave standard output empty, so that a script reading it gets no
        // partial result.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(SpursCli, RefusalsThatCannotBeReachedFromOptionsAreWorded)
{
    const auto text = [](SweepError kind, std::int64_t points,
                         NonFiniteValue nonFinite = NonFiniteValue::Input) {
        SweepRefusal r;
        r.kind = kind;
        r.points = points;
        r.nonFinite = nonFinite;
        return sweepRefusalText(r);
    };
    // Searching backwards from position 0 can match only at the start, so more text may follow.
    // The sizes fit 16 bytes a point in decimal megabytes: 20,000,000 points make 320 MB, while
    // 601 points make 9,616 bytes and show as 0 MB.
    EXPECT_EQ(text(SweepError::OutOfMemory, 601).rfind("Not enough memory for 601 points (0 MB).", 0), 0u);
    EXPECT_EQ(text(SweepError::OutOfMemory, 20'000'000)
                  .rfind("Not enough memory for 20,000,000 points (320 MB).", 0),
              0u);
    EXPECT_NE(text(SweepError::TooManyPoints, 1000).find("more than 1,000 points"), std::string::npos);
    EXPECT_EQ(text(SweepError::NonFiniteInput, 0, NonFiniteValue::LoHarmonics),
              "The LO harmonics are too large to calculate with.");
}

TEST(SpursCli, WarnsAboutRepeatedOptionsAndAnInvertedBand)
{
    const CliRun repeated = runCli(initial({"--lo", "45", "--format", "lines"}));
    EXPECT_EQ(repeated.code, 0);
    EXPECT_NE(repeated.err.find("kalvo-spurs: warning: --lo is given more than once; the last value, '45'"),
              std::string::npos)
        << repeated.err;
    const CliRun inverted =
        runCli({"--lo", "44", "--in-min", "40", "--in-max", "26", "--mx", "3", "--nx", "3"});
    EXPECT_EQ(inverted.code, 0);
    EXPECT_NE(inverted.err.find("input band is empty"), std::string::npos) << inverted.err;
    // Guards against a warning that appears on ordinary input too.
    EXPECT_TRUE(runCli(initial()).err.empty());
}

// A stream buffer that takes a few bytes and then fails, as a full disk does.
class FullDevice : public std::streambuf {
protected:
    // No put area is set up, so a single character arrives here at once instead of being buffered.
    int_type overflow(int_type) override
    {
        errno = ENOSPC;
        return traits_type::eof();
    }
    // Taking 0 of the offered characters makes the stream report failure, and errno is left behind
    // to tell the reason.
    std::streamsize xsputn(const char*, std::streamsize) override
    {
        errno = m_errno;
        return 0;
    }

public:
    explicit FullDevice(int e) : m_errno(e) {}

private:
    int m_errno;
};

TEST(SpursCli, AnOutputThatCannotBeWrittenIsAFailure)
{
    // No helper adds the program name on this path, so it has to go in front as argv[0].
    const std::vector<const char*> args = [] {
        auto a = initial();
        a.insert(a.begin(), "kalvo-spurs");
        return a;
    }();
    FullDevice full(ENOSPC);
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(runSpursCli(static_cast<int>(args.size()), args.data(), out, err), 4);
    EXPECT_NE(err.str().find("kalvo-spurs: the output could not be written: No space left on device"),
              std::string::npos)
        << err.str();

    FullDevice closedPipe(EPIPE);
    std::ostream piped(&closedPipe);
    std::ostringstream quiet;
    // A closed pipe ends with the same code 4 as a full disk, but without a message.
    EXPECT_EQ(runSpursCli(static_cast<int>(args.size()), args.data(), piped, quiet), 4);
    EXPECT_EQ(quiet.str(), "");
}

TEST(SpursCli, HelpDocumentsEveryOption)
{
    const CliRun r = runCli({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* word :
         {"--lo", "--in-min", "--in-max", "--mx", "--nx", "--up", "--format", "csv", "lines", "Exit"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

} // namespace
} // namespace kalvo
