// kalvo-plan emissions: a transmitter tuned across its output range, every emission against its limit.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "plan/emissions.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Checks a tuned transmitter's emissions against a limit and prints them in one of four forms. The
// parser fills EmissionOptions through the bindings that addEmissionsCommand makes, then the
// callback calls run. requestOf turns the raw texts into a plan::EmissionRequest, and
// plan::planEmissions computes the plan from it. oneGiven settles the groups of options of which
// exactly one must be present. Problems with the options end with exit code 2, while a refusal by
// the planner gets its code from tellRefusal.
struct EmissionOptions {
    std::vector<std::string> band, ifCentre, side, mx, nx, order, power, powerDbm, outFilter, inFilter, limit,
        limitDbm, limitMask, rbw, bandwidth, unit, format;
    LevelOptions levels;
};

// The one of `names` given; none, said on `err`, when none or several are.
std::optional<std::size_t>
oneGiven(std::initializer_list<std::pair<const char*, const std::vector<std::string>*>> names,
         std::ostream& err)
{
    // The index is the position in names, and requestOf branches on it, so reordering a list at a
    // call means reordering the branches too. None and several both return nothing, each with its
    // own message.
    std::optional<std::size_t> given;
    std::string listed;
    std::size_t i = 0;
    // The whole list is joined before anything is tested, because either message quotes all of it.
    // Two names give "--power or --power-dbm"; three give "--limit, --limit-dbm or --limit-mask".
    for (auto [name, values] : names) {
        listed += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(name);
        ++i;
    }
    // The second pass counts from 0 again, so that i matches the position of the option found.
    i = 0;
    for (auto [name, values] : names) {
        if (!values->empty()) {
            if (given) {
                err << kTool << ": emissions: give one of " << listed << ", not more\n";
                return std::nullopt;
            }
            given = i;
        }
        ++i;
    }
    if (!given)
        err << kTool << ": emissions: " << listed << " is missing (see --help)\n";
    return given;
}

