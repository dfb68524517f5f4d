#include "cli/plan_cli.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "engine/version.h"
#include "plan/plan_file.h"
#include "plan/plan_report.h"
#include "plan/responses.h"
#include "plan/tuning.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

constexpr const char* kTool = "kalvo-plan";

constexpr const char* kUsage =
    "Usage: kalvo-plan filter FILTER --at F1,F2,... [--unit U]\n"
    "       kalvo-plan responses --lo F --in-min F --in-max F --mx N --nx N [--up] [options]\n"
    "       kalvo-plan tune --band R0,R1 --if X --bandwidth B --side low|high (--mx N --nx N | --order K)\n"
    "                       [options]\n"
    "       kalvo-plan run PLAN [--format csv|json]\n";

constexpr const char* kDescription =
    "Plans a receiver or transmitter around its mixer.\n"
    "filter     the attenuation of a filter at the given frequencies: FILTER is\n"
    "           TYPE:RESPONSE[:key=value...] with TYPE lowpass, highpass, bandpass or\n"
    "           bandstop, RESPONSE butterworth, chebyshev or ideal, keys order, fc, f1, f2,\n"
    "           ripple (dB) and floor (dB); or a Touchstone .s2p file (its |S21|).\n"
    "responses  the spurious responses at a fixed LO: every interferer interval that a\n"
    "           product (feedthrough included) converts into the output band, its level\n"
    "           below the wanted through the preselector, the interferer level that reaches\n"
    "           the sensitivity and the margin to a limit mask.\n"
    "tune       a receiver tuned across R0..R1 with its LO at f - IF (low) or f + IF (high):\n"
    "           the interferers each product converts into the IF channel, the birdies\n"
    "           where it hears its own signal's products, and the spur-free tuning ranges.";

constexpr const char* kFooter =
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point. Frequencies are in\n"
    "the user's unit; --unit says which, to convert a Touchstone file's frequencies into.\n"
    "Exit status: 0 done; 2 a missing or bad value, filter, mask or level table; 3 a calculation refused;\n"
    "4 the output could not be written. A closed pipe ends the program quietly.";

struct FilterOptions {
    std::vector<std::string> description, at, unit;
};

struct ResponseOptions {
    std::vector<std::string> lo, inMin, inMax, mx, nx, outMin, outMax, preFilter, outFilter, span,
        sensitivity, mask, unit, format;
    LevelOptions levels;
    bool up = false;
};

struct TuneOptions {
    std::vector<std::string> band, ifCentre, bandwidth, guard, side, mx, nx, order, preselector, unit, format;
    LevelOptions levels;
};

struct RunOptions {
    std::vector<std::string> file, format, limit;
};

struct PlanOptions {
    FilterOptions filter;
    ResponseOptions responses;
    TuneOptions tune;
    RunOptions run;
    bool help = false, version = false;
};

struct Commands {
    CLI::App* filter = nullptr;
    CLI::App* responses = nullptr;
    CLI::App* tune = nullptr;
    CLI::App* run = nullptr;
};

