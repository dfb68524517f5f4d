// kalvo-plan tune: a receiver tuned across a range, its responses, birdies and spur-free ranges.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/receiver_options.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// The strings as the parser left them, converted only in run(). `format` is a list because
// addValue() keeps each use of an option, and the reader then picks the one in force.
struct TuneOptions {
    ReceiverOptions receiver;
    std::vector<std::string> format;
};

// Returns 2 when the options do not make a receiver, the refusal's own code when the planner
// declines, 4 when the text cannot be written and 0 otherwise. The whole text is built before
// writeOutput() is called, so a refused plan leaves `out` untouched.
int run(const TuneOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    std::optional<plan::TuneRequest> q = receiverOf("tune", o.receiver, reader, true, err);
    if (!q)
        return 2;
    const plan::TuneOutcome outcome = plan::planTune(std::move(*q));
    if (!outcome) {
        const plan::Refusal& r = outcome.error();
        err << kTool << ": " << r.text << '\n';
        return exitCodeOf(r);
    }
    // The first * opens the outcome, the second follows the pointer it holds. `p` refers into
    // `outcome`, which has to stay in scope until the text is built.
    const plan::TunePlan& p = **outcome;
    const std::string* format = reader.last("--format", o.format);
    const std::string name = format ? *format : "responses";
    // "responses" has no test of its own: it is what remains. A name added to the oneOf() list
    // below without a branch here would print the responses CSV.
    const std::string text = name == "birdies"  ? birdiesCsv(p)
                             : name == "ranges" ? tuningRangesCsv(p)
                             : name == "json"   ? tuneJson(p)
                                                : tunedResponsesCsv(p);
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addTuneCommand(CLI::App& tool)
{
    // Shared because the parser writes into these vectors after this function has returned. The
    // callback's copy of the pointer keeps them alive through the parse and the run.
    auto options = std::make_shared<TuneOptions>();
    CLI::App* app =
        addCommand(tool, "tune", "a tuned receiver: responses, birdies, spur-free ranges",
                   "Usage: kalvo-plan tune --band R0,R1 --if X --bandwidth B --side low|high|sum\n"
                   "                       (--mx N --nx N | --order K) [options]\n",
                   "Plans a receiver tuned across R0..R1. A product's response at tuned f_t is the\n"
                   "interferers f > 0 with M*f + N*LO(f_t) within the IF channel (widened by the guard);\n"
                   "it counts where they meet the preselector. A birdie is a product of the tuned signal\n"
                   "itself in the channel. Every edge is exact.");
    const char* tuning = "Planning options";
    addReceiverOptions(*app, options->receiver, true, tuning);
    addValue(*app, "--format", options->format, "FORMAT",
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
