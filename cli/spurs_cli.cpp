#include "cli/spurs_cli.h"

#include "cli/cli_support.h"
#include "cli/plan_report.h"
#include "engine/point_format.h"
#include "engine/spur_sweep.h"
#include "engine/version.h"
#include "plan/fixed_lo.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {
namespace {

constexpr std::string_view kUsage =
    "Usage: kalvo-spurs --lo F --in-min F --in-max F --mx N --nx N [--up] [--format list|csv|lines]\n"
    "       kalvo-spurs ... --format segments|windows|crossings|json [planning options]\n"
    "\n"
    "Lists the mixing products (spurs) of a block converter: every signed pair of input harmonic M\n"
    "(1..mx) and LO harmonic N (1..nx) swept across the input band in steps of 0.1, keeping the points\n"
    "whose output frequency N*LO + M*Fin falls in the wanted output band. Down-conversion (the default):\n"
    "the band is Fin - LO where the input band reaches above the LO, LO - Fin where it lies at or below\n"
    "it; up-conversion (--up): Fin + LO.\n"
    "\n"
    "Options:\n"
    "  --lo F        LO frequency\n"
    "  --in-min F    lower edge of the input band\n"
    "  --in-max F    upper edge of the input band\n"
    "  --mx N        highest input harmonic, a whole number from 0 to 9\n"
    "  --nx N        highest LO harmonic, a whole number from 0 to 9\n"
    "  --up          up-conversion (output band = input band + LO)\n"
    "  --format      list  (default) one row per point: Fin, Fout, M, N as \"######.00\", TAB-separated\n"
    "                csv   header m,n,fin,fout, then one row per point; frequencies in the shortest\n"
    "                      form that reads back to the same double\n"
    "                lines one row per line: its label, a TAB, its point count\n"
    "                segments  CSV m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted: for every\n"
    "                      product in the output band, the exact input interval where it is there\n"
    "                windows   CSV centre_min,centre_max,below,above: the channel centres that no\n"
    "                      counted spur reaches (needs --bandwidth), with what closes each window\n"
    "                crossings CSV m,n,fin_min,fin_max,fin_exact,suppression: the inputs where a counted\n"
    "                      spur lies within half a channel of the wanted output\n"
    "                json  all of it: segments, clean inputs and, with --bandwidth, windows and crossings\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "\n"
    "Planning options (formats segments, windows, crossings and json):\n"
    "  --levels FILE       spur level table: rows input harmonic |M| from 0, columns LO harmonic |N|\n"
    "                      from 0, dB below the wanted output (99 or an empty cell: negligible)\n"
    "  --transpose         the table is written LO harmonic by row\n"
    "  --drive DBM         input drive; the table's levels are scaled from its Pin_ref\n"
    "  --floor DB          a product counts as a spur when its level is below this (default 99)\n"
    "  --unknown count|ignore  products without a level in the table (default count)\n"
    "  --out-min F, --out-max F  the output band (an IF filter); default the wanted band\n"
    "  --with-feedthrough  also the products with M = 0 or N = 0 (LO and input harmonics)\n"
    "  --bandwidth B       channel bandwidth for windows and crossings (crossings default 0)\n"
    "\n"
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point.\n"
    "Exit status: 0 done; 2 a missing or bad value, an unreadable level table, or Mx/Nx above 9; 3 a\n"
    "calculation refused (too many points, not enough memory, or values the 0.1 step cannot sweep);\n"
    "4 the output could not be written (a full disk, say). A closed pipe ends the program quietly.\n";

enum class Format { List, Csv, Lines, Segments, Windows, Crossings, Json };

bool isPlanning(Format f)
{
    return f != Format::List && f != Format::Csv && f != Format::Lines;
}

void appendShortest(std::string& out, double v)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// False as soon as the stream refuses a write; the rest is not formatted.
bool writeResult(const ResultSet& r, Format format, std::ostream& out)
{
    std::string chunk;
    chunk.reserve(1 << 20);
    auto flushIfFull = [&] {
        if (chunk.size() >= (1 << 20) - 256) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
        return static_cast<bool>(out);
    };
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
                appendPointValue(chunk, line.m, ".");
                chunk += '\t';
                appendPointValue(chunk, line.n, ".");
            }
            chunk += '\n';
            if (!flushIfFull())
                return false;
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
    return static_cast<bool>(out);
}

// One option that takes a value: every value given, so that a repeat can be warned about.
struct ValueOption {
    const char* name;
    std::vector<std::string> values;
    const std::string* last() const { return values.empty() ? nullptr : &values.back(); }
};

