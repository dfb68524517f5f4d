// kalvo-plan search: the LO of one mixer of a chain over a range, the next LO following so the wanted band
// stays, as a margin map or ranked candidates.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/ranking_options.h"
#include "engine/message_text.h"
#include "plan/design_file.h"
#include "plan/lo_search.h"
#include "plan/plan_file.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

struct SearchOptions {
    std::vector<std::string> file, loMin, loMax, stage, format;
    RankingOptions ranking;
};

int run(const SearchOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    for (auto [name, values] : {std::pair{"--lo-min", &o.loMin}, std::pair{"--lo-max", &o.loMax}})
        if (values->empty()) {
            err << kTool << ": search: " << name << " is missing (see --help)\n";
            return 2;
        }
    const std::optional<plan::DesignDocument> design = onePlanFile("search", o.file, err);
    if (!design)
        return 2;
    const std::string& path = o.file.front();
    if (!design->chain) {
        err << kTool << ": " << quotedExcerpt(path) << ": the plan holds no chain to search\n";
        return 2;
    }
    auto chain = plan::chainRequestOf(*design->chain, plan::folderOf(path));
    if (!chain) {
        err << kTool << ": " << quotedExcerpt(path) << ": " << chain.error().text << '\n';
        return 2;
    }
    plan::LoSearchRequest request{std::move(*chain),
                                  static_cast<std::size_t>(reader.number("--stage", o.stage).value_or(1) - 1),
                                  *reader.number("--lo-min", o.loMin), *reader.number("--lo-max", o.loMax)};
    const std::optional<plan::Ranking> ranking =
        rankingOf(o.ranking, reader, "--lo-step", request.loMax - request.loMin, err);
    if (!ranking)
        return 2;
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

PlanCommand addSearchCommand(CLI::App& tool)
{
    auto options = std::make_shared<SearchOptions>();
    SearchOptions& o = *options;
    CLI::App* app =
        addCommand(tool, "search", "a chain's margin over a range of one mixer's LO",
                   "Usage: kalvo-plan search PLAN --lo-min L0 --lo-max L1 [--stage K] [options]\n",
                   "Varies the LO of stage K (default 1) of the chain PLAN holds over L0..L1 while the\n"
                   "next stage's LO follows it so that the wanted path keeps its output band (for\n"
                   "(1,1)>(1,1), LO1 + LO2 stays the same). Each path reaches the band over one closed\n"
                   "interval of LOs, solved exactly (a path touching the band at one input included),\n"
                   "so the map is a step function with exact edges; a piece's margin is the weakest path\n"
                   "kalvo-plan run lists there, the floor where none counts.");
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    app->add_option("plan", o.file, "the plan file")->type_name("PLAN");
    addValue(*app, "--lo-min", o.loMin, "L0", "the lowest LO looked at", number)->group(group);
    addValue(*app, "--lo-max", o.loMax, "L1", "the highest LO looked at", number)->group(group);
    addValue(*app, "--stage", o.stage, "K", "the stage whose LO varies, from 1 (default 1)",
             wholeNumber(1, 3))
        ->group(group);
    addValue(*app, "--format", o.format, "map|ranked|json",
             "map (default) CSV lo_min,lo_max,margin_db,limited_by,lo1,lo2[,lo3] (the\n"
             "LOs at the piece's middle); ranked CSV rank,lo_min,lo_max,margin_db,\n"
             "limited_by,lo_pick,lo1,..., the best first; json the map's pieces",
             oneOf({"map", "ranked", "json"}, "map, ranked or json"))
        ->group(group);
    addRankingOptions(*app, o.ranking, "--lo-step", group);
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
