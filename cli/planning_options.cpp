/*
 * Turns the shared planning options from parser strings into the values the planner takes. The add
 * functions register options on a CLI11 app and tie them to string vectors in the caller's
 * structs; once the app has parsed, PlanningReader picks the value in force from those vectors and
 * converts it. The vectors therefore have to outlive the parse, and an option has to be read under
 * the name it was registered by. Files and lists that do not read are reported here, so a caller
 * only has to return its exit status.
 */
#include "cli/planning_options.h"

#include "cli/cli_support.h"
#include "plan/plan_report.h"

#include <ostream>

namespace kalvo {

// expected(1) without extra arguments makes one use take one value, so a word after it is not
// swallowed. TakeAll keeps repeats in order: "--drive 1 --drive 2" leaves {"1", "2"} in `target`.
// The check runs during the parse, which is what lets later code convert the strings without
// testing them again.
CLI::Option* addValue(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                      const char* type, const std::string& help, const CLI::Validator& check)
{
    return app.add_option(name, target, help)
        ->type_name(type)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(check);
}

void addLevelOptions(CLI::App& app, LevelOptions& o, const char* group)
{
    const CLI::Validator number = finiteNumber();
    // Kept so that --transpose and --drive can require it: both act on the table, and the parser
    // refuses them without one. --floor and --unknown carry no such condition and are accepted
    // alone.
    CLI::Option* levels = addValue(app, "--levels", o.levels, "FILE",
                                   "spur level table: rows input harmonic |M| from 0, columns LO\n"
                                   "harmonic |N| from 0, dB below the wanted output (99 or an empty\n"
                                   "cell: negligible)")
                              ->group(group);
    app.add_flag("--transpose", o.transpose, "the table is written LO harmonic by row (needs --levels)")
        ->group(group)
        ->needs(levels);
    addValue(app, "--drive", o.drive, "DBM",
             "input drive; the table's levels are scaled from its Pin_ref\n(needs --levels)", number)
        ->group(group)
        ->needs(levels);
    addValue(app, "--floor", o.floor, "DB",
             "a product counts as a spur when its level is below this (default 99)", number)
        ->group(group);
    addValue(app, "--unknown", o.unknown, "count|ignore",
             "products without a level in the table (default count)",
             oneOf({"count", "ignore"}, "count or ignore"))
        ->group(group);
}

CLI::Option* addUnitOption(CLI::App& app, std::vector<std::string>& target, const char* group)
{
    return addValue(app, "--unit", target, "UNIT",
                    "the unit of the frequencies given here, to read a Touchstone\nfile in: Hz, kHz, MHz "
                    "(default) or GHz",
                    oneOf({"Hz", "kHz", "MHz", "GHz"}, "Hz, kHz, MHz or GHz"))
        ->group(group);
}

// `name` has to be registered on m_app, since CLI11's get_option() throws for an unknown one.
// `values` should be the vector tied to that same option. Callers read a null result as "not
// given".
const std::string* PlanningReader::last(const char* name, const std::vector<std::string>& values) const
{
    return lastValue(m_tool, *m_app.get_option(name), values, m_err);
}

// An empty result stands both for an option not given and for text that does not convert, so the
// option needs a numeric check at registration. "Whole" refers to the text being one complete
// number: -2.5 is accepted as well as 44.
std::optional<double> PlanningReader::number(const char* name, const std::vector<std::string>& values) const
{
    const std::string* text = last(name, values);
    return text ? parseWholeNumber(*text) : std::nullopt; // checked by the parser already
}

// Empty only when the table file does not load. Without --levels the request still comes back,
// with its table unset and the drive, floor and unknown rule filled in.
std::optional<plan::LevelRequest> PlanningReader::levels(const LevelOptions& o) const
{
    plan::LevelRequest request;
    if (const std::string* path = last("--levels", o.levels)) {
        auto loaded = plan::loadLevelTableFile(*path, o.transpose);
        if (!loaded) {
            m_err << m_tool << ": " << loaded.error().text << '\n';
            return std::nullopt;
        }
        // Held through a shared pointer to const, so copies of the request, as receiverOf() and
        // runSpursCli() make them, share one table instead of duplicating it.
        request.table = std::make_shared<const plan::LevelTable>(std::move(*loaded));
    }
    request.drive = number("--drive", o.drive);
    request.floor = number("--floor", o.floor).value_or(plan::kNegligible);
    const std::string* unknown = last("--unknown", o.unknown);
    // True when the option is absent or says "count". The check at registration leaves "ignore" as
    // the one other value.
    request.countUnknown = !unknown || *unknown == "count";
    return request;
}

plan::Unit PlanningReader::unit(const std::vector<std::string>& values) const
{
    const std::string* text = last("--unit", values);
    return text ? plan::parseUnit(*text).value_or(plan::Unit::MHz) : plan::Unit::MHz;
}

// The result has two layers: the outer optional tells whether reading worked, the inner pointer
// whether there is a filter. Callers test the outer one and pass the pointer on even when it is
// null.
std::optional<std::shared_ptr<const plan::Filter>>
PlanningReader::filter(const char* name, const std::vector<std::string>& values, plan::Unit unit) const
{
    const std::string* description = last(name, values);
    // The null pointer is spelled out because `return {}` would empty the outer optional, which
    // callers take as a failed read.
    if (!description)
        return std::shared_ptr<const plan::Filter>();
    auto loaded = plan::loadFilter(*description, unit);
    if (!loaded) {
        m_err << m_tool << ": " << name << ": " << loaded.error().text << '\n';
        return std::nullopt;
    }
    return *loaded;
}

int refusePlan(std::string_view tool, const plan::Refusal& refusal, const SpurInputs& inputs,
               std::optional<double> outMin, std::optional<double> outMax, std::ostream& err)
{
    // The lines and the exit status come from one report, so what is told and what is returned
    // agree.
    const plan::RefusalReport report = plan::refusalReport(refusal, inputs, outMin, outMax);
    for (const std::string& line : report.lines)
        err << tool << ": " << line << '\n';
    return report.exitCode;
}

// "F1,F2,..." as numbers; the message names the value that is not one.
std::optional<std::vector<double>> numberList(std::string_view tool, const char* option,
                                              const std::string& text, std::ostream& err)
{
    std::vector<double> values;
    // Leaves only through the returns. For "1,20" the first pass finds the comma at 1, takes "1"
    // and moves start to 2; the second finds no comma, takes "20" and returns {1, 20}. Without a
    // comma the length passed to substr() is far too large, and substr() cuts it at the end of the
    // text. A trailing comma gives a last, empty field, which goes to the parser like the others.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string field = text.substr(start, comma - start);
        const std::optional<double> v = parseWholeNumber(field);
        if (!v) {
            err << tool << ": " << option << " needs finite numbers apart by commas, not "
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
std::optional<std::pair<double, double>> numberPair(std::string_view tool, const char* option,
                                                    const std::string& text, const char* shape,
                                                    std::ostream& err)
{
    // A field that is not a number has been reported by numberList(), so only a wrong count is
    // told below: "1,2,3" converts but is refused for its size. The order of the two values is not
    // checked, so "9,1" comes back as {9, 1}.
    const std::optional<std::vector<double>> values = numberList(tool, option, text, err);
    if (!values)
        return std::nullopt;
    if (values->size() != 2) {
        err << tool << ": " << option << " needs " << shape << ", not " << quotedExcerpt(text) << '\n';
        return std::nullopt;
    }
    return std::pair{(*values)[0], (*values)[1]};
}

} // namespace kalvo
