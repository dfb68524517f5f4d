// kalvo-plan identify: which combination of the plan's frequencies is a spur measured on the bench.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "plan/design_file.h"
#include "plan/identify.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Finds which combinations of a plan's frequencies could explain spurs measured on the bench. run
// fills one plan::IdentifyRequest, taking the frequencies either from a plan file through fromPlan
// or from --if and --side, then adds the order, the tolerance and the measured spurs.
// plan::identifySpurs does the search, and the result is written as CSV or JSON.
// addIdentifyCommand binds the options that the callback later passes to run.
struct IdentifyOptions {
    // spur and at are lists in the order typed, and that order pairs them up.
    std::vector<std::string> plan, ifCentre, side, order, spur, at, tolerance, format;
    LevelOptions levels;
};

// The plan's frequencies: a chain's LOs, sample rates and clocks, or a tuned receiver's (else a
// transmitter's) IF and side, with the design's levels.
bool fromPlan(const std::string& path, plan::IdentifyRequest& q, std::ostream& err)
{
    // On false a message has already been written and the caller only has to return 2.
    const auto design = plan::readDesignFile(path);
    if (!design) {
        err << kTool << ": " << design.error().text << '\n';
        return false;
    }
    const std::string directory = std::filesystem::path(path).parent_path().string();
    // The order of the three tests is the precedence: a plan with a chain is read as a chain even
    // if it holds a tuning or emissions part too. This branch fills the LOs and their names and
    // leaves IF, side, levels and drive as they were.
    if (design->chain) {
        plan::NamedFrequencies frequencies = plan::chainFrequencies(*design->chain);
        q.los = std::move(frequencies.f);
        q.names = std::move(frequencies.names);
        return true;
    }
    // Returns false every time, so that a refusal can be told and returned in one statement. It
    // adds the path, which the refusal's own text need not name.
    auto said = [&](const plan::Refusal& r) {
        err << kTool << ": " << path << ": " << r.text << '\n';
        return false;
    };
    if (design->tuning) {
        // The full tuning request is built although only IF, side, levels and drive are taken, so
        // a fault elsewhere in that part of the plan stops the command as well.
        const auto tuned = plan::tuneRequestOf(*design, directory);
        if (!tuned)
            return said(tuned.error());
        q.ifCentre = tuned->ifCentre;
        q.side = tuned->side;
        q.levels = tuned->levels.table;
        q.drive = tuned->levels.drive;
        return true;
    }
    if (design->emissions) {
        const auto transmitter = plan::emissionRequestOf(*design, directory);
        if (!transmitter)
            return said(transmitter.error());
        q.ifCentre = transmitter->ifCentre;
        q.side = transmitter->side;
        q.levels = transmitter->levels.table;
        q.drive = transmitter->levels.drive;
        return true;
    }
    err << kTool << ": " << path
        << ": the plan has no chain, tuning or emissions part to take frequencies from\n";
    return false;
}

