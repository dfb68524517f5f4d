/*
 * Runs kalvo-spurs from its arguments to an exit status, along one of two paths. describeOptions()
 * ties the options to a SpursOptions, and runSpursCli() parses them and fills a SpurInputs that
 * both paths use. The format then decides: planning formats go to runPlanning(), which takes exact
 * intervals from planFixedLo() and writes one finished text, while the others sweep the band with
 * runSweep() and pass the points to writeResult() in chunks. Results go to `out`, warnings and
 * refusals to `err`.
 */
#include "cli/spurs_cli.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "engine/point_format.h"
#include "engine/spur_sweep.h"
#include "engine/version.h"
#include "plan/fixed_lo_plan.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kalvo {
namespace {

constexpr const char* kUsage =
    "Usage: kalvo-spurs --lo F --in-min F --in-max F --mx N --nx N [--up] [--format list|csv|lines]\n"
    "       kalvo-spurs ... --format segments|windows|crossings|json [planning options]\n";

constexpr const char* kDescription =
    "Lists the mixing products (spurs) of a block converter: every signed pair of input harmonic M\n"
    "(1..mx) and LO harmonic N (1..nx) swept across the input band in steps of 0.1, keeping the points\n"
    "whose output frequency N*LO + M*Fin falls in the wanted output band. Down-conversion (the default):\n"
    "the band is Fin - LO where the input band reaches above the LO, LO - Fin where it lies at or below\n"
    "it; up-conversion (--up): Fin + LO.\n"
    "The formats segments, windows, crossings and json plan instead: the exact input interval of every\n"
    "product, clean output windows, co-channel crossings and clean inputs, with levels from a table.";

constexpr const char* kFormatHelp =
    "list  (default) one row per point: Fin, Fout, M, N as \"######.00\", TAB-separated\n"
    "csv   header m,n,fin,fout, then one row per point; frequencies in the shortest\n"
    "      form that reads back to the same double\n"
    "lines one row per line: its label, a TAB, its point count\n"
    "segments  CSV m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted: for every\n"
    "      product in the output band, the exact input interval where it is there\n"
    "windows   CSV centre_min,centre_max,below,above: the channel centres that no\n"
    "      counted spur reaches (needs --bandwidth), with what closes each window\n"
    "crossings CSV m,n,fin_min,fin_max,fin_exact,suppression: the inputs where a counted\n"
    "      spur lies within half a channel of the wanted output\n"
    "json  all of it: segments, clean inputs and, with --bandwidth, windows and crossings";

// The statuses told here are returned by runSpursCli(), runPlanning() and refuseHarmonics(), so a
// change there needs one here. A refused plan takes its status from the refusal report.
constexpr const char* kFooter =
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point.\n"
    "Exit status: 0 done; 2 a missing or bad value, an unreadable level table, or Mx/Nx above 9; 3 a\n"
    "calculation refused (too many points, not enough memory, or values the 0.1 step cannot sweep);\n"
    "4 the output could not be written (a full disk, say). A closed pipe ends the program quietly.";

enum class Format { List, Csv, Lines, Segments, Windows, Crossings, Json };

// Defined by what it excludes: a format added to the enum counts as a planning one unless it is
// named here.
bool isPlanning(Format f)
{
    return f != Format::List && f != Format::Csv && f != Format::Lines;
}

// to_chars() without a precision gives the fewest digits that read back to the same double, with
// '.' whatever the locale: 0.1 becomes "0.1". The longest such text is 24 characters, so 32 are
// enough and the error code needs no test. The buffer is not terminated, hence the append by
// pointers.
void appendShortest(std::string& out, double v)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// False as soon as the stream refuses a write; the rest is not formatted.
bool writeResult(const ResultSet& r, Format format, std::ostream& out)
{
    // Rows are gathered in about 1 MiB of text, so the stream gets a few large writes instead of
    // several small ones per row.
    std::string chunk;
    chunk.reserve(1 << 20);
    auto flushIfFull = [&] {
        // Writes out 256 bytes before the reserved size, at 1048320, so that an ordinary next row
        // still fits without a reallocation. A longer row would only make the string grow.
        if (chunk.size() >= (1 << 20) - 256) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
        // Tells the stream's state after each row, whether or not this call wrote something, which
        // lets the loops stop early on a full disk.
        return static_cast<bool>(out);
    };
    // Added before the loop, so a sweep without points still gives a CSV with its header.
    if (format == Format::Csv)
        chunk += "m,n,fin,fout\n";
    for (const SpurLine& line : r.lines()) {
        if (format == Format::Lines) {
            chunk += formatLineLabel(line.m, line.n);
            chunk += '\t';
            chunk += std::to_string(line.pointCount);
            chunk += '\n';
            if (!flushIfFull())
                return false;
            continue;
        }
        // A line owns a run of neighbouring rows in the shared fin and fout arrays: firstRow 10
        // with pointCount 3 covers rows 10, 11 and 12. Walking line by line thus keeps the points
        // of one product together.
        for (std::int64_t row = line.firstRow; row < line.firstRow + line.pointCount; ++row) {
            const auto i = static_cast<std::size_t>(row);
            if (format == Format::Csv) {
                chunk += std::to_string(line.m);
                chunk += ',';
                chunk += std::to_string(line.n);
                chunk += ',';
                appendShortest(chunk, r.fin()[i]);
                chunk += ',';
                appendShortest(chunk, r.fout()[i]);
            } else {
                appendPointValue(chunk, r.fin()[i], ".");
                chunk += '\t';
                appendPointValue(chunk, r.fout()[i], ".");
                chunk += '\t';
                // M and N pass through the same formatter as the frequencies, so the list shows
                // them with decimals, whereas the CSV prints them as integers.
                appendPointValue(chunk, line.m, ".");
                chunk += '\t';
                appendPointValue(chunk, line.n, ".");
            }
            chunk += '\n';
            if (!flushIfFull())
                return false;
        }
    }
    // Sends the last, partly filled chunk. The flush matters: without it a failure on data still
    // in the stream's buffer would come to light after success had been returned.
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
    return static_cast<bool>(out);
}

// Every option's values as given (a repeat is warned about, the last one used) and its parser entry.
struct SpursOptions {
    std::vector<std::string> lo, inMin, inMax, mx, nx, format, outMin, outMax, bandwidth, outFilter, unit;
    LevelOptions levels;
    bool help = false, version = false, up = false, feedthrough = false;
};

// The app keeps references to the members of `o`, so `o` has to stay in place until parsing and
// reading are done.
void describeOptions(CLI::App& app, SpursOptions& o)
{
    app.formatter(std::make_shared<ToolHelp>(kUsage, kDescription));
    app.footer(kFooter);
    // Called without a name, this removes CLI11's built-in help flag. It has to come before the
    // tool's own -h,--help below, whose names would otherwise clash and make add_flag() throw.
    app.set_help_flag();
    // Makes CLI11 collect arguments it does not know instead of throwing on them during its parse.
    app.allow_extras();
    auto value = [&](const std::string& name, std::vector<std::string>& target, const char* type,
                     const std::string& help,
                     const CLI::Validator& check) { return addValue(app, name, target, type, help, check); };
    const CLI::Validator number = finiteNumber();
    for (auto [name, target, help] : {std::tuple{"--lo", &o.lo, "LO frequency"},
                                      std::tuple{"--in-min", &o.inMin, "lower edge of the input band"},
                                      std::tuple{"--in-max", &o.inMax, "upper edge of the input band"}})
        value(name, *target, "F", help, number);
    // A whole number above 9 passes here: the engine tells Mx before Nx in its own words.
    value("--mx", o.mx, "N", fieldHelp(plan::FieldId::Mx), fieldValue(plan::FieldId::Mx, true));
    value("--nx", o.nx, "N", fieldHelp(plan::FieldId::Nx), fieldValue(plan::FieldId::Nx, true));
    app.add_flag("--up", o.up, "up-conversion (output band = input band + LO)");
    value("--format", o.format, "FORMAT", kFormatHelp,
          oneOf({"list", "csv", "lines", "segments", "windows", "crossings", "json"},
                "list, csv or lines (or segments, windows, crossings or json)"));
    app.add_flag("-h,--help", o.help, "this text");
    app.add_flag("--version", o.version, "the program's version");
    const char* planning = "Planning options (formats segments, windows, crossings and json)";
    addLevelOptions(app, o.levels, planning);
    value("--out-min", o.outMin, "F",
          "lower edge of the output band (an IF filter); default the\nwanted band", number)
        ->group(planning);
    value("--out-max", o.outMax, "F", "upper edge of the output band; default the wanted band", number)
        ->group(planning);
    app.add_flag("--with-feedthrough", o.feedthrough,
                 "also the products with M = 0 or N = 0 (LO and input harmonics)")
        ->group(planning);
    value("--bandwidth", o.bandwidth, "B",
          "channel bandwidth for windows and crossings (crossings default 0)", number)
        ->group(planning);
    // The empty validator lets the text through the parse as it is; PlanningReader::filter() is
    // where a description or file that does not read is refused.
    value("--out-filter", o.outFilter, "FILTER",
          "an IF filter after the mixer: TYPE:RESPONSE:key=value... (see\n"
          "kalvo-plan filter) or a Touchstone .s2p file; a product's level\n"
          "becomes S + A(Fout) - A(Fwanted). Without --out-min/--out-max\n"
          "the filter alone decides which outputs count",
          CLI::Validator())
        ->group(planning);
    addUnitOption(app, o.unit, planning);
}

// An Mx or Nx above 9 is a bad option value: each one is told, in that order.
int refuseHarmonics(const HarmonicLimitCheck& limits, std::ostream& err)
{
    // Two separate tests, so a command line with both limits exceeded gets both messages in one
    // run.
    if (limits.mxExceeded)
        err << "kalvo-spurs: " << kMxLimitMessage << '\n';
    if (limits.nxExceeded)
        err << "kalvo-spurs: " << kNxLimitMessage << '\n';
    return 2;
}

// The planning options once read. The optionals stay empty for what was not given, so that a
// default can be told from a value the user typed.
struct PlanningValues {
    plan::LevelRequest levels;
    std::optional<double> outMin;
    std::optional<double> outMax;
    bool feedthrough = false;
    std::optional<double> bandwidth;
    std::shared_ptr<const plan::Filter> outFilter;
};

int runPlanning(const SpurInputs& inputs, Format format, const PlanningValues& o, std::ostream& out,
                std::ostream& err)
{
    // Windows depend on a channel width, so this is refused before the planning is done. Crossings
    // run without one, at a width of 0.
    if (format == Format::Windows && !o.bandwidth) {
        err << "kalvo-spurs: --format windows needs --bandwidth\n";
        return 2;
    }
    // Here a bandwidth not given and one of 0 look the same. The JSON branch below goes back to
    // the optional to tell them apart.
    const plan::FixedLoRequest request{
        inputs, o.levels, o.outMin, o.outMax, o.feedthrough, o.bandwidth.value_or(0), o.outFilter};
    const plan::FixedLoOutcome outcome = plan::planFixedLo(request);
    if (!outcome)
        return refusePlan("kalvo-spurs", outcome.error(), inputs, o.outMin, o.outMax, err);
    const plan::FixedLoPlan& p = **outcome;
    std::string text;
    if (format == Format::Segments) {
        text = segmentsCsv(p.segments);
        // Goes to `err`, so that `out` holds nothing but CSV. The exit status is not changed by
        // it.
        if (const std::string warning = outsideDataWarning(p.segments); !warning.empty())
            err << "kalvo-spurs: warning: " << warning << '\n';
    } else if (format == Format::Windows) {
        text = windowsCsv(p.windows);
    } else if (format == Format::Crossings) {
        text = crossingsCsv(p.crossings);
    } else {
        // The report points at the plan's segments, so `outcome` has to outlive the fixedLoJson()
        // call. Windows and crossings stay empty without --bandwidth, even though the plan was
        // computed with a width of 0.
        plan::FixedLoReport report{&p.segments, p.cleanInputs, o.bandwidth, {}, {}};
        if (o.bandwidth) {
            report.windows = p.windows;
            report.crossings = p.crossings;
        }
        text = plan::fixedLoJson(report);
    }
    return writeOutput("kalvo-spurs", text, out, err) ? 0 : 4;
}

} // namespace

