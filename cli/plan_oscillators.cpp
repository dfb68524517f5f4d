// kalvo-plan leaks, boundary and clock: oscillators as spur sources.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "plan/oscillators.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Treats oscillators as sources of spurs in three separate commands: leaked synthesizer harmonics,
// channels near integer multiples in a PLL, and clock frequencies whose harmonics miss given
// bands. Each has its own options struct, a run function and an add function whose callback joins
// the two. The run functions share one shape: test that the required options are present, parse
// the texts, call the planner, then write CSV. They return 2 for bad options, 4 for a failed write
// and the code from tellRefusal when the planner refuses.
struct LeaksOptions {
    std::vector<std::string> synth, factor, leak, inMin, inMax, outMin, outMax, mx, nx, order;
    LevelOptions levels;
};

// These five are all required, and runBoundary tests them together before it reads any.
struct BoundaryOptions {
    std::vector<std::string> band, ifCentre, side, pd, loopBw;
};

// keepOut may hold several bands, each still as text in the form A,B.
struct ClockOptions {
    std::vector<std::string> range, harmonics, keepOut;
};

// --mx, --nx, --order and the level options may be left out; the seven names listed here may not,
// and their values are dereferenced below without another test.
int runLeaks(const LeaksOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (!allGiven("leaks",
                  {{"--synth", &o.synth},
                   {"--factor", &o.factor},
                   {"--leak", &o.leak},
                   {"--in-min", &o.inMin},
                   {"--in-max", &o.inMax},
                   {"--out-min", &o.outMin},
                   {"--out-max", &o.outMax}},
                  err))
        return 2;
    plan::MultiplierRequest q;
    q.fSyn = *reader.number("--synth", o.synth);
    q.factor = static_cast<int>(*reader.number("--factor", o.factor));
    // Each text is split at its first colon: "3:-40" becomes harmonic 3 at -40 dBc. Without a
    // colon the level stays empty and the text is refused.
    for (const std::string& text : o.leak) {
        const std::size_t colon = text.find(':');
        const std::optional<double> k = parseWholeNumber(text.substr(0, colon));
        const std::optional<double> dbc =
            colon == std::string::npos ? std::nullopt : parseWholeNumber(text.substr(colon + 1));
        // parseWholeNumber accepts fractions, so the harmonic is compared with its floor: 2.5 is
        // refused because the floor is 2. The bound of 1000 on its size also keeps the cast to int
        // in range. The test for an empty k must come first, since the next ones read it.
        if (!k || *k != std::floor(*k) || std::fabs(*k) > 1000 || !dbc) {
            err << kTool << ": --leak needs K:DBC, a whole harmonic and its level, not '" << text << "'\n";
            return 2;
        }
        q.leaks.push_back({static_cast<int>(*k), *dbc});
    }
    q.inMin = *reader.number("--in-min", o.inMin);
    q.inMax = *reader.number("--in-max", o.inMax);
    q.outMin = *reader.number("--out-min", o.outMin);
    q.outMax = *reader.number("--out-max", o.outMax);
    // --order sets both bounds and wins over --mx and --nx when given. Otherwise each is taken by
    // itself and defaults to 1, so --mx 3 alone gives mx 3 and nx 1.
    const std::optional<double> order = reader.number("--order", o.order);
    q.mx = static_cast<int>(order ? *order : reader.number("--mx", o.mx).value_or(1));
    q.nx = static_cast<int>(order ? *order : reader.number("--nx", o.nx).value_or(1));
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return 2;
    q.levels = *levels;
    // The variable does not hide the namespace plan in the last line, because a name before '::'
    // is looked up among namespaces and types only.
    const auto plan = plan::planMultiplierLeaks(std::move(q));
    if (!plan)
        return tellRefusal(plan.error(), err);
    return writeOutput(kTool, plan::leaksCsv(**plan), out, err) ? 0 : 4;
}

