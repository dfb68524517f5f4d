// kalvo-plan responses: the spurious responses of a receiver at a fixed LO.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "plan/plan_report.h"
#include "plan/responses.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Holds the option texts as the command line gave them. An empty list means the option was not
// given; conversion to numbers, filters and units waits until run, which has the reader for it.
struct ResponseOptions {
    std::vector<std::string> lo, inMin, inMax, mx, nx, outMin, outMax, preFilter, outFilter, span,
        sensitivity, mask, unit, format;
    LevelOptions levels;
    bool up = false;
};

// Checks the needed options, fills one request, plans it and writes the answer. It returns 2 for
// options it cannot use, the code refusePlan gives when the planner declines, 4 when the output
// cannot be written and 0 otherwise. Nothing reaches out before planning has succeeded.
int run(const ResponseOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    // This loop is what permits the unchecked dereferences below: each of the five lists is known
    // to hold a value before its number is read. It stops at the first empty one, so a single name
    // is reported even if several are absent.
    for (auto [name, values] :
         {std::pair{"--lo", &o.lo}, std::pair{"--in-min", &o.inMin}, std::pair{"--in-max", &o.inMax},
          std::pair{"--mx", &o.mx}, std::pair{"--nx", &o.nx}})
        if (values->empty()) {
            err << kTool << ": responses: " << name << " is missing (see --help)\n";
            return 2;
        }
    plan::ResponseRequest q;
    q.inputs.fo = *reader.number("--lo", o.lo);
    q.inputs.fsmin = *reader.number("--in-min", o.inMin);
    q.inputs.fsmax = *reader.number("--in-max", o.inMax);
    q.inputs.mxdata = *reader.number("--mx", o.mx);
    q.inputs.nxdata = *reader.number("--nx", o.nx);
    q.inputs.conversion = o.up ? ConversionMode::Up : ConversionMode::Down;
    // These three stay optional in the request: an option not given is passed on as no value
    // rather than as 0, which would be a real frequency or level.
    q.outMin = reader.number("--out-min", o.outMin);
    q.outMax = reader.number("--out-max", o.outMax);
    q.sensitivity = reader.number("--sensitivity", o.sensitivity);
    // Both ends come from one text such as 100,200, which sets spanMin to 100 and spanMax to 200.
    // A text that is not a pair ends the command; without the option neither end is set.
    if (const std::string* span = reader.last("--span", o.span)) {
        const auto edges = numberPair(kTool, "--span", *span, "S0,S1", err);
        if (!edges)
            return 2;
        q.spanMin = edges->first;
        q.spanMax = edges->second;
    }
    // The unit is settled before the filters because both filter calls take it.
    const plan::Unit unit = reader.unit(o.unit);
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return 2;
    q.levels = *levels;
    // Both filters are read before either result is tested, so trouble with the first does not
    // keep the second from being read.
    const auto pre = reader.filter("--pre-filter", o.preFilter, unit);
    const auto post = reader.filter("--out-filter", o.outFilter, unit);
    if (!pre || !post)
        return 2;
    q.preFilter = *pre;
    q.outFilter = *post;
    if (const std::string* path = reader.last("--mask", o.mask)) {
        // The mask is loaded here and not by the planner, so a file that cannot be used is
        // reported under the name of its option and ends with 2 before any planning.
        auto mask = plan::loadMask(*path);
        if (!mask) {
            err << kTool << ": --mask: " << mask.error().text << '\n';
            return 2;
        }
        q.mask = *mask;
    }
    // The request is moved into the planner below and must not be read after that. These copies
    // keep the inputs and the output band for refusePlan, which needs them to word its message.
    const SpurInputs inputs = q.inputs;
    const std::optional<double> outMin = q.outMin, outMax = q.outMax;
    const plan::ResponseOutcome outcome = plan::planResponses(std::move(q));
    if (!outcome)
        return refusePlan(kTool, outcome.error(), inputs, outMin, outMax, err);
    // Two steps: the first star takes the value out of the outcome, the second follows the pointer
    // it holds.
    const plan::ResponsePlan& p = **outcome;
    const std::string* format = reader.last("--format", o.format);
    // CSV is the default. The warning about responses outside the data goes to err, so the table
    // on out stays parseable; the JSON branch prints no such warning.
    if (!format || *format == "csv") {
        if (const std::string warning = responsesOutsideDataWarning(p); !warning.empty())
            err << kTool << ": warning: " << warning << '\n';
        return writeOutput(kTool, responsesCsv(p), out, err) ? 0 : 4;
    }
    return writeOutput(kTool, responsesJson(p), out, err) ? 0 : 4;
}

} // namespace

