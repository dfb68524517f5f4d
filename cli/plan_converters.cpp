// kalvo-plan adc, dac and fsmap: sampling converters, their folds and images, and clean sample rates.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/ranking_options.h"
#include "plan/converters.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// The words given for the options that adc and fsmap share, kept as text until the command runs;
// an empty vector means the option was not given. The parser writes into these vectors by
// reference, so the struct must stay where it is between declaration and parse.
struct HarmonicOptions {
    std::vector<std::string> harmonics, pinRef, drive;
};

void addHarmonicOptions(CLI::App& app, HarmonicOptions& o)
{
    const CLI::Validator number = finiteNumber();
    // Has no number validator, unlike the two options below, because the value is a list that may
    // hold the word null. harmonicsOf checks it cell by cell when the command runs.
    addValue(app, "--harmonics", o.harmonics, "HD2,HD3,...",
             "the converter's harmonics in dBc, HD2 first (at most HD9); a word\nsuch as 'null' is unknown, "
             "those past the list negligible");
    addValue(app, "--pin-ref", o.pinRef, "DBM", "the input level the harmonics were taken at", number);
    // By the rule in this help text, with pin-ref -1 and drive -11 the difference is -10 dB, so
    // HD2 changes by -10 dB and HD3 by -20 dB.
    addValue(app, "--drive", o.drive, "DBM", "the input level: each HDk scales (k-1)(drive - pin-ref)",
             number);
}

// Turns the option texts into levels. An empty result means that a cell was bad and the message is
// already on `err`, so callers just return 2. Leaving out --harmonics is no failure: the list of
// levels then stays empty.
std::optional<plan::ConverterHarmonics> harmonicsOf(const HarmonicOptions& o, const PlanningReader& reader,
                                                    std::ostream& err)
{
    plan::ConverterHarmonics h;
    if (const std::string* text = reader.last("--harmonics", o.harmonics)) {
        std::size_t start = 0;
        // Runs once per cell. '-60,null' gives '-60' with the comma at 3, then starts at 4, finds
        // no further comma and takes 'null' as the last cell. A trailing comma is not dropped: it
        // makes one more, empty cell.
        for (;;) {
            const std::size_t comma = text->find(',', start);
            // For the last cell `comma` is npos; npos - start is still larger than what remains,
            // and substr cuts the length at the end of the text.
            const std::string cell = text->substr(start, comma - start);
            if (cell == "null")
                h.dbc.emplace_back();
            else if (const std::optional<double> v = parseWholeNumber(cell))
                h.dbc.emplace_back(*v);
            else {
                err << kTool << ": --harmonics needs numbers (dBc) or null apart by commas, not '" << cell
                    << "'\n";
                return std::nullopt;
            }
            // Must come before the step forward: npos + 1 wraps to 0, and the loop would read the
            // list from its start again.
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    // Both are passed on as read, with no default put in here, so an option left out remains
    // distinguishable from a given 0.
    h.pinRef = reader.number("--pin-ref", o.pinRef);
    h.drive = reader.number("--drive", o.drive);
    return h;
}

struct AdcOptions {
    std::vector<std::string> band, fs, order;
    HarmonicOptions harmonics;
};

struct DacOptions {
    std::vector<std::string> out, fs, images, hold;
};

// Everything but the harmonics and the ranking is raw text; those two are nested because their own
// helper functions declare and read them.
struct FsMapOptions {
    std::vector<std::string> band, fsMin, fsMax, guard, order, floor, unknown, format;
    HarmonicOptions harmonics;
    RankingOptions ranking;
};

} // namespace

// The returned PlanCommand carries the options: the parser fills `o` after this function has
// returned, and the lambda's copy of the shared pointer is what keeps it alive until then. For a
// worked fold, take fs 100 and a band of 30 to 40: its second harmonic, 60 to 80, folds about 50
// to 20 to 40, which covers the whole wanted fold.
PlanCommand addAdcCommand(CLI::App& tool)
{
    auto o = std::make_shared<AdcOptions>();
    CLI::App* app =
        addCommand(tool, "adc", "an ADC's harmonics folded onto the wanted band",
                   "Usage: kalvo-plan adc --band A,B --fs F [--harmonics HD2,HD3,...] [--order K]\n",
                   "The band sampled at fs folds into the first Nyquist zone [0, fs/2], and so does\n"
                   "each harmonic k of it: CSV k,fold_min,fold_max,fin_min,fin_max,level_db, k = 1 the\n"
                   "wanted fold, fin_min..fin_max the inputs whose harmonic lands on it (a row for\n"
                   "each interval of them). Exact.");
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--band", o->band, "A,B", "the wanted input band");
    addValue(*app, "--fs", o->fs, "F", "the sample rate", number);
    // The help text and the validator both draw on plan::FieldId::Order, so the rule shown and the
    // rule enforced have one source.
    addValue(*app, "--order", o->order, "K",
             "the highest harmonic looked at (default 9), " + plan::fieldRule(plan::FieldId::Order),
             fieldValue(plan::FieldId::Order));
    addHarmonicOptions(*app, o->harmonics);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                // Has to stay ahead of the code below, which dereferences the results for --band
                // and --fs without testing them.
                if (o->band.empty() || o->fs.empty()) {
                    err << kTool << ": adc: --band and --fs are needed (see --help)\n";
                    return 2;
                }
                const auto band = numberPair(kTool, "--band", *reader.last("--band", o->band), "A,B", err);
                const auto harmonics = harmonicsOf(o->harmonics, reader, err);
                // Tested only after both were read, so a bad band and a bad harmonic list are
                // reported in the same run.
                if (!band || !harmonics)
                    return 2;
                // The 9 is the default that the help of --order promises; the two are separate
                // literals and have to change together.
                const auto plan = plan::planAdc(
                    {band->first, band->second, *reader.number("--fs", o->fs),
                     static_cast<int>(reader.number("--order", o->order).value_or(9)), *harmonics});
                // A refusal becomes 3 for values too large to calculate with and 2 otherwise, as
                // exitCodeOf decides.
                if (!plan)
                    return tellRefusal(plan.error(), err);
                return writeOutput(kTool, plan::adcCsv(**plan), out, err) ? 0 : 4;
            }};
}

