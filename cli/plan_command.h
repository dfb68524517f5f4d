// A command of kalvo-plan: its subcommand and options, described on the tool's parser, and how it runs once
// the line is read. Each command is a file of its own (plan_filter.cpp, plan_responses.cpp, ...).
#pragma once

#include "cli/planning_options.h"
#include "plan/refusal.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

inline constexpr const char* kTool = "kalvo-plan";

// The exit status of a refused question: 3 for values too large to calculate with, 2 for any other.
inline int exitCodeOf(const plan::Refusal& refusal)
{
    return refusal.kind == plan::Refusal::Kind::NonFinite ? 3 : 2;
}

// A refused question said under the tool's name; its exit status.
inline int tellRefusal(const plan::Refusal& refusal, std::ostream& err)
{
    err << kTool << ": " << refusal.text << '\n';
    return exitCodeOf(refusal);
}

// Whether every option named was given; the first one missing is said under `command`'s name.
bool allGiven(const char* command,
              std::initializer_list<std::pair<const char*, const std::vector<std::string>*>> options,
              std::ostream& err);

struct PlanCommand {
    CLI::App* app = nullptr; // its subcommand of the tool's parser
    // The exit status: 0 done, 2 bad usage or input, 3 a calculation refused, 4 output failed.
    std::function<int(const PlanningReader&, std::ostream& out, std::ostream& err)> run;
};

// A command's subcommand of `tool`: its one-line summary, and its help's usage lines and description.
CLI::App* addCommand(CLI::App& tool, const char* name, const char* summary, const char* usage,
                     const char* description);

PlanCommand addFilterCommand(CLI::App& tool);
PlanCommand addResponsesCommand(CLI::App& tool);
PlanCommand addTuneCommand(CLI::App& tool);
PlanCommand addRunCommand(CLI::App& tool);
PlanCommand addDiffCommand(CLI::App& tool);
PlanCommand addReportCommand(CLI::App& tool);
PlanCommand addIfMapCommand(CLI::App& tool);
PlanCommand addSearchCommand(CLI::App& tool);
PlanCommand addEmissionsCommand(CLI::App& tool);
PlanCommand addIdentifyCommand(CLI::App& tool);
PlanCommand addLeaksCommand(CLI::App& tool);
PlanCommand addBoundaryCommand(CLI::App& tool);
PlanCommand addClockCommand(CLI::App& tool);
PlanCommand addAdcCommand(CLI::App& tool);
PlanCommand addDacCommand(CLI::App& tool);
PlanCommand addFsMapCommand(CLI::App& tool);

} // namespace kalvo
