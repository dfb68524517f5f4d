// What the commands that answer with a map share: the ranking's options (--top, a grid step, --min-margin)
// and the one plan file a command reads.
#pragma once

#include "cli/planning_options.h"
#include "plan/design_file.h"
#include "plan/if_map.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

struct RankingOptions {
    std::vector<std::string> top, step, minMargin;
};

// --top, `stepName` ("--if-step", "--lo-step") and --min-margin on `app`, in `group`.
void addRankingOptions(CLI::App& app, RankingOptions& o, const char* stepName, const char* group);

// The ranking the options give; none, with the reason said, for a step not above 0 or larger than `range`.
std::optional<plan::Ranking> rankingOf(const RankingOptions& o, const PlanningReader& reader,
                                       const char* stepName, double range, std::ostream& err);

// The one plan file `command` takes, read; none, with the reason said, for no file, more than one, or one
// that does not read.
std::optional<plan::DesignDocument> onePlanFile(const char* command, const std::vector<std::string>& files,
                                                std::ostream& err);

} // namespace kalvo
