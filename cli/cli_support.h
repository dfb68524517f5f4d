// What the command-line tools share: strict option values, full-precision numbers, CSV fields, reading a
// level table file and writing the output with its failure reported.
#pragma once

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "engine/refusal_text.h"
#include "engine/spur_sweep.h"
#include "plan/level_table.h"
#include "plan/plan_text.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plan/fields.h"

#include <CLI/CLI.hpp>

namespace kalvo {

using plan::csvField;
using plan::fullPrecision;

// Tells on `err` why the output failed (errno `reason`), quietly for a reader that went away.
void reportWriteFailure(std::string_view tool, int reason, std::ostream& err);

// Writes the whole text; on failure tells why on `err` (quietly for a reader that went away) and returns
// false.
bool writeOutput(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err);

// --help and --version: the text written, exit 0; exit 4 when it could not be.
int writeInformation(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err);

// Every tool's start: help and the version win over anything else on the line, mistakes included. The
// exit status when one was asked for (`help` gives the text), none to go on.
std::optional<int> answerInformation(std::string_view tool, const std::function<std::string()>& help,
                                     int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// CLI11 checks that word a refusal as the tools do; CLI11 puts the option's name before the text.
// A complete finite number ('44', '-2.5', '1e3'): "needs a finite number, not '44GHz'".
CLI::Validator finiteNumber();
// A whole number from `lowest` to `highest` (or above, with `allowAbove`, for a caller that words that
// case itself): "must be a whole number from 0 to 9, not '2.5'".
CLI::Validator wholeNumber(int lowest, int highest, bool allowAbove = false);
// A value the field accepts (plan/fields.h), worded by its rule: "must be a whole number from 0 to 9, not
// '2.5'". With `allowAbove`, a whole number above the field's highest passes (a caller words that itself).
CLI::Validator fieldValue(plan::FieldId id, bool allowAbove = false);
// One of `names` exactly: "must be count or ignore, not 'maybe'" (`listed` is the "count or ignore").
CLI::Validator oneOf(std::vector<std::string> names, std::string listed);

// Help as the tools print it: the usage lines, the description, then each group of options with its type
// name only (the checks and requirements are the descriptions' to explain).
class ToolHelp : public CLI::Formatter {
public:
    ToolHelp(std::string usage, std::string description);
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_option_opts(const CLI::Option* option) const override;

private:
    std::string m_usage;
    std::string m_description;
};

// An option's value when given, the last one; a repeat is warned about on `err`.
const std::string* lastValue(std::string_view tool, const CLI::Option& option,
                             const std::vector<std::string>& values, std::ostream& err);

// The long names of every option of a parser ("--lo", "--help", ...), for the check that the help, the
// manual page and the completion name each.
std::vector<std::string> optionNames(const CLI::App& app);

// Parses with CLI11, turning its refusals into our messages. Unknown words are left to the caller in
// app.remaining(). False (with the message written) when the command line cannot be read.
bool parseCommandLine(std::string_view tool, CLI::App& app, int argc, const char* const* argv,
                      std::ostream& err);

} // namespace kalvo