// Sets up a parser that never parses. Since the names come from the same describeOptions() as the
// real run, this list follows that function without upkeep of its own.
std::vector<std::string> spursOptionNames()
{
    SpursOptions o;
    CLI::App app{"", "kalvo-spurs"};
    describeOptions(app, o);
    return optionNames(app);
}

// The order matters: information requests, then the parse, then missing options, then the
// conversions, which rely on both checks before them. A return of 2 up to the format choice means
// a bad command line.
int runSpursCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    SpursOptions o;
    CLI::App app{"", "kalvo-spurs"};
    describeOptions(app, o);
    // Asked before the parse and the test for missing options, so --help works on a command line
    // that has nothing else on it. The help text is passed as a callable and built only if called
    // for.
    if (const std::optional<int> answered = answerInformation(
            "kalvo-spurs", [&] { return app.help(); }, argc, argv, out, err))
        return *answered;
    if (!parseCommandLine("kalvo-spurs", app, argc, argv, err))
        return 2;
    // Tested here rather than marked as required in the parser, so the message has the tool's own
    // wording. The first missing option in this order is named and the run ends.
    for (auto [name, values] :
         {std::pair{"--lo", &o.lo}, std::pair{"--in-min", &o.inMin}, std::pair{"--in-max", &o.inMax},
          std::pair{"--mx", &o.mx}, std::pair{"--nx", &o.nx}})
        if (values->empty()) {
            err << "kalvo-spurs: " << name << " is missing (see --help)\n";
            return 2;
        }
    auto last = [&](const char* name, const std::vector<std::string>& values) {
        return lastValue("kalvo-spurs", *app.get_option(name), values, err);
    };
    auto number = [&](const char* name, const std::vector<std::string>& values) {
        const std::string* text = last(name, values);
        return text ? parseWholeNumber(*text) : std::nullopt; // checked by the parser already
    };
    static constexpr std::pair<std::string_view, Format> kFormats[] = {
        {"list", Format::List},         {"csv", Format::Csv},         {"lines", Format::Lines},
        {"segments", Format::Segments}, {"windows", Format::Windows}, {"crossings", Format::Crossings},
        {"json", Format::Json}};
    Format format = Format::List;
    // The result of find_if() is used without a test against the end. That holds because the
    // oneOf() check on --format accepts just the names in kFormats; a name added there has to be
    // added here too.
    if (const std::string* name = last("--format", o.format))
        format = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const auto& entry) {
                     return entry.first == *name;
                 })->second;
    SpurInputs inputs;
    // The five dereferences rest on the missing-option test above and on the numeric checks made
    // during the parse.
    inputs.fo = *number("--lo", o.lo);
    inputs.fsmin = *number("--in-min", o.inMin);
    inputs.fsmax = *number("--in-max", o.inMax);
    // The limits are handed over as numbers without narrowing or capping, so a value above 9
    // reaches the sweep, which refuses it by its own rule.
    inputs.mxdata = *number("--mx", o.mx);
    inputs.nxdata = *number("--nx", o.nx);
    inputs.conversion = o.up ? ConversionMode::Up : ConversionMode::Down;
    const PlanningReader reader("kalvo-spurs", app, err);
    // Used only for the warning on the sweep path. A new planning option has to be added to this
    // list, or it would be ignored there without a word.
    const bool anyPlanning = !o.levels.levels.empty() || o.levels.transpose || !o.levels.drive.empty() ||
                             !o.levels.floor.empty() || !o.levels.unknown.empty() || !o.outMin.empty() ||
                             !o.outMax.empty() || o.feedthrough || !o.bandwidth.empty() ||
                             !o.outFilter.empty() || !o.unit.empty();
    if (isPlanning(format)) {
        PlanningValues planning;
        // The table and the filter are both read before either is tested, so two unreadable files
        // are reported in one run.
        const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
        const auto filter = reader.filter("--out-filter", o.outFilter, reader.unit(o.unit));
        if (!levels || !filter)
            return 2;
        planning.levels = *levels;
        planning.outFilter = *filter;
        planning.outMin = number("--out-min", o.outMin);
        planning.outMax = number("--out-max", o.outMax);
        planning.feedthrough = o.feedthrough;
        planning.bandwidth = number("--bandwidth", o.bandwidth);
        return runPlanning(inputs, format, planning, out, err);
    }
    // A warning and not a refusal: with --in-min 10 and --in-max 5 the sweep is still run. The
    // planning path has returned by now and does not give this warning.
    if (inputs.fsmin > inputs.fsmax)
        err << "kalvo-spurs: warning: --in-min is above --in-max, so the input band is empty\n";
    if (anyPlanning)
        err << "kalvo-spurs: warning: the planning options apply to the formats segments, windows, crossings "
               "and json only\n";

    const SweepOutcome outcome = runSweep(inputs);
    // Has to be tested before the general refusal below, which would otherwise catch it and return
    // 3 instead of the 2 meant for a bad option value.
    if (outcome.error() == SweepError::HarmonicLimit)
        return refuseHarmonics(outcome.refusal.harmonics, err);
    if (!outcome.ok()) {
        err << "kalvo-spurs: " << sweepRefusalText(outcome.refusal) << '\n';
        return 3;
    }
    // Cleared so that an error number left by an earlier call is not reported as the reason for a
    // failed write. It is read straight after writeResult() fails, before other calls can change
    // it.
    errno = 0;
    if (!writeResult(*outcome.result, format, out)) {
        reportWriteFailure("kalvo-spurs", errno, err);
        return 4;
    }
    return 0;
}

} // namespace kalvo
