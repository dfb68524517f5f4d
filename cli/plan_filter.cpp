// kalvo-plan filter: a filter's attenuation at given frequencies.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "plan/filter.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Prints a filter's attenuation at a list of frequencies as CSV. addFilterCommand binds the
// options and returns a callback that hands them to run, which checks the arguments first, then
// loads the filter, and builds the whole table before writing it. Bad arguments and filters that
// cannot be used end with exit code 2, a failed write with 4.
struct FilterOptions {
    // description is a list although one filter is wanted, so that a second one can be quoted in
    // the message.
    std::vector<std::string> description, at, unit;
};

int run(const FilterOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (o.description.empty()) {
        err << kTool << ": filter needs a FILTER or a Touchstone file (see --help)\n";
        return 2;
    }
    if (o.description.size() > 1) {
        err << kTool << ": filter takes one FILTER, not " << quotedExcerpt(o.description[1]) << " as well\n";
        return 2;
    }
    // Tested before the filter is loaded, so a missing or malformed list is told without opening a
    // file.
    const std::string* at = reader.last("--at", o.at);
    if (!at) {
        err << kTool << ": filter needs --at F1,F2,... (see --help)\n";
        return 2;
    }
    const std::optional<std::vector<double>> frequencies = numberList(kTool, "--at", *at, err);
    if (!frequencies)
        return 2;
    // The unit goes to the filter alone; the frequencies from --at are neither scaled nor
    // converted here.
    auto filter = plan::loadFilter(o.description.front(), reader.unit(o.unit));
    if (!filter) {
        err << kTool << ": " << filter.error().text << '\n';
        return 2;
    }
    // A filter that loads can still be refused, and this has to come before the first call of
    // at().
    if (const std::optional<plan::Refusal> relative = plan::followsIfRefusal(*filter, "filter")) {
        err << kTool << ": " << relative->text << '\n';
        return 2;
    }
    std::string text = "frequency,attenuation_db,inside_data\n";
    // Rows keep the order of --at, repeats included. The parentheses around the choice of 1 or 0
    // are needed because ?: binds more loosely than +.
    for (double f : *frequencies)
        text += fullPrecision(f) + ',' + fullPrecision((*filter)->at(f)) + ',' +
                ((*filter)->inside(f) ? '1' : '0') + '\n';
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addFilterCommand(CLI::App& tool)
{
    // The callback shares ownership, as parsing fills the vectors only after this function is
    // done.
    auto options = std::make_shared<FilterOptions>();
    FilterOptions& o = *options;
    CLI::App* app = addCommand(tool, "filter", "a filter's attenuation at given frequencies",
                               "Usage: kalvo-plan filter FILTER --at F1,F2,... [--unit U]\n",
                               "Prints CSV frequency,attenuation_db,inside_data (1 where a "
                               "Touchstone file has data,\n0 where its end value is held).");
    app->add_option("filter", o.description, "the filter description or Touchstone file")
        ->type_name("FILTER");
    addValue(*app, "--at", o.at, "F1,F2,...", "the frequencies to give the attenuation at");
    addUnitOption(*app, o.unit, "Options");

    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
