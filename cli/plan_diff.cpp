// kalvo-plan diff: what differs between two plan files, inputs first, then what that changed in the results.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "engine/message_text.h"
#include "plan/design_diff.h"
#include "plan/plan_file.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Compares two plan files for the diff command and turns the result into output text and an exit
// code. addDiffCommand declares the options and hands back a callback; the parser fills
// DiffOptions afterwards, and the callback passes it on to run. There both designs are read in
// order, the tolerance is added, plan::diffDesigns compares them and the text is written. The
// first failure ends the run, so a diff is written only after both files were read and compared.
struct DiffOptions {
    // format and tolerance stay empty when not given. files keeps the plans in the order typed,
    // which decides which one counts as before and which as after.
    std::vector<std::string> files, format, tolerance;
};

// Exit 0 when the plans are the same, 1 when they differ (as diff does), 2 for a file that does not read.
int run(const DiffOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (o.files.size() != 2) {
        err << kTool << ": diff takes two plan files (see --help)\n";
        return 2;
    }
    plan::DiffRequest request;
    // Each design travels with the folder of its own path, so the two plans may lie in different
    // folders. A bad first file ends the loop before the second is read.
    for (int k = 0; k < 2; ++k) {
        const std::string& path = o.files[static_cast<std::size_t>(k)];
        auto design = plan::readDesignFile(path);
        if (!design) {
            err << kTool << ": " << design.error().text << '\n';
            return 2;
        }
        (k == 0 ? request.before : request.after) =
            plan::DesignRequest{std::move(*design), plan::folderOf(path)};
    }
    // Without --tolerance the request keeps the default it was built with.
    if (const std::optional<double> tolerance = reader.number("--tolerance", o.tolerance))
        request.toleranceDb = *tolerance;
    const auto diff = plan::diffDesigns(request);
    if (!diff) {
        err << kTool << ": " << diff.error().text << '\n';
        return exitCodeOf(diff.error());
    }
    // The result of diffText is dereferenced without a test, so a format name added to the oneOf
    // list below must also be one that diffText knows.
    const std::string* format = reader.last("--format", o.format);
    const std::string text = *plan::diffText(*diff, format ? *format : std::string("text"));
    // A failed write gives 4 and hides whether the plans differ, so a script must not read every
    // nonzero status as a difference.
    if (!writeOutput(kTool, text, out, err))
        return 4;
    return diff->same() ? 0 : 1;
}

} // namespace

PlanCommand addDiffCommand(CLI::App& tool)
{
    // Shared with the callback, because the parser writes into these vectors after this function
    // has returned.
    auto options = std::make_shared<DiffOptions>();
    DiffOptions& o = *options;
    CLI::App* app =
        addCommand(tool, "diff", "what differs between two plan files, and what it changed",
                   "Usage: kalvo-plan diff A B [--format text|csv|json] [--tolerance DB]\n",
                   "Lists the inputs that differ between plan files A and B (by JSON path, old and\n"
                   "new), then what that changed in the results of every part both hold: paths,\n"
                   "responses, birdies, ranges or zones that appear or go, and those whose\n"
                   "interval moved by more than one unit in the last place or whose level moved\n"
                   "by more than the tolerance; the worst change first. Exit status 0: the same;\n"
                   "1: different; 2: a file that does not read.");
    app->add_option("plans", o.files, "the two plan files")->type_name("A B");
    addValue(*app, "--format", o.format, "text|csv|json",
             "text (default) a line a change; csv kind,part,where,before,after;\n"
             "json the same as lists",
             oneOf({"text", "csv", "json"}, "text, csv or json"));
    addValue(*app, "--tolerance", o.tolerance, "DB",
             "how far a level may move and count as the same (default 0.01)", finiteNumber());
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
