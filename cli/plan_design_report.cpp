// kalvo-plan report: a plan file as one self-contained HTML page for a design review.
#include "cli/plan_command.h"

#include "cli/cli_support.h"
#include "cli/planning_options.h"
#include "engine/message_text.h"
#include "plan/design_report.h"
#include "plan/plan_file.h"
#include "plan/text_file.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Vectors although one value of each is wanted: the run can then tell a missing plan file from
// several.
struct ReportOptions {
    std::vector<std::string> file, output;
};

// "2026-12-18 09:30 UTC": the one line of a report that differs from run to run.
std::string now()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // Converts to UTC, so the stamp does not depend on the machine's time zone, and writes into
    // the caller's struct instead of a shared static one. The text is 20 characters and a
    // terminator, well within the buffer.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

// Reads the plan, builds the whole page in memory and only then writes, so a refused plan leaves
// the output file untouched.
int run(const ReportOptions& o, const PlanningReader& reader, std::ostream& out, std::ostream& err)
{
    if (o.file.size() != 1) {
        err << kTool << ": report takes one plan file (see --help)\n";
        return 2;
    }
    const std::string* output = reader.last("--output", o.output);
    if (!output) {
        err << kTool << ": report needs -o FILE.html (see --help)\n";
        return 2;
    }
    const std::string& path = o.file.front();
    auto design = plan::readDesignFile(path);
    if (!design) {
        err << kTool << ": " << design.error().text << '\n';
        // A plan that cannot be read is always 2; only a refusal while building the report, below,
        // can give 3.
        return 2;
    }
    // The design is moved from and must not be used afterwards. Only the last part of the path is
    // passed as the name, 'a/b/x.plan' giving 'x.plan', so that name does not vary with the folder
    // the plan was reached by.
    plan::ReportRequest request{plan::DesignRequest{std::move(*design), plan::folderOf(path)},
                                std::filesystem::path(path).filename().string(), now()};
    const auto html = plan::designReport(request);
    if (!html) {
        err << kTool << ": " << quotedExcerpt(path) << ": " << html.error().text << '\n';
        return exitCodeOf(html.error());
    }
    // A lone '-' never becomes a file name: the page goes to `out` instead.
    if (*output == "-")
        return writeOutput(kTool, *html, out, err) ? 0 : 4;
    if (const auto written = plan::writeFileWhole(*output, *html); !written) {
        err << kTool << ": " << written.error().text() << '\n';
        return 4;
    }
    return 0;
}

} // namespace

PlanCommand addReportCommand(CLI::App& tool)
{
    auto options = std::make_shared<ReportOptions>();
    // Used for the declarations here only. The lambda captures the shared pointer, since this
    // reference alone would not keep the storage alive until the parse.
    ReportOptions& o = *options;
    CLI::App* app =
        addCommand(tool, "report", "a plan file as one HTML page for a design review",
                   "Usage: kalvo-plan report PLAN -o FILE.html\n",
                   "Writes one self-contained HTML page: the plan's name, Kalvo's version and the\n"
                   "date, the worst margin and its cause, every input (each file it names with its\n"
                   "SHA-256), the assumptions, and every part's table in full, worst first. The\n"
                   "same plan gives the same page but for the date line.");
    // A positional argument, with no leading dashes; run checks that exactly one was given.
    app->add_option("plan", o.file, "the plan file")->type_name("PLAN");
    addValue(*app, "-o,--output", o.output, "FILE",
             "the HTML file to write (replaced whole, or left as it was), or - for the\n"
             "standard output");
    return {app, [options](const PlanningReader& reader, std::ostream& out, std::ostream& err) {
                return run(*options, reader, out, err);
            }};
}

} // namespace kalvo