Commands describeOptions(CLI::App& app, PlanOptions& o)
{
    app.formatter(std::make_shared<ToolHelp>(kUsage, kDescription));
    app.footer(kFooter);
    app.set_help_flag();
    app.allow_extras();
    app.add_flag("-h,--help", o.help, "this text");
    app.add_flag("--version", o.version, "the program's version");
    const CLI::Validator number = finiteNumber();
    Commands c;

    c.filter = app.add_subcommand("filter", "a filter's attenuation at given frequencies");
    c.filter->footer("");
    c.filter->formatter(
        std::make_shared<ToolHelp>("Usage: kalvo-plan filter FILTER --at F1,F2,... [--unit U]\n",
                                   "Prints CSV frequency,attenuation_db,inside_data (1 where a "
                                   "Touchstone file has data,\n0 where its end value is held)."));
    c.filter->add_option("filter", o.filter.description, "the filter description or Touchstone file")
        ->type_name("FILTER");
    addValue(*c.filter, "--at", o.filter.at, "F1,F2,...", "the frequencies to give the attenuation at");
    addUnitOption(*c.filter, o.filter.unit, "Options");

    ResponseOptions& r = o.responses;
    CLI::App* s = c.responses =
        app.add_subcommand("responses", "the spurious responses of a receiver at a fixed LO");
    s->footer("");
    s->formatter(std::make_shared<ToolHelp>(
        "Usage: kalvo-plan responses --lo F --in-min F --in-max F --mx N --nx N [--up] [options]\n",
        "Lists the spurious responses of a receiver at a fixed LO, the wanted first."));
    for (auto [name, target, help] :
         {std::tuple{"--lo", &r.lo, "LO frequency"},
          std::tuple{"--in-min", &r.inMin, "lower edge of the wanted input band"},
          std::tuple{"--in-max", &r.inMax, "upper edge of the wanted input band"}})
        addValue(*s, name, *target, "F", help, number);
    addValue(*s, "--mx", r.mx, "N", fieldHelp(plan::FieldId::Mx), fieldValue(plan::FieldId::Mx, true));
    addValue(*s, "--nx", r.nx, "N", fieldHelp(plan::FieldId::Nx), fieldValue(plan::FieldId::Nx, true));
    s->add_flag("--up", r.up, "up-conversion (output band = input band + LO)");
    const char* planning = "Planning options";
    addLevelOptions(*s, r.levels, planning);
    addValue(*s, "--out-min", r.outMin, "F", "lower edge of the output band; default the wanted band", number)
        ->group(planning);
    addValue(*s, "--out-max", r.outMax, "F", "upper edge of the output band; default the wanted band", number)
        ->group(planning);
    addValue(*s, "--pre-filter", r.preFilter, "FILTER",
             "the preselector: a filter description or a Touchstone file; an interferer\n"
             "at f is held against the channel it lands on, f_w, by\nA_pre(f) - A_pre(f_w)")
        ->group(planning);
    addValue(
        *s, "--out-filter", r.outFilter, "FILTER",
        "the IF filter; it treats an interferer like the channel it lands\non, so it cancels in the levels")
        ->group(planning);
    addValue(*s, "--span", r.span, "S0,S1",
             "the interferer frequencies looked at (default every one above 0)")
        ->group(planning);
    addValue(*s, "--sensitivity", r.sensitivity, "DBM",
             "the receiver's sensitivity: gives each response the interferer level\n"
             "that reaches it (input_referred_dbm) and the margin above it",
             number)
        ->group(planning);
    addValue(*s, "--mask", r.mask, "FILE",
             "a limit mask: lines 'frequency limit_dbc', straight between them;\n"
             "mask_margin_db is the level less the limit, negative where violated")
        ->group(planning);
    addUnitOption(*s, r.unit, planning);
    addValue(*s, "--format", r.format, "csv|json",
             "csv (default) m,n,fin_min,fin_max,fout_min,fout_max,suppression,\n"
             "worst_fin,input_referred_dbm,margin_db,mask_margin_db,name,inverted;\n"
             "json the same with the band and span",
             oneOf({"csv", "json"}, "csv or json"))
        ->group(planning);

    TuneOptions& t = o.tune;
    CLI::App* u = c.tune =
        app.add_subcommand("tune", "a tuned receiver: responses, birdies, spur-free ranges");
    u->footer("");
    u->formatter(std::make_shared<ToolHelp>(
        "Usage: kalvo-plan tune --band R0,R1 --if X --bandwidth B --side low|high\n"
        "                       (--mx N --nx N | --order K) [options]\n",
        "Plans a receiver tuned across R0..R1. A product's response at tuned f_t is the\n"
        "interferers f > 0 with M*f + N*LO(f_t) within the IF channel (widened by the guard);\n"
        "it counts where they meet the preselector. A birdie is a product of the tuned signal\n"
        "itself in the channel. Every edge is exact."));
    addValue(*u, "--band", t.band, "R0,R1", "the tuning range");
    addValue(*u, "--if", t.ifCentre, "X", "the IF channel's centre", number);
    addValue(*u, "--bandwidth", t.bandwidth, "B", "the IF channel's width", number);
    addValue(*u, "--guard", t.guard, "G", "widens the channel by G on either side for responses (default 0)",
             number);
    addValue(*u, "--side", t.side, "low|high", "the LO below (f - IF) or above (f + IF) the tuned channel",
             oneOf({"low", "high"}, "low or high"));
    for (auto [id, target, type] :
         {std::tuple{plan::FieldId::Mx, &t.mx, "N"}, std::tuple{plan::FieldId::Nx, &t.nx, "N"},
          std::tuple{plan::FieldId::Order, &t.order, "K"}})
        addValue(*u, std::string(plan::field(id).option), *target, type, fieldHelp(id), fieldValue(id));
    const char* tuning = "Planning options";
    addLevelOptions(*u, t.levels, tuning);
    addValue(*u, "--preselector", t.preselector, "PRESELECTOR",
             "fixed:F1:F2 (an ideal band; default the tuning range), tracking:W (an\n"
             "ideal window f_t +- W/2), or a filter description or Touchstone file")
        ->group(tuning);
    addUnitOption(*u, t.unit, tuning);
    addValue(*u, "--format", t.format, "FORMAT",
             "responses (default) CSV m,n,ft_min,ft_max,low_at_ft_min,high_at_ft_min,\n"
             "          low_at_ft_max,high_at_ft_max,suppression,name\n"
             "birdies   CSV m,n,ft_min,ft_max,ft_exact,suppression\n"
             "ranges    CSV ft_min,ft_max,below,above: the spur-free tuning ranges\n"
             "json      all of it",
             oneOf({"responses", "birdies", "ranges", "json"}, "responses, birdies, ranges or json"))
        ->group(tuning);

    c.run = app.add_subcommand("run", "everything a plan file describes");
    c.run->footer("");
    c.run->formatter(
        std::make_shared<ToolHelp>("Usage: kalvo-plan run PLAN [--format csv|json] [--limit N]\n",
                                   "Plans what the JSON plan file PLAN describes (see docs/plan-format.md).\n"
                                   "A chain: every path (M1,N1)>(M2,N2)... into the output band whose worst\n"
                                   "suppression below the wanted path is under the floor (or unknown, where\n"
                                   "counted). A plan of one mixer is a chain of one stage."));
    c.run->add_option("plan", o.run.file, "the plan file")->type_name("PLAN");
    addValue(*c.run, "--format", o.run.format, "csv|json",
             "csv (default) path,fin_min,fin_max,fout_min,fout_max,suppression,\n"
             "worst_fin,inverted; json the same with every stage's frequencies\n"
             "and the least attenuation of its filter",
             oneOf({"csv", "json"}, "csv or json"));
    addValue(*c.run, "--limit", o.run.limit, "N",
             "the most paths a chain lists, the strongest first (default the plan's\n"
             "\"path_limit\", or 5000); how many more count is said on stderr",
             wholeNumber(1, static_cast<int>(plan::kHighestPathLimit)));
    return c;
}

