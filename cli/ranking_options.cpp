/*
 * Gives ranking commands their options and reads back what was given. addRankingOptions()
 * registers them before the parse; rankingOf() converts them after it and applies the one rule the
 * parser cannot, the step against the range. Both have to get the same step name. onePlanFile() is
 * independent of them and loads the command's plan document.
 */
#include "cli/ranking_options.h"

#include "cli/cli_support.h"
#include "cli/plan_command.h"

#include <ostream>

namespace kalvo {

void addRankingOptions(CLI::App& app, RankingOptions& o, const char* stepName, const char* group)
{
    addValue(app, "--top", o.top, "K", "the most candidates ranked (default 10)", wholeNumber(1, 1000000))
        ->group(group);
    addValue(app, stepName, o.step, "S",
             "ranked: each pick the multiple of S nearest its piece's centre (a\n"
             "synthesizer grid); a piece holding none is left out",
             finiteNumber())
        ->group(group);
    addValue(app, "--min-margin", o.minMargin, "M", "ranked: only pieces with a margin of M dB or more",
             finiteNumber())
        ->group(group);
}

std::optional<plan::Ranking> rankingOf(const RankingOptions& o, const PlanningReader& reader,
                                       const char* stepName, double range, std::ostream& err)
{
    plan::Ranking ranking;
    // The parser's bounds of 1 to 1000000 keep this conversion to an unsigned type in range.
    ranking.top = static_cast<std::size_t>(reader.number("--top", o.top).value_or(10));
    ranking.step = reader.number(stepName, o.step);
    ranking.minMargin = reader.number("--min-margin", o.minMargin);
    // Written as a negated "in range" so that a NaN on either side is refused too. For a range of
    // 10, a step of 10 passes while 0 and 10.5 do not.
    if (ranking.step && !(*ranking.step > 0 && *ranking.step <= range)) {
        err << kTool << ": " << stepName << " must be above 0 and no larger than the range\n";
        return std::nullopt;
    }
    return ranking;
}

std::optional<plan::DesignDocument> onePlanFile(const char* command, const std::vector<std::string>& files,
                                                std::ostream& err)
{
    // Two files end the message with ", not 2"; with none that part is dropped.
    if (files.size() != 1) {
        err << kTool << ": " << command << " takes one plan file"
            << (files.empty() ? "" : ", not " + std::to_string(files.size())) << " (see --help)\n";
        return std::nullopt;
    }
    auto design = plan::readDesignFile(files.front());
    if (!design) {
        err << kTool << ": " << design.error().text << '\n';
        return std::nullopt;
    }
    return *std::move(design);
}

} // namespace kalvo