// Everything is read by value into one request; no level table takes part, as the result is a list
// of tuned stretches and not of levels.
int runBoundary(const BoundaryOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (!allGiven("boundary",
                  {{"--band", &o.band},
                   {"--if", &o.ifCentre},
                   {"--side", &o.side},
                   {"--pd", &o.pd},
                   {"--loop-bw", &o.loopBw}},
                  err))
        return 2;
    const auto band = numberPair(kTool, "--band", *reader.last("--band", o.band), "R0,R1", err);
    if (!band)
        return 2;
    // The braces fill the request by position and most of the values are plain numbers, so
    // swapping two of them would compile without complaint. The order is band start, band end, IF,
    // side, phase detector frequency, loop bandwidth.
    const auto channels =
        plan::boundaryChannels({band->first, band->second, *reader.number("--if", o.ifCentre),
                                *plan::parseSide(*reader.last("--side", o.side)),
                                *reader.number("--pd", o.pd), *reader.number("--loop-bw", o.loopBw)});
    if (!channels)
        return tellRefusal(channels.error(), err);
    return writeOutput(kTool, plan::boundaryCsv(*channels), out, err) ? 0 : 4;
}

// At least one --keep-out is required, as allGiven refuses an empty list.
int runClock(const ClockOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (!allGiven("clock", {{"--range", &o.range}, {"--harmonics", &o.harmonics}, {"--keep-out", &o.keepOut}},
                  err))
        return 2;
    const auto range = numberPair(kTool, "--range", *reader.last("--range", o.range), "C0,C1", err);
    if (!range)
        return 2;
    // The list of bands starts empty and is filled below. The cast loses nothing, because the
    // validator admits whole numbers from 1 to 1000.
    plan::ClockRequest q{
        range->first, range->second, static_cast<int>(*reader.number("--harmonics", o.harmonics)), {}};
    // One malformed band stops the command, so zones are not worked out from only part of the
    // bands.
    for (const std::string& text : o.keepOut) {
        const auto band = numberPair(kTool, "--keep-out", text, "A,B", err);
        if (!band)
            return 2;
        q.keepOut.push_back(*band);
    }
    const auto zones = plan::clockZones(q);
    if (!zones)
        return tellRefusal(zones.error(), err);
    return writeOutput(kTool, plan::clockZonesCsv(*zones), out, err) ? 0 : 4;
}

} // namespace

PlanCommand addLeaksCommand(CLI::App& tool)
{
    auto o = std::make_shared<LeaksOptions>();
    // With f_syn = 1000 and N = 4 the LO is 4000, and a leak 3:-30 acts as another one at 3000. An
    // input of 500 to 600 then gives 3500 to 3600 for m = 1, n = 1, at the table's level less 30
    // dB.
    CLI::App* app = addCommand(
        tool, "leaks", "a multiplied LO's leaked synthesizer harmonics as spur sources",
        "Usage: kalvo-plan leaks --synth F --factor N --leak K:DBC [--leak K:DBC ...] --in-min F\n"
        "                        --in-max F --out-min F --out-max F [--order K | --mx N --nx N] [options]\n",
        "An LO made as N x f_syn lets other harmonics k x f_syn through at a level of their own.\n"
        "Each is one more straight line in every product m*f + n*(k*f_syn): listed where it\n"
        "converts the input band into the output band, its level the table's cell plus the\n"
        "leak's dBc.");
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--synth", o->synth, "F", "the synthesizer's frequency f_syn", number);
    addValue(*app, "--factor", o->factor, "N", "the multiplier's factor, a whole number from 1 to 9",
             wholeNumber(1, 9));
    // May be repeated, and runLeaks reads every value. The form K:DBC has no validator, so its
    // errors show up there and not while parsing.
    app->add_option("--leak", o->leak,
                    "a leaked harmonic k of f_syn (k not N) and its level below the LO, dBc")
        ->type_name("K:DBC");
    for (auto [option, target] : {std::pair{"--in-min", &o->inMin}, std::pair{"--in-max", &o->inMax},
                                  std::pair{"--out-min", &o->outMin}, std::pair{"--out-max", &o->outMax}})
        addValue(*app, option, *target, "F", "the input band's and the output band's edges", number);
    // The default in the help text is the value_or(1) in runLeaks, so the two change together.
    for (auto [id, target, type] :
         {std::tuple{plan::FieldId::Mx, &o->mx, "N"}, std::tuple{plan::FieldId::Nx, &o->nx, "N"},
          std::tuple{plan::FieldId::Order, &o->order, "K"}})
        addValue(*app, std::string(plan::field(id).option), *target, type, fieldHelp(id) + " (default 1)",
                 fieldValue(id));
    addLevelOptions(*app, o->levels, group);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return runLeaks(*o, reader, out, err);
            }};
}