// Checks run in a fixed order and the first failure returns nothing, so a user with several
// mistakes mostly hears of them one at a time. Nothing is planned until the whole request stands.
std::optional<plan::EmissionRequest> requestOf(const EmissionOptions& o, const PlanningReader& reader,
                                               std::ostream& err)
{
    // The unchecked dereferences of --band, --if and --side below rest on this test, since the
    // reader yields nothing for an option not given.
    if (!allGiven("emissions", {{"--band", &o.band}, {"--if", &o.ifCentre}, {"--side", &o.side}}, err))
        return std::nullopt;
    plan::EmissionRequest q;
    const auto edges = numberPair(kTool, "--band", *reader.last("--band", o.band), "T0,T1", err);
    if (!edges)
        return std::nullopt;
    q.t0 = edges->first;
    q.t1 = edges->second;
    q.ifCentre = *reader.number("--if", o.ifCentre);
    // The oneOf validator admits only low and high, so parseSide is not tested here; a new side
    // must be known to both.
    q.side = *plan::parseSide(*reader.last("--side", o.side));
    const bool byOrder = !o.order.empty();
    // Accepts --order alone, or --mx and --nx together. With --order and --mx both sides of the
    // comparison are true, with none of the three both are false, and either way it refuses; --mx
    // alone gets past the comparison and is caught by the second half.
    if (byOrder == (!o.mx.empty() || !o.nx.empty()) || (!byOrder && (o.mx.empty() || o.nx.empty()))) {
        err << kTool << ": emissions: give --order, or --mx and --nx\n";
        return std::nullopt;
    }
    // One order serves as both bounds: --order 5 gives mx 5 and nx 5.
    q.mx = static_cast<int>(*reader.number(byOrder ? "--order" : "--mx", byOrder ? o.order : o.mx));
    q.nx = static_cast<int>(*reader.number(byOrder ? "--order" : "--nx", byOrder ? o.order : o.nx));
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return std::nullopt;
    q.levels = *levels;
    const std::optional<std::size_t> power =
        oneGiven({{"--power", &o.power}, {"--power-dbm", &o.powerDbm}}, err);
    if (!power)
        return std::nullopt;
    // Index 0 is --power in watts, which has to be above zero because its logarithm follows. The
    // test is written as a negation so that a NaN would be refused as well.
    if (*power == 0) {
        const double watts = *reader.number("--power", o.power);
        if (!(watts > 0)) {
            err << kTool << ": --power must be above 0 W, not " << *reader.last("--power", o.power) << '\n';
            return std::nullopt;
        }
        // Watts to dBm: 1 W gives 30, 100 W gives 10*2 + 30 = 50.
        q.powerDbm = 10 * std::log10(watts) + 30;
    } else {
        q.powerDbm = *reader.number("--power-dbm", o.powerDbm);
    }
    const plan::Unit unit = reader.unit(o.unit);
    // Both filters are read before either is tested, so a bad --out-filter does not keep
    // --in-filter from being looked at. An empty result means failure, not an option left out,
    // since both may be omitted.
    const auto outFilter = reader.filter("--out-filter", o.outFilter, unit);
    const auto inFilter = reader.filter("--in-filter", o.inFilter, unit);
    if (!outFilter || !inFilter)
        return std::nullopt;
    q.outFilter = *outFilter;
    q.inFilter = *inFilter;
    const std::optional<std::size_t> limit =
        oneGiven({{"--limit", &o.limit}, {"--limit-dbm", &o.limitDbm}, {"--limit-mask", &o.limitMask}}, err);
    if (!limit)
        return std::nullopt;
    // The three branches follow the order of the names given to oneGiven: relative to the carrier,
    // absolute in dBm, then a mask file. Only the last one fills the mask slot of the limit.
    if (*limit == 0) {
        const std::string& text = *reader.last("--limit", o.limit);
        const std::optional<plan::EmissionLimit> relative = plan::parseRelativeLimit(text);
        if (!relative) {
            err << kTool << ": --limit needs dB below the carrier, a number or N+10log(P), not '" << text
                << "'\n";
            return std::nullopt;
        }
        q.limit = *relative;
    } else if (*limit == 1) {
        q.limit = {plan::EmissionLimit::Kind::Dbm, *reader.number("--limit-dbm", o.limitDbm), false, nullptr};
    } else {
        auto mask = plan::loadEmissionMask(*reader.last("--limit-mask", o.limitMask));
        if (!mask) {
            err << kTool << ": --limit-mask: " << mask.error().text << '\n';
            return std::nullopt;
        }
        q.limit = {plan::EmissionLimit::Kind::Mask, 0, false, *mask};
    }
    // Both stay optional in the request, so the planner can tell a bandwidth not given from one
    // given as a number.
    q.rbw = reader.number("--rbw", o.rbw);
    q.bandwidth = reader.number("--bandwidth", o.bandwidth);
    return q;
}