std::optional<double> numberOption(const ValueOption& o, std::ostream& err, bool& bad)
{
    if (!o.last())
        return std::nullopt;
    const std::optional<double> v = parseWholeNumber(*o.last());
    if (!v) {
        err << "kalvo-spurs: " << o.name << " needs a finite number, not " << quotedExcerpt(*o.last())
            << '\n';
        bad = true;
    }
    return v;
}

struct PlanningOptions {
    const std::string* levelsFile = nullptr;
    bool transpose = false;
    std::optional<double> drive;
    std::optional<double> floor;
    const std::string* unknown = nullptr;
    std::optional<double> outMin;
    std::optional<double> outMax;
    bool feedthrough = false;
    std::optional<double> bandwidth;
    bool any() const
    {
        return levelsFile || transpose || drive || floor || unknown || outMin || outMax || feedthrough ||
               bandwidth;
    }
};

// An Mx or Nx above 9 is a bad option value: each one is told, in that order.
int refuseHarmonics(const HarmonicLimitCheck& limits, std::ostream& err)
{
    if (limits.mxExceeded)
        err << "kalvo-spurs: " << kMxLimitMessage << '\n';
    if (limits.nxExceeded)
        err << "kalvo-spurs: " << kNxLimitMessage << '\n';
    return 2;
}

int runPlanning(const SpurInputs& inputs, Format format, const PlanningOptions& o, std::ostream& out,
                std::ostream& err)
{
    std::optional<plan::LevelTable> table;
    if (o.levelsFile) {
        auto loaded = plan::loadLevelTableFile(*o.levelsFile, o.transpose);
        if (!loaded) {
            err << "kalvo-spurs: " << loaded.error() << '\n';
            return 2;
        }
        table = std::move(*loaded);
    }
    if (o.unknown && *o.unknown != "count" && *o.unknown != "ignore") {
        err << "kalvo-spurs: --unknown must be count or ignore, not " << quotedExcerpt(*o.unknown) << '\n';
        return 2;
    }
    if (o.bandwidth && *o.bandwidth < 0) {
        err << "kalvo-spurs: --bandwidth cannot be negative\n";
        return 2;
    }
    if (format == Format::Windows && !o.bandwidth) {
        err << "kalvo-spurs: --format windows needs --bandwidth\n";
        return 2;
    }
    const plan::LevelSettings levels{table ? &*table : nullptr, o.drive, o.floor.value_or(plan::kNegligible),
                                     !o.unknown || *o.unknown == "count"};
    const plan::SegmentResult result =
        plan::computeSegments({inputs, o.outMin, o.outMax, o.feedthrough}, levels);
    switch (result.error) {
    case plan::PlanError::None:
        break;
    case plan::PlanError::EmptyOutputBand:
        // Name the option that was given: one given alone lies beyond the other edge of the wanted band.
        if (o.outMin && o.outMax)
            err << "kalvo-spurs: the output band is empty: --out-min is above --out-max\n";
        else if (o.outMin)
            err << "kalvo-spurs: the output band is empty: --out-min is above the top of the wanted band, "
                << fullPrecision(result.band.bandHigh) << '\n';
        else
            err << "kalvo-spurs: the output band is empty: --out-max is below the bottom of the wanted band, "
                << fullPrecision(result.band.bandLow) << '\n';
        return 2;
    case plan::PlanError::DriveWithoutReference:
        err << "kalvo-spurs: --drive needs a level table with Pin_ref, the drive its levels were taken at\n";
        return 2;
    case plan::PlanError::UnscalableDrive:
        err << "kalvo-spurs: --drive: " << plan::unscalableLevelText(*table, *o.drive, result.unscalable)
            << '\n';
        return 2;
    case plan::PlanError::HarmonicLimit:
        return refuseHarmonics(result.harmonics, err);
    case plan::PlanError::NonFiniteInput:
        err << "kalvo-spurs: the inputs are too large to calculate with\n";
        return 3;
    }
    const double channel = o.bandwidth.value_or(0);
    std::string text;
    if (format == Format::Segments) {
        text = segmentsCsv(result);
    } else if (format == Format::Windows) {
        text = windowsCsv(plan::cleanOutputWindows(result, channel));
    } else if (format == Format::Crossings) {
        text = crossingsCsv(plan::coChannelCrossings(result, inputs, levels, channel));
    } else {
        FixedLoReport report{&result, plan::cleanInputRanges(result, inputs), o.bandwidth, {}, {}};
        if (o.bandwidth) {
            report.windows = plan::cleanOutputWindows(result, channel);
            report.crossings = plan::coChannelCrossings(result, inputs, levels, channel);
        }
        text = fixedLoJson(report);
    }
    return writeOutput("kalvo-spurs", text, out, err) ? 0 : 4;
}

} // namespace

int runSpursCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    ValueOption lo{"--lo", {}}, inMin{"--in-min", {}}, inMax{"--in-max", {}}, mx{"--mx", {}}, nx{"--nx", {}},
        formatName{"--format", {}}, levelsFile{"--levels", {}}, drive{"--drive", {}}, floor{"--floor", {}},
        unknown{"--unknown", {}}, outMin{"--out-min", {}}, outMax{"--out-max", {}},
        bandwidth{"--bandwidth", {}};
    ValueOption* const valueOptions[] = {&lo,    &inMin, &inMax,   &mx,     &nx,     &formatName, &levelsFile,
                                         &drive, &floor, &unknown, &outMin, &outMax, &bandwidth};
    bool help = false, version = false, up = false;
    PlanningOptions planning;
    CLI::App app{"", "kalvo-spurs"};
    app.set_help_flag();
    app.allow_extras();
    for (ValueOption* o : valueOptions)
        app.add_option(o->name, o->values)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--up", up);
    app.add_flag("--transpose", planning.transpose);
    app.add_flag("--with-feedthrough", planning.feedthrough);
    // Help wins over anything else on the line, mistakes included.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            return writeInformation("kalvo-spurs", kUsage, out, err);
        }
    }
    if (!parseCommandLine("kalvo-spurs", app, argc, argv, err))
        return 2;
    if (version) {
        return writeInformation("kalvo-spurs", "kalvo-spurs " + std::string(kVersion) + '\n', out, err);
    }
    for (const ValueOption* o : valueOptions)
        if (o->values.size() > 1)
            err << "kalvo-spurs: warning: " << o->name << " is given more than once; the last value, "
                << quotedExcerpt(*o->last()) << ", is used\n";

    Format format = Format::List;
    if (const std::string* name = formatName.last()) {
        static constexpr std::pair<std::string_view, Format> kFormats[] = {
            {"list", Format::List},         {"csv", Format::Csv},         {"lines", Format::Lines},
            {"segments", Format::Segments}, {"windows", Format::Windows}, {"crossings", Format::Crossings},
            {"json", Format::Json}};
        const auto* f = std::find_if(std::begin(kFormats), std::end(kFormats),
                                     [&](const auto& entry) { return entry.first == *name; });
        if (f == std::end(kFormats)) {
            err << "kalvo-spurs: --format must be list, csv or lines (or segments, windows, crossings or "
                   "json), not "
                << quotedExcerpt(*name) << '\n';
            return 2;
        }
        format = f->second;
    }
    for (const ValueOption* o : {&lo, &inMin, &inMax, &mx, &nx}) {
        if (!o->last()) {
            err << "kalvo-spurs: " << o->name << " is missing (see --help)\n";
            return 2;
        }
    }
    bool bad = false;
    SpurInputs inputs;
    for (auto [option, field] :
         {std::pair{&lo, &inputs.fo}, std::pair{&inMin, &inputs.fsmin}, std::pair{&inMax, &inputs.fsmax}})
        *field = numberOption(*option, err, bad).value_or(0);
    // A whole number above 9 is left to the engine, which tells Mx before Nx in its own words.
    for (auto [option, field] : {std::pair{&mx, &inputs.mxdata}, std::pair{&nx, &inputs.nxdata}}) {
        const std::optional<int> v = harmonicOption("kalvo-spurs", option->name, *option->last(), 0,
                                                    plan::kHighestUsedHarmonic, err, true);
        bad = bad || !v;
        *field = v.value_or(0);
    }
    inputs.conversion = up ? ConversionMode::Up : ConversionMode::Down;
    planning.levelsFile = levelsFile.last();
    planning.unknown = unknown.last();
    planning.drive = numberOption(drive, err, bad);
    planning.floor = numberOption(floor, err, bad);
    planning.outMin = numberOption(outMin, err, bad);
    planning.outMax = numberOption(outMax, err, bad);
    planning.bandwidth = numberOption(bandwidth, err, bad);
    if (bad)
        return 2;

    if (inputs.fsmin > inputs.fsmax)
        err << "kalvo-spurs: warning: --in-min is above --in-max, so the input band is empty\n";

    if (isPlanning(format))
        return runPlanning(inputs, format, planning, out, err);
    if (planning.any())
        err << "kalvo-spurs: warning: the planning options apply to the formats segments, windows, crossings "
               "and json only\n";

    const SweepOutcome outcome = runSweep(inputs);
    if (outcome.error() == SweepError::HarmonicLimit)
        return refuseHarmonics(outcome.refusal.harmonics, err);
    if (!outcome.ok()) {
        err << "kalvo-spurs: " << sweepRefusalText(outcome.refusal) << '\n';
        return 3;
    }
    errno = 0;
    if (!writeResult(*outcome.result, format, out)) {
        reportWriteFailure("kalvo-spurs", errno, err);
        return 4;
    }
    return 0;
}

} // namespace kalvo
