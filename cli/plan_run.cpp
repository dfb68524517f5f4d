// kalvo-plan run: what a plan file describes, planned.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "engine/message_text.h"
#include "plan/plan_file.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace kalvo {
namespace {

struct RunOptions {
    std::vector<std::string> file, format, limit;
};

int run(const RunOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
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
        const bool named =
            refusal.kind == plan::Refusal::Kind::Unreadable || refusal.kind == plan::Refusal::Kind::BadValue;
        err << kTool << ": " << (named ? quotedExcerpt(path) + ": " : std::string()) << refusal.text << '\n';
        return refusal.kind == plan::Refusal::Kind::NonFinite ? 3 : 2;
    }
    const std::string text = json ? chainJson(**outcome) : chainCsv(**outcome);
    if (const std::string note = leftOutText(**outcome); !note.empty())
        err << kTool << ": " << note << '\n';
    return writeOutput(kTool, text, out, err) ? 0 : 4;
}

} // namespace

PlanCommand addRunCommand(CLI::App& tool)
{
    auto options = std::make_shared<RunOptions>();
    RunOptions& o = *options;
    CLI::App* app = addCommand(tool, "run", "everything a plan file describes",
                               "Usage: kalvo-plan run PLAN [--format csv|json] [--limit N]\n",
                               "Plans what the JSON plan file PLAN describes (see docs/plan-format.md).\n"
                               "A chain: every path (M1,N1)>(M2,N2)... into the output band whose worst\n"
                               "suppression below the wanted path is under the floor (or unknown, where\n"
                               "counted). A plan of one mixer is a chain of one stage.");
    app->add_option("plan", o.file, "the plan file")->type_name("PLAN");
    addValue(*app, "--format", o.format, "csv|json",
             "csv (default) path,fin_min,fin_max,fout_min,fout_max,suppression,\n"
             "worst_fin,inverted; json the same with every stage's frequencies\n"
             "and the least attenuation of its filter",
             oneOf({"csv", "json"}, "csv or json"));
    addValue(*app, "--limit", o.limit, "N",
             "the most paths a chain lists, the strongest first (default the plan's\n"
             "\"path_limit\", or 5000); how many more count is said on stderr",
             wholeNumber(1, static_cast<int>(plan::kHighestPathLimit)));
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
