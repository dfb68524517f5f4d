// kalvo-plan tune: a receiver tuned across a range, its responses, birdies and spur-free ranges.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "plan/plan_report.h"
#include "plan/tuning.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

struct TuneOptions {
    std::vector<std::string> band, ifCentre, bandwidth, guard, side, mx, nx, order, preselector, unit, format;
    LevelOptions levels;
};

int run(const TuneOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    for (auto [name, values] : {std::pair{"--band", &o.band}, std::pair{"--if", &o.ifCentre},
                                std::pair{"--bandwidth", &o.bandwidth}, std::pair{"--side", &o.side}})
        if (values->empty()) {
            err << kTool << ": tune: " << name << " is missing (see --help)\n";
            return 2;
        }
    const bool byOrder = !o.order.empty();
    if (byOrder && (!o.mx.empty() || !o.nx.empty())) {
        err << kTool << ": tune: --order sets both harmonic limits; give it or --mx and --nx, not both\n";
        return 2;
    }
    if (!byOrder && (o.mx.empty() || o.nx.empty())) {
        err << kTool << ": tune: --mx and --nx (or --order) are missing (see --help)\n";
        return 2;
    }
    plan::TuneRequest q;
    const auto edges = numberPair(kTool, "--band", *reader.last("--band", o.band), "R0,R1", err);
    if (!edges)
        return 2;
    q.r0 = edges->first;
    q.r1 = edges->second;
    q.ifCentre = *reader.number("--if", o.ifCentre);
    q.bandwidth = *reader.number("--bandwidth", o.bandwidth);
    q.guard = reader.number("--guard", o.guard).value_or(0);
    q.side = *reader.last("--side", o.side) == "high" ? plan::Side::High : plan::Side::Low;
    if (byOrder) {
        q.mx = q.nx = static_cast<int>(*reader.number("--order", o.order));
    } else {
        q.mx = static_cast<int>(*reader.number("--mx", o.mx));
        q.nx = static_cast<int>(*reader.number("--nx", o.nx));
    }
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return 2;
    q.levels = *levels;
    if (const std::string* description = reader.last("--preselector", o.preselector)) {
        auto preselector = plan::parsePreselector(*description, reader.unit(o.unit));
        if (!preselector) {
            err << kTool << ": --preselector: " << preselector.error().text << '\n';
            return 2;
        }
        q.preselector = *preselector;
    }
    const plan::TuneOutcome outcome = plan::planTune(std::move(q));
    if (!outcome) {
        const plan::Refusal& r = outcome.error();
        err << kTool << ": " << r.text << '\n';
        return r.kind == plan::Refusal::Kind::NonFinite ? 3 : 2;
    }
    const plan::TunePlan& p = **outcome;
    const std::string* format = reader.last("--format", o.format);
    const std::string name = format ? *format : "responses";
    const std::string text = name == "birdies"  ? birdiesCsv(p)
                             : name == "ranges" ? tuningRangesCsv(p)
                             : name == "json"   ? tuneJson(p)
                                                : tunedResponsesCsv(p);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addTuneCommand(CLI::App& tool)
{
    const CLI::Validator number = finiteNumber();
    auto options = std::make_shared<TuneOptions>();
    TuneOptions& t = *options;
    CLI::App* app =
        addCommand(tool, "tune", "a tuned receiver: responses, birdies, spur-free ranges",
                   "Usage: kalvo-plan tune --band R0,R1 --if X --bandwidth B --side low|high\n"
                   "                       (--mx N --nx N | --order K) [options]\n",
                   "Plans a receiver tuned across R0..R1. A product's response at tuned f_t is the\n"
                   "interferers f > 0 with M*f + N*LO(f_t) within the IF channel (widened by the guard);\n"
                   "it counts where they meet the preselector. A birdie is a product of the tuned signal\n"
                   "itself in the channel. Every edge is exact.");
    addValue(*app, "--band", t.band, "R0,R1", "the tuning range");
    addValue(*app, "--if", t.ifCentre, "X", "the IF channel's centre", number);
    addValue(*app, "--bandwidth", t.bandwidth, "B", "the IF channel's width", number);
    addValue(*app, "--guard", t.guard, "G",
             "widens the channel by G on either side for responses (default 0)", number);
    addValue(*app, "--side", t.side, "low|high", "the LO below (f - IF) or above (f + IF) the tuned channel",
             oneOf({"low", "high"}, "low or high"));
    for (auto [id, target, type] :
         {std::tuple{plan::FieldId::Mx, &t.mx, "N"}, std::tuple{plan::FieldId::Nx, &t.nx, "N"},
          std::tuple{plan::FieldId::Order, &t.order, "K"}})
        addValue(*app, std::string(plan::field(id).option), *target, type, fieldHelp(id), fieldValue(id));
    const char* tuning = "Planning options";
    addLevelOptions(*app, t.levels, tuning);
    addValue(*app, "--preselector", t.preselector, "PRESELECTOR",
             "fixed:F1:F2 (an ideal band; default the tuning range), tracking:W (an\n"
             "ideal window f_t +- W/2), or a filter description or Touchstone file")
        ->group(tuning);
    addUnitOption(*app, t.unit, tuning);
    addValue(*app, "--format", t.format, "FORMAT",
             "responses (default) CSV m,n,ft_min,ft_max,low_at_ft_min,high_at_ft_min,\n"
             "          low_at_ft_max,high_at_ft_max,suppression,name\n"
             "birdies   CSV m,n,ft_min,ft_max,ft_exact,suppression\n"
             "ranges    CSV ft_min,ft_max,below,above: the spur-free tuning ranges\n"
             "json      all of it",
             oneOf({"responses", "birdies", "ranges", "json"}, "responses, birdies, ranges or json"))
        ->group(tuning);

    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