// Example with an output of 30 at fs 100: the first images lie at 70 and 130. With NRZ the one at
// 70 is sinc(0.7)/sinc(0.3) = 0.43 of the wanted, about -7.4 dB; with RZ it is
// sinc(0.35)/sinc(0.15) = 0.84, about -1.5 dB. The options live on in the lambda, as for adc.
PlanCommand addDacCommand(CLI::App& tool)
{
    auto o = std::make_shared<DacOptions>();
    CLI::App* app =
        addCommand(tool, "dac", "a DAC's images under its hold's response",
                   "Usage: kalvo-plan dac --out F --fs F [--images J] [--hold nrz|rz]\n",
                   "The DAC's output f (0 < f <= fs/2) is imaged to j*fs -+ f, each weaker than the\n"
                   "wanted by the hold's response (NRZ: sinc(x/fs); RZ: sinc(x/2fs)): CSV j,sign,f,db.");
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--out", o->out, "F", "the wanted output", number);
    addValue(*app, "--fs", o->fs, "F", "the sample rate", number);
    // The upper bound keeps the later cast to int in range and the table's length limited.
    addValue(*app, "--images", o->images, "J", "the images listed on each side, 1 to 1000 (default 3)",
             wholeNumber(1, 1000));
    addValue(*app, "--hold", o->hold, "nrz|rz", "the hold: nrz (default) or rz",
             oneOf({"nrz", "rz"}, "nrz or rz"));
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                // Both values are dereferenced untested below, so this check must come first.
                if (o->out.empty() || o->fs.empty()) {
                    err << kTool << ": dac: --out and --fs are needed (see --help)\n";
                    return 2;
                }
                const std::string* hold = reader.last("--hold", o->hold);
                const auto images =
                    plan::dacImages(*reader.number("--out", o->out), *reader.number("--fs", o->fs),
                                    static_cast<int>(reader.number("--images", o->images).value_or(3)),
                                    hold && *hold == "rz" ? plan::Hold::Rz : plan::Hold::Nrz);
                if (!images)
                    return tellRefusal(images.error(), err);
                return writeOutput(kTool, plan::dacImagesCsv(*images), out, err) ? 0 : 4;
            }};
}