PlanCommand addBoundaryCommand(CLI::App& tool)
{
    auto o = std::make_shared<BoundaryOptions>();
    // For F = 10, W = 0.2 and an IF of 70 on the low side, the LO is within 0.2 of 10*F = 100
    // while f_t runs from 169.8 to 170.2, which makes one stretch of the list.
    CLI::App* app =
        addCommand(tool, "boundary", "a PLL's integer-boundary channels across the tuning",
                   "Usage: kalvo-plan boundary --band R0,R1 --if X --side low|high|sum --pd F --loop-bw W\n",
                   "Lists the tuned stretches where the LO (f_t - IF, f_t + IF or IF - f_t) lies closer\n"
                   "than the loop bandwidth W to a multiple of the phase detector frequency F, where a\n"
                   "fractional-N synthesizer puts its integer-boundary spur: CSV ft_min,ft_max,multiple,\n"
                   "each edge solved where the LO's straight line meets k*F -+ W.");
    const CLI::Validator number = finiteNumber();
    addValue(*app, "--band", o->band, "R0,R1", "the tuning range");
    addValue(*app, "--if", o->ifCentre, "X", "the IF", number);
    // sum is allowed here, unlike for emissions; parseSide has to know every name in this list, as
    // its result is not tested.
    addValue(*app, "--side", o->side, "low|high|sum", "the LO at f_t - IF, f_t + IF or IF - f_t",
             oneOf({"low", "high", "sum"}, "low, high or sum"));
    addValue(*app, "--pd", o->pd, "F", "the phase detector frequency", number);
    addValue(*app, "--loop-bw", o->loopBw, "W", "the loop bandwidth", number);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return runBoundary(*o, reader, out, err);
            }};
}

PlanCommand addClockCommand(CLI::App& tool)
{
    auto o = std::make_shared<ClockOptions>();
    // With --keep-out 100,108 and K = 3 the blocked clocks are 100 to 108, 50 to 54 and 33.33 to
    // 36; what is left of the range is clean.
    CLI::App* app = addCommand(
        tool, "clock", "the clock frequencies whose harmonics stay out of the bands",
        "Usage: kalvo-plan clock --range C0,C1 --harmonics K --keep-out A,B [--keep-out A,B ...]\n",
        "A clock or a switching regulator at f puts harmonics k*f (k = 1..K) everywhere; each\n"
        "harmonic and band A..B blocks the clocks A/k..B/k, so the clean zones are exact, the\n"
        "narrowest kept: CSV clock_min,clock_max,below,above.");
    addValue(*app, "--range", o->range, "C0,C1", "the clock frequencies looked at");
    // The upper bound limits the work, since each harmonic is set against each band.
    addValue(*app, "--harmonics", o->harmonics, "K", "the harmonics counted, 1 to K (1 to 1000)",
             wholeNumber(1, 1000));
    app->add_option("--keep-out", o->keepOut, "a band no harmonic may reach")->type_name("A,B");
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return runClock(*o, reader, out, err);
            }};
}

} // namespace kalvo
