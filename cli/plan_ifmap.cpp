// kalvo-plan ifmap: the margin of a tuned receiver over a range of IFs, as a map or ranked candidates.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/ranking_options.h"
#include "cli/receiver_options.h"
#include "plan/if_map.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Computes a tuned receiver's margin over a range of IFs and prints it as a map, as ranked
// candidates or as JSON. The callback from addIfMapCommand passes the parsed options to run, which
// builds the receiver request with receiverOf, adds the IF range and calls plan::planIfMap. The
// ranking options are resolved after that, because they need the width of the range the map was
// made for.
struct IfMapOptions {
    ReceiverOptions receiver;
    std::vector<std::string> ifMin, ifMax, format;
    RankingOptions ranking;
};

int run(const IfMapOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    // The receiver has no single IF here, as the range takes its place. The false matches the one
    // given to addReceiverOptions below, and the two calls should stay in step.
    std::optional<plan::TuneRequest> q = receiverOf("ifmap", o.receiver, reader, false, err);
    if (!q)
        return 2;
    // --if-min is looked at first, so when both are missing only that one is named. The
    // dereferences that follow depend on this loop.
    for (auto [name, values] : {std::pair{"--if-min", &o.ifMin}, std::pair{"--if-max", &o.ifMax}})
        if (values->empty()) {
            err << kTool << ": ifmap: " << name << " is missing (see --help)\n";
            return 2;
        }
    plan::IfMapRequest request{std::move(*q), *reader.number("--if-min", o.ifMin),
                               *reader.number("--if-max", o.ifMax)};
    const plan::IfMapOutcome map = plan::planIfMap(std::move(request));
    // An inverted range is told in terms of the two options the user typed; other refusals keep
    // their own text. The exit code comes from the refusal in both cases.
    if (!map) {
        const plan::Refusal& r = map.error();
        err << kTool << ": "
            << (r.kind == plan::Refusal::Kind::InvertedIfRange ? "--if-min is above --if-max" : r.text)
            << '\n';
        return exitCodeOf(r);
    }
    // The range is read back from the map because request was moved into the planner and can no
    // longer be relied on. For --if-min 50 and --if-max 90 the width passed on is 40.
    const std::string* format = reader.last("--format", o.format);
    const std::optional<plan::Ranking> ranking =
        rankingOf(o.ranking, reader, "--if-step", (*map)->request.ifMax - (*map)->request.ifMin, err);
    // Tested whatever the format, so a bad ranking option stops the map and JSON forms too.
    if (!ranking)
        return 2;
    const std::string name = format ? *format : "map";
    const std::string text = name == "ranked" ? plan::ifMapRankedCsv(**map, *ranking)
                             : name == "json" ? plan::ifMapJson(**map)
                                              : plan::ifMapCsv(**map);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addIfMapCommand(CLI::App& tool)
{
    // Owned jointly with the callback, since the parser stores values here after this function
    // returns.
    auto options = std::make_shared<IfMapOptions>();
    CLI::App* app =
        addCommand(tool, "ifmap", "a tuned receiver's margin over a range of IFs",
                   "Usage: kalvo-plan ifmap --band R0,R1 --bandwidth B --side low|high|sum\n"
                   "                        (--mx N --nx N | --order K) --if-min X0 --if-max X1 [options]\n",
                   "The margin at IF x is the weakest response the receiver tuned across R0..R1 counts\n"
                   "at that IF (its level below the wanted, as kalvo-plan tune lists it), the floor where\n"
                   "none counts. Each response holds one closed interval of IFs, solved exactly, so the map\n"
                   "is a step function with exact edges: no IF range is too narrow to show. A fixed or\n"
                   "tracking preselector.");
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    addReceiverOptions(*app, options->receiver, false, group);
    // Both limits count as required although nothing here tells the parser so; run makes the test
    // and words the message.
    addValue(*app, "--if-min", options->ifMin, "X0", "the lowest IF looked at", number);
    addValue(*app, "--if-max", options->ifMax, "X1", "the highest IF looked at", number);
    addValue(*app, "--format", options->format, "map|ranked|json",
             "map (default) CSV if_min,if_max,margin_db,worst_ft,limited_by, a piece a line;\n"
             "ranked CSV rank,if_min,if_max,margin_db,limited_by,if_pick, the best first;\n"
             "json the map's pieces with its range and floor",
             oneOf({"map", "ranked", "json"}, "map, ranked or json"))
        ->group(group);
    // The step option's name is passed here and again to rankingOf in run, so a new name has to be
    // set in both places.
    addRankingOptions(*app, options->ranking, "--if-step", group);
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