// Exit code 0 means that the report was written, 2 that the options did not make a request, and 4
// that writing failed. An emission over its limit does not change the code; it shows in the report
// alone.
int run(const EmissionOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    std::optional<plan::EmissionRequest> q = requestOf(o, reader, err);
    if (!q)
        return 2;
    const plan::EmissionOutcome outcome = plan::planEmissions(std::move(*q));
    if (!outcome)
        return tellRefusal(outcome.error(), err);
    const plan::EmissionPlan& p = **outcome;
    const std::string* format = reader.last("--format", o.format);
    const std::string name = format ? *format : "emissions";
    // The last branch serves the default name, and would also take any name accepted by the
    // validator but not listed here.
    const std::string text = name == "worst"    ? worstEmissionCsv(p)
                             : name == "ranges" ? emissionRangesCsv(p)
                             : name == "json"   ? emissionsJson(p)
                                                : emissionsCsv(p);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addEmissionsCommand(CLI::App& tool)
{
    // The callback holds its own reference, which keeps the vectors alive until they are parsed
    // and read.
    auto o = std::make_shared<EmissionOptions>();
    // With an IF of 70 on the low side and the output tuned to 1000, the LO is 930. M=1, N=1 gives
    // the wanted 1000, while M=2, N=1 gives an emission at 1070.
    CLI::App* app = addCommand(
        tool, "emissions", "a transmitter's emissions across its tuned band against a limit",
        "Usage: kalvo-plan emissions --band T0,T1 --if X --side low|high (--mx N --nx N | --order K)\n"
        "                            (--power W | --power-dbm P)\n"
        "                            (--limit L | --limit-dbm L | --limit-mask FILE) [options]\n",
        "Plans a transmitter tuned across the outputs T0..T1: the LO follows the tuned output\n"
        "(f_t - IF on the low side, f_t + IF on the high side), and every product M*IF + N*LO\n"
        "other than the wanted is an emission whose output is straight in f_t. Its level below\n"
        "the carrier is the table's, plus the output filter at the emission less at the carrier;\n"
        "its margin is the limit less its level, the worst over the tuning found exactly where\n"
        "the filter and the mask are straight.");
    const char* group = "Planning options";
    const CLI::Validator number = finiteNumber();
    // No number validator here: the value is a pair, which numberPair splits and checks in
    // requestOf.
    addValue(*app, "--band", o->band, "T0,T1", "the tuned output range (T0 = T1: one channel)");
    addValue(*app, "--if", o->ifCentre, "X", "the IF", number);
    addValue(*app, "--side", o->side, "low|high", "the LO below (f_t - IF) or above (f_t + IF) the output",
             oneOf({"low", "high"}, "low or high"));
    // The option's name, help and check all come from its field id, so only the target and the
    // placeholder are set here.
    for (auto [id, target, type] :
         {std::tuple{plan::FieldId::Mx, &o->mx, "N"}, std::tuple{plan::FieldId::Nx, &o->nx, "N"},
          std::tuple{plan::FieldId::Order, &o->order, "K"}})
        addValue(*app, std::string(plan::field(id).option), *target, type, fieldHelp(id), fieldValue(id));
    addValue(*app, "--power", o->power, "W", "the wanted output's power, W", number);
    addValue(*app, "--power-dbm", o->powerDbm, "P", "the wanted output's power, dBm", number);
    addLevelOptions(*app, o->levels, group);
    addValue(*app, "--out-filter", o->outFilter, "FILTER",
             "the filter after the mixer: a filter description or Touchstone file")
        ->group(group);
    addValue(*app, "--in-filter", o->inFilter, "FILTER",
             "the filter before the mixer on the IF side; its loss at the IF\nlowers the drive (--drive)")
        ->group(group);
    // Kept as text without a number check because a formula is allowed. With --power 100 the
    // carrier is at 50 dBm, and 43+10log(P) asks for 63 dB below it, which is -13 dBm.
    addValue(*app, "--limit", o->limit, "L", "dB below the carrier, a number or N+10log(P) (P in W)")
        ->group(group);
    addValue(*app, "--limit-dbm", o->limitDbm, "L", "the most an emission may be, dBm", number)->group(group);
    addValue(*app, "--limit-mask", o->limitMask, "FILE",
             "lines 'frequency limit [rbw]', a first line 'dBm' or 'dBc'\n(default): the limit along the "
             "output, straight between corners")
        ->group(group);
    addValue(*app, "--rbw", o->rbw, "R", "the limit's reference bandwidth", number)->group(group);
    // For B = 1000 and R = 100 the product is read 10*log10(10) = 10 dB lower.
    addValue(*app, "--bandwidth", o->bandwidth, "B",
             "the signal's bandwidth: a product of the IF spread over B is read\nin the reference bandwidth, "
             "10*log10(B/R) lower where B > R",
             number)
        ->group(group);
    addUnitOption(*app, o->unit, group);
    addValue(*app, "--format", o->format, "FORMAT",
             "emissions (default) CSV m,n,fout_min,fout_max,ft_at_worst,level_dbc,\n"
             "          level_dbm,limit_dbm,margin_db,name, the least margin first\n"
             "worst     the first row alone\n"
             "ranges    CSV ft_min,ft_max,below,above: the compliant tuned ranges\n"
             "json      all of it",
             oneOf({"emissions", "worst", "ranges", "json"}, "emissions, worst, ranges or json"))
        ->group(group);
    return {app, [o](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*o, reader, out, err);
            }};
}

} // namespace kalvo