// Example of the blocking rule with a band of 30 to 40, k = 2 and M = 1: sample rates in [2*30 -
// 40, 2*40 - 30] = [20, 50] and in [60 + 30, 80 + 40] = [90, 120] are blocked. At fs 100 the
// harmonic folds to 20 to 40 and hits the band; at fs 85 it folds to 5 to 25 and misses it, while
// the band stays below the zone edge at 42.5.
PlanCommand addFsMapCommand(CLI::App& tool)
{
    auto o = std::make_shared<FsMapOptions>();
    CLI::App* app = addCommand(
        tool, "fsmap", "the sample rates where no counted harmonic folds onto the wanted band",
        "Usage: kalvo-plan fsmap --band A,B --fs-min X --fs-max Y [--guard G] [--harmonics ...]\n"
        "                        [--format map|ranked|json] [options]\n",
        "The wanted band must stay inside one Nyquist zone (its edges G from every j*fs/2) and no\n"
        "harmonic k may fold onto it: each k and alias M blocks M*fs in [k*a - b, k*b - a] and\n"
        "[k*a + a, k*b + b], so the map's pieces are exact, with what closes each. A piece's\n"
        "margin is the strongest harmonic reaching it (0 across a zone edge), the floor where clean.");
    // The options given this group get a help heading of their own; the band, the rates, the
    // guard, the order and the harmonics stay in the default one.
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--band", o->band, "A,B", "the wanted input band");
    addValue(*app, "--fs-min", o->fsMin, "X", "the lowest sample rate looked at", number);
    addValue(*app, "--fs-max", o->fsMax, "Y", "the highest sample rate looked at", number);
    addValue(*app, "--guard", o->guard, "G", "how far the band keeps from a zone edge (default 0)", number);
    addValue(*app, "--order", o->order, "K",
             "the highest harmonic counted (default 9), " + plan::fieldRule(plan::FieldId::Order),
             fieldValue(plan::FieldId::Order));
    addHarmonicOptions(*app, o->harmonics);
    addValue(*app, "--floor", o->floor, "DB", "a harmonic counts when its level is below this (default 99)",
             number)
        ->group(group);
    addValue(*app, "--unknown", o->unknown, "count|ignore", "harmonics without a level (default count)",
             oneOf({"count", "ignore"}, "count or ignore"))
        ->group(group);
    addValue(*app, "--format", o->format, "map|ranked|json",
             "map (default) CSV fs_min,fs_max,margin_db,limited_by; ranked CSV\nrank,fs_min,fs_max,margin_db,"
             "limited_by,fs_pick, the best first; json the map",
             oneOf({"map", "ranked", "json"}, "map, ranked or json"))
        ->group(group);
    addRankingOptions(*app, o->ranking, "--fs-step", group);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                // Guards the untested dereferences of --band, --fs-min and --fs-max further down.
                if (o->band.empty() || o->fsMin.empty() || o->fsMax.empty()) {
                    err << kTool << ": fsmap: --band, --fs-min and --fs-max are needed (see --help)\n";
                    return 2;
                }
                const auto band = numberPair(kTool, "--band", *reader.last("--band", o->band), "A,B", err);
                const auto harmonics = harmonicsOf(o->harmonics, reader, err);
                if (!band || !harmonics)
                    return 2;
                plan::SampleRateRequest q;
                q.a = band->first;
                q.b = band->second;
                q.fsMin = *reader.number("--fs-min", o->fsMin);
                q.fsMax = *reader.number("--fs-max", o->fsMax);
                q.guard = reader.number("--guard", o->guard).value_or(0);
                q.harmonics = static_cast<int>(reader.number("--order", o->order).value_or(9));
                q.levels = *harmonics;
                // The default comes from plan::kNegligible, while the help of --floor spells it as
                // a number, so a change to the constant needs the text looked at too.
                q.floor = reader.number("--floor", o->floor).value_or(plan::kNegligible);
                const std::string* unknown = reader.last("--unknown", o->unknown);
                // Leaving the option out counts as 'count': a harmonic of unknown level is taken
                // into account unless the user says ignore.
                q.countUnknown = !unknown || *unknown == "count";
                const auto map = plan::sampleRateMap(q);
                if (!map)
                    return tellRefusal(map.error(), err);
                // Read for every format, so a bad ranking option ends the command with 2 even when
                // the plain map is asked for. It comes after the map, so a request the map refuses
                // is reported first. The width of the searched range goes along for the step.
                const std::optional<plan::Ranking> ranking =
                    rankingOf(o->ranking, reader, "--fs-step", q.fsMax - q.fsMin, err);
                if (!ranking)
                    return 2;
                const std::string* format = reader.last("--format", o->format);
                const std::string name = format ? *format : "map";
                // Only the ranked table uses `ranking`. The validator of --format admits just
                // three words, so the last branch means 'map', whether given or defaulted.
                const std::string text = name == "ranked" ? plan::sampleRateRankedCsv(*map, *ranking)
                                         : name == "json" ? plan::sampleRateMapJson(*map)
                                                          : plan::sampleRateMapCsv(*map);
                return writeOutput(kTool, text, out, err) ? 0 : 4;
            }};
}

} // namespace kalvo
