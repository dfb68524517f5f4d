// kalvo-plan run: what a plan file describes, planned.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "cli/ranking_options.h"
#include "engine/message_text.h"
#include "plan/design_plan.h"
#include "plan/plan_file.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// As in the other commands, each option is a list of texts, empty when not given; file takes the
// positional plan argument.
struct RunOptions {
    std::vector<std::string> file, format, limit, part;
};

// Joins names the way a sentence does: one gives "csv", two give "csv or json", three give "csv,
// list or json". The last name is preceded by "or" and the others after the first by a comma; an
// empty list gives an empty text.
std::string formatList(const std::vector<std::string_view>& formats)
{
    std::string out;
    for (std::size_t k = 0; k < formats.size(); ++k)
        out += (k == 0 ? "" : k + 1 == formats.size() ? " or " : ", ") + std::string(formats[k]);
    return out;
}

// Reads the plan, lays the command line's part and limit over it, plans, and then streams the
// answer. Notes and warnings go to err before the first byte of the answer goes to out. Wrong
// options or an unreadable plan return 2, a refusal returns what exitCodeOf maps it to, and a
// failed write returns 4.
int run(const RunOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    const std::optional<plan::DesignDocument> design = onePlanFile("run", o.file, err);
    if (!design)
        return 2;
    // Taking the front is valid because onePlanFile has already accepted the list.
    const std::string& path = o.file.front();
    // The design is copied into the request, since design->chain is still consulted for the error
    // text after the request has been moved away. The plan's folder goes along for the files the
    // plan names.
    plan::DesignRequest request{*design, plan::folderOf(path)};
    // Without --part the request keeps its default and the planner settles which part is meant.
    // The option's validator has already limited the text to the five known names.
    if (const std::string* part = reader.last("--part", o.part))
        request.part = plan::parseDesignPart(*part);
    // The cast needs a whole number that is not negative; the validator on --limit guarantees it
    // by accepting 1 up to kHighestPathLimit.
    if (const std::optional<double> limit = reader.number("--limit", o.limit))
        request.limit = static_cast<std::size_t>(*limit);
    const std::string* format = reader.last("--format", o.format);
    const auto answer = plan::planDesign(std::move(request));
    if (!answer) {
        const plan::Refusal& refusal = answer.error();
        // A file the plan names, or a part it lacks, is the plan's fault: the plan is named first.
        const bool named = refusal.kind == plan::Refusal::Kind::Unreadable ||
                           refusal.kind == plan::Refusal::Kind::BadValue ||
                           refusal.kind == plan::Refusal::Kind::MissingPart;
        // The path goes in front when the plan is at fault, and other refusals print their text
        // alone. The hint at --part is added when a part is missing and the design holds no chain.
        err << kTool << ": " << (named ? quotedExcerpt(path) + ": " : std::string()) << refusal.text
            << (refusal.kind == plan::Refusal::Kind::MissingPart && !design->chain ? " (see --part)" : "")
            << '\n';
        return exitCodeOf(refusal);
    }
    // Which formats apply depends on the part that was planned, and without --part that is known
    // only from the answer. Hence this check comes after planning, while the validator on --format
    // can merely test against the names of all parts together.
    const std::vector<std::string_view> formats = plan::answerFormats(plan::partOf(*answer));
    if (format && std::find(formats.begin(), formats.end(), *format) == formats.end()) {
        const plan::DesignPart part = plan::partOf(*answer);
        err << kTool << ": --format " << quotedExcerpt(*format) << " does not apply to the "
            << plan::designPartName(part) << " part: " << formatList(plan::answerFormats(part)) << '\n';
        return 2;
    }
    // The answer is a variant of shared pointers, so get_if yields a pointer to a pointer and the
    // plan is two stars away. For a part of another type it yields null and the note is skipped.
    if (const auto* chain = std::get_if<std::shared_ptr<const plan::ChainPlan>>(&*answer))
        if (const std::string note = leftOutText(**chain); !note.empty())
            err << kTool << ": " << note << '\n';
    if (const auto* responses = std::get_if<std::shared_ptr<const plan::ResponsePlan>>(&*answer))
        if (const std::string warning = responsesOutsideDataWarning(**responses); !warning.empty())
            err << kTool << ": warning: " << warning << '\n';
    // Written as it is made: a chain listing millions of paths is never held as one text.
    errno = 0;
    plan::writeAnswer(*answer, format ? *format : std::string(), out);
    // Without the flush, a full disk could stay hidden in the stream's buffer and the test below
    // would report success. Since errno was cleared before writing, the value handed to
    // reportWriteFailure is not left over from an earlier call.
    out.flush();
    if (out)
        return 0;
    reportWriteFailure(kTool, errno, err);
    return 4;
}

} // namespace

PlanCommand addRunCommand(CLI::App& tool)
{
    // Shared with the returned function, because CLI11 writes into these members after this
    // function has ended.
    auto options = std::make_shared<RunOptions>();
    RunOptions& o = *options;
    CLI::App* app = addCommand(tool, "run", "everything a plan file describes",
                               "Usage: kalvo-plan run PLAN [--part PART] [--format FORMAT] [--limit N]\n",
                               "Plans what the JSON plan file PLAN describes (see docs/plan-format.md).\n"
                               "A chain: every path (M1,N1)>(M2,N2)... into the output band whose worst\n"
                               "suppression below the wanted path is under the floor (or unknown, where\n"
                               "counted). A plan of one mixer is a chain of one stage. A design answers\n"
                               "for the part named: its chain, its mixer's responses, its tuned receiver,\n"
                               "its IF search or its transmitter's emissions.");
    app->add_option("plan", o.file, "the plan file")->type_name("PLAN");
    addValue(*app, "--part", o.part, "PART",
             "chain, responses, tuning, if-search or emissions: the part of a design\n"
             "to plan (needed where the design holds more than one)",
             oneOf({"chain", "responses", "tuning", "if-search", "emissions"},
                   "chain, responses, tuning, if-search or emissions"));
    // Accepts the union of the formats of every part, so "--format birdies" passes here even for a
    // chain; run then rejects it and lists the formats that do apply.
    addValue(*app, "--format", o.format, "FORMAT",
             "a chain: csv (default) path,fin_min,fin_max,fout_min,fout_max,\n"
             "suppression,worst_fin,inverted; json the same with every stage's\n"
             "frequencies and the least attenuation of its filter. Responses: csv\n"
             "or json as kalvo-plan responses; tuning: responses, birdies, ranges or\n"
             "json as kalvo-plan tune; if-search: csv, list or json; emissions:\n"
             "emissions, worst, ranges or json as kalvo-plan emissions",
             oneOf({"csv", "json", "responses", "birdies", "ranges", "list", "emissions", "worst"},
                   "csv, json, responses, birdies, ranges, list, emissions or worst"));
    // The range checked here is what makes the cast to an unsigned size in run valid.
    addValue(*app, "--limit", o.limit, "N",
             "the most paths a chain lists, the strongest first (default the plan's\n"
             "\"path_limit\", or 5000); how many more count is said on stderr",
             wholeNumber(1, static_cast<int>(plan::kHighestPathLimit)));
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