int run(const IdentifyOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    plan::IdentifyRequest q;
    // Equal means both given or both missing, and either is refused; exactly one source of
    // frequencies must remain.
    if (o.plan.empty() == o.ifCentre.empty()) {
        err << kTool << ": identify: give --plan, or --if and --side\n";
        return 2;
    }
    if (!o.plan.empty()) {
        if (!fromPlan(*reader.last("--plan", o.plan), q, err))
            return 2;
    } else {
        // --side has no default, and the parseSide call below dereferences its text, so it is
        // tested first.
        if (o.side.empty()) {
            err << kTool << ": identify: --side is missing (see --help)\n";
            return 2;
        }
        q.ifCentre = *reader.number("--if", o.ifCentre);
        q.side = *plan::parseSide(*reader.last("--side", o.side));
        // The level options are read in this branch only; the other one takes what the plan file
        // supplies.
        const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
        if (!levels)
            return 2;
        q.levels = levels->table;
        q.drive = levels->drive;
    }
    // The defaults are 9 for the order and 0 for the tolerance, so without --tolerance a
    // combination has to land exactly on the measured frequency. The help texts below repeat both
    // values.
    q.order = static_cast<int>(reader.number("--order", o.order).value_or(9));
    q.tolerance = reader.number("--tolerance", o.tolerance).value_or(0);
    if (o.spur.empty()) {
        err << kTool << ": identify: --spur is missing (see --help)\n";
        return 2;
    }
    // Each spur's tuning after its '@', or the --at given in the same place.
    std::size_t nextAt = 0;
    for (const std::string& text : o.spur) {
        const std::size_t at = text.find('@');
        // Without an '@' the position is npos and substr returns the whole text, so this one line
        // serves both spellings.
        const std::optional<double> f = parseWholeNumber(text.substr(0, at));
        std::optional<double> tuning;
        // nextAt moves only for a spur without '@'. Given --spur 10@100 --spur 20 --at 150, the
        // first spur is tuned at 100 and the second takes the first --at, 150.
        if (at != std::string::npos)
            tuning = parseWholeNumber(text.substr(at + 1));
        else if (nextAt < o.at.size())
            tuning = parseWholeNumber(o.at[nextAt++]);
        // Also catches a spur without '@' once the --at values have run out, because its tuning is
        // then still empty.
        if (!f || !tuning) {
            err << kTool << ": --spur needs F@FT (or F with an --at FT), finite numbers, not '" << text
                << "'\n";
            return 2;
        }
        q.spurs.push_back({*f, *tuning});
    }
    const plan::IdentifyOutcome outcome = plan::identifySpurs(std::move(q));
    if (!outcome)
        return tellRefusal(outcome.error(), err);
    const std::string* format = reader.last("--format", o.format);
    // The pointer is null when --format is not given, so it is tested before it is read; CSV is
    // the default.
    const std::string text = format && *format == "json" ? plan::identificationJson(**outcome)
                                                         : plan::identificationCsv(**outcome);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addIdentifyCommand(CLI::App& tool)
{
    auto o = std::make_shared<IdentifyOptions>();
    // With an IF of 70 on the low side and a spur 1070@1000, the LO is 930 and 2*70 + 930 fits, so
    // m=2, n=1 is listed. A second spur 1170@1100 keeps it, because the LO has moved to 1030.
    CLI::App* app = addCommand(
        tool, "identify", "which combination of the plan's frequencies a measured spur is",
        "Usage: kalvo-plan identify (--plan PLAN | --if X --side low|high|sum) [--order K]\n"
        "                           [--levels FILE] --spur F@FT [--spur F@FT ...] [--tolerance T]\n",
        "Lists every combination of the plan's frequencies with no coefficient above the order\n"
        "whose output lands within F +- T of each spur measured, the lowest total order first:\n"
        "m*IF + n*LO for a tuned mixer (the LO following the tuning FT: FT - IF, FT + IF or\n"
        "IF - FT), or m*f + n1*LO1 + n2*LO2 ... for a chain (f the input tone FT). Several\n"
        "measurements at different tunings leave only what fits every one. Exact in the\n"
        "plan's numbers.");
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--plan", o->plan, "PLAN",
             "a plan file: its chain's LOs, sample rates and clocks, or its tuning's (else its\nemissions') "
             "IF and side");
    addValue(*app, "--if", o->ifCentre, "X", "the IF", number);
    addValue(*app, "--side", o->side, "low|high|sum", "the LO at FT - IF, FT + IF, or IF - FT",
             oneOf({"low", "high", "sum"}, "low, high or sum"));
    addValue(*app, "--order", o->order, "K",
             "the highest coefficient of each frequency (default 9), " +
                 plan::fieldRule(plan::FieldId::Order),
             fieldValue(plan::FieldId::Order));
    // No validator, since F@FT is not a plain number; run splits and checks it. --at holds plain
    // numbers and can be checked while parsing.
    app->add_option("--spur", o->spur, "a spur measured: F@FT, its frequency and the tuning (or input tone)")
        ->type_name("F@FT")
        ->group(group);
    app->add_option("--at", o->at, "the tuning of a --spur given without '@', in the same order")
        ->type_name("FT")
        ->check(number)
        ->group(group);
    addValue(*app, "--tolerance", o->tolerance, "T", "how far from F a combination may land (default 0)",
             number)
        ->group(group);
    addLevelOptions(*app, o->levels, group);
    addValue(
        *app, "--format", o->format, "csv|json",
        "csv (default) m,n,order,predicted_db,name (n1,n2,... for a chain of\nseveral LOs); json the same "
        "with the spurs",
        oneOf({"csv", "json"}, "csv or json"))
        ->group(group);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*o, reader, out, err);
            }};
}

} // namespace kalvo
