/*
 * Builds a plan::TuneRequest from the command line in two stages. addReceiverOptions() registers
 * the options before the parse; after it, receiverOf() checks which ones are present and then
 * converts them. The presence checks have to come first, because the conversions dereference the
 * reader's results without testing them. The first problem found is written to the error stream
 * and ends the work with an empty result.
 */
#include "cli/receiver_options.h"

#include "cli/cli_support.h"
#include "cli/plan_command.h"

#include <ostream>

namespace kalvo {

void addReceiverOptions(CLI::App& app, ReceiverOptions& t, bool withIf, const char* group)
{
    const CLI::Validator number = finiteNumber();
    // Has no check here, as its text is a pair: numberPair() tests it in receiverOf().
    addValue(app, "--band", t.band, "R0,R1", "the tuning range");
    // `withIf` should match the value given to receiverOf(). If only that one is true, --if is
    // reported missing; if only this one is, --if is accepted and then not read.
    if (withIf)
        addValue(app, "--if", t.ifCentre, "X", "the IF channel's centre", number);
    addValue(app, "--bandwidth", t.bandwidth, "B", "the IF channel's width", number);
    addValue(app, "--guard", t.guard, "G", "widens the channel by G on either side for responses (default 0)",
             number);
    addValue(app, "--side", t.side, "low|high|sum",
             "the LO below (f - IF) or above (f + IF) the tuned channel, or at the\n"
             "sum (IF - f: a VFO below the IF)",
             oneOf({"low", "high", "sum"}, "low, high or sum"));
    // The tuples carry pointers to the vectors, since the parser has to fill the members of `t`
    // and not copies made for the loop. Option name, help and check come from the field's id.
    for (auto [id, target, type] :
         {std::tuple{plan::FieldId::Mx, &t.mx, "N"}, std::tuple{plan::FieldId::Nx, &t.nx, "N"},
          std::tuple{plan::FieldId::Order, &t.order, "K"}})
        addValue(app, std::string(plan::field(id).option), *target, type, fieldHelp(id), fieldValue(id));
    addLevelOptions(app, t.levels, group);
    addValue(app, "--preselector", t.preselector, "PRESELECTOR",
             "fixed:F1:F2[:R] (an ideal band; default the tuning range), tracking:W[:R]\n"
             "(an ideal window f_t +- W/2), R dB of rejection outside (default: all), or a\n"
             "filter description or Touchstone file")
        ->group(group);
    addUnitOption(app, t.unit, group);
}

std::optional<plan::TuneRequest> receiverOf(const char* command, const ReceiverOptions& o,
                                            const PlanningReader& reader, bool withIf, std::ostream& err)
{
    std::vector<std::pair<const char*, const std::vector<std::string>*>> required{
        {"--band", &o.band}, {"--bandwidth", &o.bandwidth}, {"--side", &o.side}};
    // Placed second so that missing options are told in the order band, IF, bandwidth, side. Only
    // the first one missing is named.
    if (withIf)
        required.insert(required.begin() + 1, {"--if", &o.ifCentre});
    for (auto [name, values] : required)
        if (values->empty()) {
            err << kTool << ": " << command << ": " << name << " is missing (see --help)\n";
            return std::nullopt;
        }
    // --order and the pair --mx/--nx exclude each other, and one of them has to be complete. The
    // tests look at presence alone, so --order with just --nx is already refused, and so is --mx
    // without --nx.
    const bool byOrder = !o.order.empty();
    if (byOrder && (!o.mx.empty() || !o.nx.empty())) {
        err << kTool << ": " << command
            << ": --order sets both harmonic limits; give it or --mx and --nx, not both\n";
        return std::nullopt;
    }
    if (!byOrder && (o.mx.empty() || o.nx.empty())) {
        err << kTool << ": " << command << ": --mx and --nx (or --order) are missing (see --help)\n";
        return std::nullopt;
    }
    plan::TuneRequest q;
    // From here on the required options are known to have a value, and the checks made at
    // registration have passed on it, which is what the bare dereferences rest on.
    const auto edges = numberPair(kTool, "--band", *reader.last("--band", o.band), "R0,R1", err);
    if (!edges)
        return std::nullopt;
    // Taken as typed: nothing here compares the two edges.
    q.r0 = edges->first;
    q.r1 = edges->second;
    if (withIf)
        q.ifCentre = *reader.number("--if", o.ifCentre);
    q.bandwidth = *reader.number("--bandwidth", o.bandwidth);
    q.guard = reader.number("--guard", o.guard).value_or(0);
    q.side = *plan::parseSide(*reader.last("--side", o.side));
    if (byOrder) {
        // One number serves as both limits: --order 5 gives mx = 5 and nx = 5.
        q.mx = q.nx = static_cast<int>(*reader.number("--order", o.order));
    } else {
        q.mx = static_cast<int>(*reader.number("--mx", o.mx));
        q.nx = static_cast<int>(*reader.number("--nx", o.nx));
    }
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return std::nullopt;
    q.levels = *levels;
    if (const std::string* description = reader.last("--preselector", o.preselector)) {
        // The unit is read only when a preselector is given, so --unit has no effect on the
        // request without one.
        auto preselector = plan::parsePreselector(*description, reader.unit(o.unit));
        if (!preselector) {
            err << kTool << ": --preselector: " << preselector.error().text << '\n';
            return std::nullopt;
        }
        q.preselector = *preselector;
    }
    return q;
}

} // namespace kalvo