// "F1,F2,..." as numbers; the message names the value that is not one.
std::optional<std::vector<double>> numberList(const char* option, const std::string& text, std::ostream& err)
{
    std::vector<double> values;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string field = text.substr(start, comma - start);
        const std::optional<double> v = parseWholeNumber(field);
        if (!v) {
            err << kTool << ": " << option << " needs finite numbers apart by commas, not "
                << quotedExcerpt(field) << '\n';
            return std::nullopt;
        }
        values.push_back(*v);
        if (comma == std::string::npos)
            return values;
        start = comma + 1;
    }
}

// "A,B" as two numbers; `shape` names them in the message ("S0,S1").
std::optional<std::pair<double, double>> numberPair(const char* option, const std::string& text,
                                                    const char* shape, std::ostream& err)
{
    const std::optional<std::vector<double>> values = numberList(option, text, err);
    if (!values)
        return std::nullopt;
    if (values->size() != 2) {
        err << kTool << ": " << option << " needs " << shape << ", not " << quotedExcerpt(text) << '\n';
        return std::nullopt;
    }
    return std::pair{(*values)[0], (*values)[1]};
}

int runFilter(const FilterOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (o.description.empty()) {
        err << kTool << ": filter needs a FILTER or a Touchstone file (see --help)\n";
        return 2;
    }
    if (o.description.size() > 1) {
        err << kTool << ": filter takes one FILTER, not " << quotedExcerpt(o.description[1]) << " as well\n";
        return 2;
    }
    const std::string* at = reader.last("--at", o.at);
    if (!at) {
        err << kTool << ": filter needs --at F1,F2,... (see --help)\n";
        return 2;
    }
    const std::optional<std::vector<double>> frequencies = numberList("--at", *at, err);
    if (!frequencies)
        return 2;
    auto filter = plan::loadFilter(o.description.front(), reader.unit(o.unit));
    if (!filter) {
        err << kTool << ": " << filter.error().text << '\n';
        return 2;
    }
    std::string text = "frequency,attenuation_db,inside_data\n";
    for (double f : *frequencies)
        text += fullPrecision(f) + ',' + fullPrecision((*filter)->at(f)) + ',' +
                ((*filter)->inside(f) ? '1' : '0') + '\n';
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

int runResponses(const ResponseOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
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
    q.outMin = reader.number("--out-min", o.outMin);
    q.outMax = reader.number("--out-max", o.outMax);
    q.sensitivity = reader.number("--sensitivity", o.sensitivity);
    if (const std::string* span = reader.last("--span", o.span)) {
        const auto edges = numberPair("--span", *span, "S0,S1", err);
        if (!edges)
            return 2;
        q.spanMin = edges->first;
        q.spanMax = edges->second;
    }
    const plan::Unit unit = reader.unit(o.unit);
    const std::optional<plan::LevelRequest> levels = reader.levels(o.levels);
    if (!levels)
        return 2;
    q.levels = *levels;
    const auto pre = reader.filter("--pre-filter", o.preFilter, unit);
    const auto post = reader.filter("--out-filter", o.outFilter, unit);
    if (!pre || !post)
        return 2;
    q.preFilter = *pre;
    q.outFilter = *post;
    if (const std::string* path = reader.last("--mask", o.mask)) {
        auto mask = plan::loadMask(*path);
        if (!mask) {
            err << kTool << ": --mask: " << mask.error().text << '\n';
            return 2;
        }
        q.mask = *mask;
    }
    const SpurInputs inputs = q.inputs;
    const std::optional<double> outMin = q.outMin, outMax = q.outMax;
    const plan::ResponseOutcome outcome = plan::planResponses(std::move(q));
    if (!outcome)
        return refusePlan(kTool, outcome.error(), inputs, outMin, outMax, err);
    const plan::ResponsePlan& p = **outcome;
    const std::string* format = reader.last("--format", o.format);
    if (!format || *format == "csv") {
        if (const std::string warning = responsesOutsideDataWarning(p); !warning.empty())
            err << kTool << ": warning: " << warning << '\n';
        return writeOutput(kTool, responsesCsv(p), out, err) ? 0 : 4;
    }
    return writeOutput(kTool, responsesJson(p), out, err) ? 0 : 4;
}

int runTune(const TuneOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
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
    const auto edges = numberPair("--band", *reader.last("--band", o.band), "R0,R1", err);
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

int runPlanFile(const RunOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (o.file.size() != 1) {
        err << kTool << ": run takes one plan file"
            << (o.file.empty() ? "" : ", not " + std::to_string(o.file.size())) << " (see --help)\n";
        return 2;
    }
    const std::string& path = o.file.front();
    const auto document = plan::readPlanFile(path);
    if (!document) {
        err << kTool << ": " << document.error().text << '\n';
        return 2;
    }
    plan::PlanFileRequest request{*document, plan::folderOf(path)};
    if (const std::optional<double> limit = reader.number("--limit", o.limit))
        request.limit = static_cast<std::size_t>(*limit);
    const std::string* format = reader.last("--format", o.format);
    const bool json = format && *format == "json";
    const plan::PlanFileOutcome outcome = plan::planFile(std::move(request));
    if (!outcome) {
        const plan::Refusal& refusal = outcome.error();
        // A file the plan names is the plan's fault: the plan is named first.
        const bool named = refusal.kind == plan::Refusal::Kind::Unreadable ||
                           refusal.kind == plan::Refusal::Kind::BadValue;
        err << kTool << ": " << (named ? quotedExcerpt(path) + ": " : std::string()) << refusal.text << '\n';
        return refusal.kind == plan::Refusal::Kind::NonFinite ? 3 : 2;
    }
    const std::string text = json ? chainJson(**outcome) : chainCsv(**outcome);
    if (const std::string note = leftOutText(**outcome); !note.empty())
        err << kTool << ": " << note << '\n';
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

std::vector<std::string> planOptionNames()
{
    PlanOptions o;
    CLI::App app{"", kTool};
    const Commands c = describeOptions(app, o);
    std::vector<std::string> names = optionNames(app);
    for (const CLI::App* sub : {c.filter, c.responses, c.tune, c.run})
        for (const std::string& n : optionNames(*sub))
            names.push_back(n);
    return names;
}

int runPlanCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    PlanOptions o;
    CLI::App app{"", kTool};
    const Commands commands = describeOptions(app, o);
    const std::string_view first = argc > 1 ? argv[1] : "";
    CLI::App* named = first == "filter"      ? commands.filter
                      : first == "responses" ? commands.responses
                      : first == "tune"      ? commands.tune
                      : first == "run"       ? commands.run
                                             : nullptr;
    // Help and the version win over anything else on the line, mistakes included.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word(argv[i]);
        if (word == "--help" || word == "-h")
            return writeInformation(kTool,
                                    named ? named->help()
                                          : app.help() + '\n' + commands.filter->help() + '\n' +
                                                commands.responses->help() + '\n' + commands.tune->help() +
                                                '\n' + commands.run->help(),
                                    out, err);
        if (word == "--version")
            return writeInformation(kTool, std::string(kTool) + ' ' + kVersion + '\n', out, err);
    }
    if (!named) {
        if (first.empty())
            err << kTool << ": name a command, filter, responses, tune or run (see --help)\n";
        else
            err << kTool << ": unknown command " << quotedExcerpt(first)
                << ": filter, responses, tune or run (see --help)\n";
        return 2;
    }
    if (!parseCommandLine(kTool, app, argc, argv, err))
        return 2;
    const PlanningReader reader(kTool, *named, err);
    if (named == commands.filter)
        return runFilter(o.filter, reader, out, err);
    if (named == commands.tune)
        return runTune(o.tune, reader, out, err);
    if (named == commands.run)
        return runPlanFile(o.run, reader, out, err);
    return runResponses(o.responses, reader, out, err);
}

} // namespace kalvo