// Declares the options and returns the subcommand together with the function that runs it. Parsing
// fills the option lists later, after this function has returned, so they cannot live on its
// stack.
PlanCommand addResponsesCommand(CLI::App& tool)
{
    const CLI::Validator number = finiteNumber();
    // CLI11 keeps references to these members until the command line is parsed. The shared pointer
    // puts them at a fixed address, and the copy in the returned function keeps them alive; r is a
    // short name for the same object.
    auto options = std::make_shared<ResponseOptions>();
    ResponseOptions& r = *options;
    CLI::App* app = addCommand(
        tool, "responses", "the spurious responses of a receiver at a fixed LO",
        "Usage: kalvo-plan responses --lo F --in-min F --in-max F --mx N --nx N [--up] [options]\n",
        "Lists the spurious responses of a receiver at a fixed LO, the wanted first.");
    // None of these is marked as required here; run looks for empty lists itself and words the
    // message in the tool's own form.
    for (auto [name, target, help] :
         {std::tuple{"--lo", &r.lo, "LO frequency"},
          std::tuple{"--in-min", &r.inMin, "lower edge of the wanted input band"},
          std::tuple{"--in-max", &r.inMax, "upper edge of the wanted input band"}})
        addValue(*app, name, *target, "F", help, number);
    addValue(*app, "--mx", r.mx, "N", fieldHelp(plan::FieldId::Mx), fieldValue(plan::FieldId::Mx, true));
    addValue(*app, "--nx", r.nx, "N", fieldHelp(plan::FieldId::Nx), fieldValue(plan::FieldId::Nx, true));
    app->add_flag("--up", r.up, "up-conversion (output band = input band + LO)");
    const char* planning = "Planning options";
    addLevelOptions(*app, r.levels, planning);
    addValue(*app, "--out-min", r.outMin, "F", "lower edge of the output band; default the wanted band",
             number)
        ->group(planning);
    addValue(*app, "--out-max", r.outMax, "F", "upper edge of the output band; default the wanted band",
             number)
        ->group(planning);
    addValue(*app, "--pre-filter", r.preFilter, "FILTER",
             "the preselector: a filter description or a Touchstone file; an interferer\n"
             "at f is held against the channel it lands on, f_w, by\nA_pre(f) - A_pre(f_w)")
        ->group(planning);
    addValue(
        *app, "--out-filter", r.outFilter, "FILTER",
        "the IF filter; it treats an interferer like the channel it lands\non, so it cancels in the levels")
        ->group(planning);
    addValue(*app, "--span", r.span, "S0,S1",
             "the interferer frequencies looked at (default every one above 0)")
        ->group(planning);
    addValue(*app, "--sensitivity", r.sensitivity, "DBM",
             "the receiver's sensitivity: gives each response the interferer level\n"
             "that reaches it (input_referred_dbm) and the margin above it",
             number)
        ->group(planning);
    addValue(*app, "--mask", r.mask, "FILE",
             "a limit mask: lines 'frequency limit_dbc', straight between them;\n"
             "mask_margin_db is the level less the limit, negative where violated")
        ->group(planning);
    addUnitOption(*app, r.unit, planning);
    addValue(*app, "--format", r.format, "csv|json",
             "csv (default) m,n,fin_min,fin_max,fout_min,fout_max,suppression,\n"
             "worst_fin,input_referred_dbm,margin_db,mask_margin_db,name,inverted;\n"
             "json the same with the band and span",
             oneOf({"csv", "json"}, "csv or json"))
        ->group(planning);

    // Captures the shared pointer by value. Capturing r by reference would let the options die
    // when this function returns.
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
