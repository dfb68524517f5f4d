// The options the planning tools share (level table, drive, floor, filters, unit) and the plan's refusals
// in their words, so that kalvo-spurs and kalvo-plan read and tell them alike.
#pragma once

#include "plan/filter.h"
#include "plan/fixed_lo_plan.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// An option of one value per use; every use is kept so that a repeat can be warned about.
CLI::Option* addValue(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                      const char* type, const std::string& help,
                      const CLI::Validator& check = CLI::Validator());

struct LevelOptions {
    std::vector<std::string> levels, drive, floor, unknown;
    bool transpose = false;
};
void addLevelOptions(CLI::App& app, LevelOptions& o, const char* group);

// --unit Hz|kHz|MHz|GHz, the unit of a Touchstone file's frequencies once read (default MHz).
CLI::Option* addUnitOption(CLI::App& app, std::vector<std::string>& target, const char* group);

// Reads what the options give; false with the message written when a file cannot be read.
class PlanningReader {
public:
    PlanningReader(std::string_view tool, CLI::App& app, std::ostream& err)
        : m_tool(tool), m_app(app), m_err(err)
    {
    }
    const std::string* last(const char* name, const std::vector<std::string>& values) const;
    std::optional<double> number(const char* name, const std::vector<std::string>& values) const;
    std::optional<plan::LevelRequest> levels(const LevelOptions& o) const;
    plan::Unit unit(const std::vector<std::string>& values) const;
    // None given: a null pointer; a description that does not read: nullopt.
    std::optional<std::shared_ptr<const plan::Filter>>
    filter(const char* name, const std::vector<std::string>& values, plan::Unit unit) const;

private:
    std::string_view m_tool;
    CLI::App& m_app;
    std::ostream& m_err;
};

// The plan's refusals naming the options concerned; the exit status.
int refusePlan(std::string_view tool, const plan::Refusal& refusal, const SpurInputs& inputs,
               std::optional<double> outMin, std::optional<double> outMax, std::ostream& err);

// "F1,F2,..." as numbers; the message names the value that is not one.
std::optional<std::vector<double>> numberList(std::string_view tool, const char* option,
                                              const std::string& text, std::ostream& err);
// "A,B" as two numbers; `shape` names them in the message ("S0,S1").
std::optional<std::pair<double, double>> numberPair(std::string_view tool, const char* option,
                                                    const std::string& text, const char* shape,
                                                    std::ostream& err);

} // namespace kalvo
