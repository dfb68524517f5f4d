// What the command-line tools share: strict option values, full-precision numbers, CSV fields, reading a
// level table file and writing the output with its failure reported.
#pragma once

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "engine/refusal_text.h"
#include "engine/spur_sweep.h"
#include "plan/level_table.h"
#include "plan/plan_text.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace CLI {
class App;
}

namespace kalvo {

using plan::csvField;
using plan::fullPrecision;


// A harmonic option's value: a whole number from `lowest` to `highest`. Anything else ('2.5', '-5', '1e308')
// is told on `err` in the same words in every tool: "--mx must be a whole number from 0 to 9, not '2.5'".
// `allowAbove` lets a whole number above `highest` through for a caller that words that case itself.
std::optional<int> harmonicOption(std::string_view tool, std::string_view name, const std::string& text,
                                  int lowest, int highest, std::ostream& err, bool allowAbove = false);

// Tells on `err` why the output failed (errno `reason`), quietly for a reader that went away.
void reportWriteFailure(std::string_view tool, int reason, std::ostream& err);

// Writes the whole text; on failure tells why on `err` (quietly for a reader that went away) and returns
// false.
bool writeOutput(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err);

// --help and --version: the text written, exit 0; exit 4 when it could not be.
int writeInformation(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err);

// Parses with CLI11, turning its refusals into our messages. Unknown words are left to the caller in
// app.remaining(). False (with the message written) when the command line cannot be read.
bool parseCommandLine(std::string_view tool, CLI::App& app, int argc, const char* const* argv,
                      std::ostream& err);

} // namespace kalvo
