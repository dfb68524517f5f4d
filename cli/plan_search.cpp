// kalvo-plan search: the LO of one mixer of a chain over a range, the next LO following so the wanted band
// stays, or the sample rate of one ADC, as a margin map or ranked candidates.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/ranking_options.h"
#include "engine/message_text.h"
#include "plan/converters.h"
#include "plan/design_file.h"
#include "plan/lo_search.h"
#include "plan/oscillators.h"
#include "plan/plan_file.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Serves three kinds of search at once. The loMin and loMax lists apply to an LO alone, min and
// max to whatever varies, and fsStep stands apart from the step inside ranking so that each grid
// option keeps its own name.
struct SearchOptions {
    std::vector<std::string> file, vary, min, max, loMin, loMax, stage, guard, fsStep, clock, format;
    RankingOptions ranking;
};

// --vary fs: the sample rate of the ADC at --stage over --min .. --max; --vary clock: the frequency of the
// plan's clock --clock.
int runValueMap(const SearchOptions& o, const PlanningReader& reader, plan::ChainRequest chain, bool fs,
                std::ostream& out, std::ostream& err)
{
    // Valid only because run has checked that both lists hold a value; a new caller must do the
    // same.
    const double low = *reader.number("--min", o.min), high = *reader.number("--max", o.max);
    // The ranking options are copied so that --fs-step can take the place of the step. rankingOf
    // then serves both searches and is told which option name and range width to work with.
    RankingOptions ranking = o.ranking;
    ranking.step = o.fsStep;
    // Read for every format, so an unusable ranking option stops a map or JSON request as well,
    // although just the ranked text uses the result.
    const std::optional<plan::Ranking> rank = rankingOf(ranking, reader, "--fs-step", high - low, err);
    if (!rank)
        return 2;
    // Stages and clocks count from 1 on the command line and from 0 in the request: --stage 2
    // becomes 1, and no option becomes 0. The validators refuse values below 1, so the subtraction
    // cannot go negative before the cast to an unsigned type.
    const auto stage = static_cast<std::size_t>(reader.number("--stage", o.stage).value_or(1) - 1);
    const auto clock = static_cast<std::size_t>(reader.number("--clock", o.clock).value_or(1) - 1);
    // Just one side of the conditional runs, so the chain is moved once. The guard matters to the
    // sample rate alone and is 0 when not given; the clock request has no place for it.
    const auto map = fs ? plan::chainSampleRateMap({std::move(chain), stage, low, high,
                                                    reader.number("--guard", o.guard).value_or(0)})
                        : plan::chainClockMap({std::move(chain), clock, low, high});
    if (!map) {
        const plan::Refusal& r = map.error();
        // The refusal for an inverted range is named after an IF range, so its text is replaced by
        // one that speaks of the options typed here. Other refusals keep the planner's words.
        err << kTool << ": "
            << (r.kind == plan::Refusal::Kind::InvertedIfRange ? "--min is above --max, or not above 0"
                                                               : r.text)
            << '\n';
        return exitCodeOf(r);
    }
    const std::string* format = reader.last("--format", o.format);
    const std::string name = format ? *format : "map";
    // Tells the shared writers which quantity they describe, as the same piece map serves sample
    // rates and clocks.
    const char* value = fs ? "fs" : "clock";
    // Ranked and json are tested by name and anything else falls through to the map; the validator
    // on --format lets no fourth name get this far.
    const std::string text = name == "ranked" ? plan::pieceRankedCsv(*map, *rank, value)
                             : name == "json" ? plan::pieceMapJson(*map, value)
                                              : plan::pieceMapCsv(*map, value);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

// Settles what varies and which options give the range, loads the chain, and then either hands
// over to runValueMap or searches the LO itself. The range is checked before the plan file is
// opened, so a forgotten option is reported without touching the file.
int run(const SearchOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    const std::string* vary = reader.last("--vary", o.vary);
    // No --vary and "--vary lo" both leave fs and other false, which selects the LO search.
    const bool fs = vary && *vary == "fs";
    const bool other = fs || (vary && *vary == "clock");
    // The LO's range keeps its own names; --min and --max serve whatever varies.
    const std::vector<std::string>& low = other || !o.min.empty() ? o.min : o.loMin;
    // Each side chooses on its own, so an LO search accepts --min together with --lo-max. If both
    // names are given for one side, --min or --max wins. For fs and clock the LO names are never
    // consulted, so giving them does not satisfy the check below.
    const std::vector<std::string>& high = other || !o.max.empty() ? o.max : o.loMax;
    // The message names the option that fits the search: --min for fs and clock, --lo-min for an
    // LO, even though an LO search would take --min too.
    for (auto [name, values] :
         {std::pair{other ? "--min" : "--lo-min", &low}, std::pair{other ? "--max" : "--lo-max", &high}})
        if (values->empty()) {
            err << kTool << ": search: " << name << " is missing (see --help)\n";
            return 2;
        }
    const std::optional<plan::DesignDocument> design = onePlanFile("search", o.file, err);
    if (!design)
        return 2;
    const std::string& path = o.file.front();
    // A plan file may describe a design without a chain; this test has to come before the
    // dereference in the next step.
    if (!design->chain) {
        err << kTool << ": " << quotedExcerpt(path) << ": the plan holds no chain to search\n";
        return 2;
    }
    auto chain = plan::chainRequestOf(*design->chain, plan::folderOf(path));
    if (!chain) {
        err << kTool << ": " << quotedExcerpt(path) << ": " << chain.error().text << '\n';
        return 2;
    }
    // From here the two searches part. The chain is moved into the call, and the return keeps the
    // LO code below from seeing the emptied object.
    if (other)
        return runValueMap(o, reader, std::move(*chain), fs, out, err);
    // low is a reference to one of the option lists and not a copy, so comparing addresses tells
    // which list was chosen, and the reader gets the name the user typed. Making low or high a
    // copy would break this and always yield the --lo names.
    const char* lowName = &low == &o.min ? "--min" : "--lo-min";
    const char* highName = &high == &o.max ? "--max" : "--lo-max";
    plan::LoSearchRequest request{std::move(*chain),
                                  static_cast<std::size_t>(reader.number("--stage", o.stage).value_or(1) - 1),
                                  *reader.number(lowName, low), *reader.number(highName, high)};
    // Must come before the request is moved into the planner, since the width is taken from it: a
    // range of 100 to 140 hands 40 to rankingOf.
    const std::optional<plan::Ranking> ranking =
        rankingOf(o.ranking, reader, "--lo-step", request.loMax - request.loMin, err);
    if (!ranking)
        return 2;
    // The outcome holds a pointer to the map, hence the double star below, where the value maps
    // need a single one.
    const plan::LoMapOutcome map = plan::planLoSearch(std::move(request));
    if (!map) {
        const plan::Refusal& r = map.error();
        err << kTool << ": "
            << (r.kind == plan::Refusal::Kind::InvertedIfRange ? "--lo-min is above --lo-max" : r.text)
            << '\n';
        return exitCodeOf(r);
    }
    const std::string* format = reader.last("--format", o.format);
    const std::string name = format ? *format : "map";
    const std::string text = name == "ranked" ? plan::loMapRankedCsv(**map, *ranking)
                             : name == "json" ? plan::loMapJson(**map)
                                              : plan::loMapCsv(**map);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

// Registers one command for all three searches. The parser does not enforce which options go
// together; run decides what is needed from --vary, and options of another search are mostly left
// unread.
PlanCommand addSearchCommand(CLI::App& tool)
{
    // Must outlive this function: the parser fills these members later, and the function returned
    // at the end reads them.
    auto options = std::make_shared<SearchOptions>();
    SearchOptions& o = *options;
    CLI::App* app = addCommand(
        tool, "search", "a chain's margin over a range of one mixer's LO or one ADC's fs",
        "Usage: kalvo-plan search PLAN --lo-min L0 --lo-max L1 [--stage K] [options]\n"
        "       kalvo-plan search PLAN --vary fs --min A --max B [--stage K] [--guard G] [options]\n"
        "       kalvo-plan search PLAN --vary clock --min A --max B [--clock K] [options]\n",
        "Varies the LO of stage K (default 1) of the chain PLAN holds over L0..L1 while the\n"
        "next stage's LO follows it so that the wanted path keeps its output band (for\n"
        "(1,1)>(1,1), LO1 + LO2 stays the same). Each path reaches the band over one closed\n"
        "interval of LOs, solved exactly (a path touching the band at one input included),\n"
        "so the map is a step function with exact edges; a piece's margin is the weakest path\n"
        "kalvo-plan run lists there, the floor where none counts.\n"
        "With --vary fs, stage K is an ADC whose sample rate varies over A..B: the wanted\n"
        "band reaching it must stay inside one Nyquist zone, its edges G from every j*fs/2,\n"
        "and no harmonic in its list may fold onto it (each harmonic and alias blocks one\n"
        "closed interval of fs), so the map's zones are exact, with what closes each. A\n"
        "piece's margin is the strongest harmonic reaching it, read at the drive the\n"
        "wanted path brings (the plan's drive and the gains before the ADC).\n"
        "With --vary clock, the plan's clock K (default 1) varies over A..B: each harmonic\n"
        "with a level blocks the clock frequencies that put it in a band of the chain (the\n"
        "input band, each stage's wanted output, the output band), its margin the\n"
        "harmonic's dBc; the clean zones are exact, with what closes each side.");
    const char* group = "Planning options";
    // Refuses text that is not a finite number while parsing, so run works with real values for
    // the ranges, the guard and the grid.
    const CLI::Validator number = finiteNumber();
    app->add_option("plan", o.file, "the plan file")->type_name("PLAN");
    addValue(*app, "--vary", o.vary, "lo|fs|clock",
             "what varies: a mixer's LO (default), an ADC's sample rate or a clock's\nfrequency",
             oneOf({"lo", "fs", "clock"}, "lo, fs or clock"))
        ->group(group);
    // The lower limit of 1 is needed by the conversion to an index counted from 0; whether the
    // plan has that many clocks is not known at this point.
    addValue(*app, "--clock", o.clock, "K", "--vary clock: the plan's clock that varies, from 1 (default 1)",
             wholeNumber(1, 1000))
        ->group(group);
    addValue(*app, "--min", o.min, "A", "the lowest value looked at (with --vary fs or clock, needed)",
             number)
        ->group(group);
    addValue(*app, "--max", o.max, "B", "the highest value looked at (with --vary fs or clock, needed)",
             number)
        ->group(group);
    addValue(*app, "--guard", o.guard, "G", "--vary fs: how far the band keeps from a zone edge (default 0)",
             number)
        ->group(group);
    addValue(*app, "--lo-min", o.loMin, "L0", "the lowest LO looked at", number)->group(group);
    addValue(*app, "--lo-max", o.loMax, "L1", "the highest LO looked at", number)->group(group);
    // Used by the LO and the sample rate searches alike, and turned into an index from 0 in both,
    // so the lower limit must stay at 1.
    addValue(*app, "--stage", o.stage, "K", "the stage whose LO or fs varies, from 1 (default 1)",
             wholeNumber(1, 3))
        ->group(group);
    addValue(*app, "--format", o.format, "map|ranked|json",
             "map (default) CSV lo_min,lo_max,margin_db,limited_by,lo1,lo2[,lo3] (the\n"
             "LOs at the piece's middle); ranked CSV rank,lo_min,lo_max,margin_db,\n"
             "limited_by,lo_pick,lo1,..., the best first; json the map's pieces. With\n"
             "--vary fs: fs_min,fs_max,margin_db,limited_by and rank,...,fs_pick",
             oneOf({"map", "ranked", "json"}, "map, ranked or json"))
        ->group(group);
    // Brings the ranking options shared with other commands, here with --lo-step as the name of
    // the grid; the sample rate and clock searches replace that step by --fs-step, declared next.
    addRankingOptions(*app, o.ranking, "--lo-step", group);
    addValue(*app, "--fs-step", o.fsStep, "S", "ranked with --vary fs or clock: the grid, as --lo-step",
             number)
        ->group(group);
    // The copy of the shared pointer held by this function is what keeps the parsed options alive
    // until the command runs.
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
