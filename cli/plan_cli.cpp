/*
 * Builds the tool's parser with its commands, picks one by the first word of the line, and runs
 * it. Both planOptionNames and runPlanCli start from describeOptions, so the listed options and
 * the accepted ones come from the same declarations. The tool's parser owns the subcommands, while
 * a command's option storage can be kept alive by nothing but the run callable in its PlanCommand;
 * the parser and the vector of commands must therefore both outlive the parse. Help and version
 * are answered first, then the command name is checked, then the line is parsed, and the command's
 * own result becomes the exit status.
 */
#include "cli/plan_cli.h"

#include "cli/cli_support.h"
#include "cli/plan_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

// Written by hand, apart from the usage text each command passes to addCommand, so a change to a
// command's options can need an edit in both places.
constexpr const char* kUsage =
    "Usage: kalvo-plan filter FILTER --at F1,F2,... [--unit U]\n"
    "       kalvo-plan responses --lo F --in-min F --in-max F --mx N --nx N [--up] [options]\n"
    "       kalvo-plan tune --band R0,R1 --if X --bandwidth B --side low|high|sum\n"
    "                       (--mx N --nx N | --order K) [options]\n"
    "       kalvo-plan run PLAN [--part PART] [--format FORMAT]\n"
    "       kalvo-plan ifmap --band R0,R1 --bandwidth B --side low|high|sum --order K --if-min X0\n"
    "                        --if-max X1 [--format map|ranked] [options]\n"
    "       kalvo-plan search PLAN --lo-min L0 --lo-max L1 [--stage K] [--format map|ranked|json]\n"
    "       kalvo-plan search PLAN --vary fs --min A --max B [--stage K] [--guard G]\n"
    "       kalvo-plan search PLAN --vary clock --min A --max B [--clock K]\n"
    "       kalvo-plan emissions --band T0,T1 --if X --side low|high --order K (--power W | --power-dbm P)\n"
    "                            (--limit L | --limit-dbm L | --limit-mask FILE) [options]\n"
    "       kalvo-plan identify (--plan PLAN | --if X --side S) --spur F@FT [--spur F@FT ...] [options]\n"
    "       kalvo-plan leaks --synth F --factor N --leak K:DBC --in-min F --in-max F --out-min F --out-max "
    "F\n"
    "       kalvo-plan boundary --band R0,R1 --if X --side S --pd F --loop-bw W\n"
    "       kalvo-plan clock --range C0,C1 --harmonics K --keep-out A,B [--keep-out A,B ...]\n"
    "       kalvo-plan adc --band A,B --fs F [--harmonics HD2,HD3,...]\n"
    "       kalvo-plan dac --out F --fs F [--images J] [--hold nrz|rz]\n"
    "       kalvo-plan fsmap --band A,B --fs-min X --fs-max Y [--format map|ranked|json] [options]\n"
    "       kalvo-plan diff A B [--format text|csv|json]\n"
    "       kalvo-plan report PLAN -o FILE.html\n";

constexpr const char* kDescription =
    "Plans a receiver or transmitter around its mixer.\n"
    "filter     the attenuation of a filter at the given frequencies: FILTER is\n"
    "           TYPE:RESPONSE[:key=value...] with TYPE lowpass, highpass, bandpass or\n"
    "           bandstop, RESPONSE butterworth, chebyshev or ideal, keys order, fc, f1, f2,\n"
    "           ripple (dB), floor (dB) and, for a chain stage's filter, centre=if (fc, f1\n"
    "           and f2 offsets from the stage's wanted output centre); or a Touchstone .s2p\n"
    "           file (its |S21|).\n"
    "responses  the spurious responses at a fixed LO: every interferer interval that a\n"
    "           product (feedthrough included) converts into the output band, its level\n"
    "           below the wanted through the preselector, the interferer level that reaches\n"
    "           the sensitivity and the margin to a limit mask.\n"
    "tune       a receiver tuned across R0..R1 with its LO at f - IF (low) or f + IF (high):\n"
    "           the interferers each product converts into the IF channel, the birdies\n"
    "           where it hears its own signal's products, and the spur-free tuning ranges.\n"
    "run        what a plan file describes: a chain's paths, or a design's part.\n"
    "ifmap      a tuned receiver's margin over a range of IFs: the exact map, or the best IFs.\n"
    "search     a chain's margin over a range of one mixer's LO, the next LO following, or of\n"
    "           one ADC's sample rate (--vary fs): the exact map, or the best values.\n"
    "emissions  a transmitter tuned across T0..T1: every emission's level after the output\n"
    "           filter in dBc and dBm, its worst margin to the limit, and the compliant ranges.\n"
    "identify   which combination of the plan's frequencies a spur measured at F (tuned to FT)\n"
    "           is, the lowest order first; several measurements leave what fits them all.\n"
    "leaks      a multiplied LO's leaked synthesizer harmonics, each one more line in every product.\n"
    "boundary   the channels where a PLL's LO nears a multiple of its phase detector frequency.\n"
    "clock      the clock frequencies whose harmonics stay out of the given bands, as exact zones.\n"
    "adc        an ADC's harmonics folded into the first Nyquist zone, and where they meet the band.\n"
    "dac        a DAC's images under its hold's response.\n"
    "fsmap      the sample rates where no counted harmonic folds onto the band, as an exact map.\n"
    "diff       the inputs two plan files differ in, and what that changed in the results.\n"
    "report     a plan file as one HTML page for a design review.";

// Shown in the tool's own help only: addCommand clears the footer that a subcommand would
// otherwise inherit.
constexpr const char* kFooter =
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point. Frequencies are in\n"
    "the user's unit; --unit says which, to convert a Touchstone file's frequencies into.\n"
    "Exit status: 0 done; 2 a missing or bad value, filter, mask or level table; 3 a calculation refused;\n"
    "4 the output could not be written. A closed pipe ends the program quietly.";

// The tool's own options and its commands, in the order the help lists them.
std::vector<PlanCommand> describeOptions(CLI::App& app)
{
    app.formatter(std::make_shared<ToolHelp>(kUsage, kDescription));
    app.footer(kFooter);
    // Removes CLI11's built-in help flag. Without this, declaring -h,--help below would throw as a
    // duplicate, and the subcommands created later would inherit a help flag that acts during the
    // parse.
    app.set_help_flag();
    // CLI11 then collects words it cannot match instead of throwing. Subcommands copy this setting
    // when they are created, so it has to be set before the add...Command calls.
    app.allow_extras();
    // Answered before the line is parsed (answerInformation); declared so the help lists them.
    app.add_flag("-h,--help")->description("this text");
    app.add_flag("--version")->description("the program's version");
    // A braced list is evaluated left to right, so the subcommands are registered in the order
    // written here; as arguments of an ordinary function call they would have no fixed order.
    return {
        addFilterCommand(app), addResponsesCommand(app), addTuneCommand(app),      addRunCommand(app),
        addIfMapCommand(app),  addSearchCommand(app),    addEmissionsCommand(app), addIdentifyCommand(app),
        addLeaksCommand(app),  addBoundaryCommand(app),  addClockCommand(app),     addAdcCommand(app),
        addDacCommand(app),    addFsMapCommand(app),     addDiffCommand(app),      addReportCommand(app)};
}

} // namespace

bool allGiven(const char* command,
              std::initializer_list<std::pair<const char*, const std::vector<std::string>*>> options,
              std::ostream& err)
{
    // An option that was not given has an empty vector. The list is checked in the caller's order
    // and the search stops at the first gap, so a user who forgot two options hears of them one
    // run at a time.
    for (auto [name, values] : options)
        if (values->empty()) {
            err << kTool << ": " << command << ": " << name << " is missing (see --help)\n";
            return false;
        }
    return true;
}

// The returned pointer is not owning: the subcommand belongs to `tool` and is valid only as long
// as it. Settings that subcommands inherit from `tool` must be made before this call.
CLI::App* addCommand(CLI::App& tool, const char* name, const char* summary, const char* usage,
                     const char* description)
{
    CLI::App* app = tool.add_subcommand(name, summary);
    // A new subcommand copies its parent's footer and formatter, so both are replaced here;
    // otherwise each command's help would repeat the tool's.
    app->footer("");
    app->formatter(std::make_shared<ToolHelp>(usage, description));
    return app;
}

// The tool's own names come first, then those of each command in registration order. Nothing is
// merged, so a name that several commands declare, such as --band of adc and fsmap, can occur more
// than once.
std::vector<std::string> planOptionNames()
{
    CLI::App app{"", kTool};
    const std::vector<PlanCommand> commands = describeOptions(app);
    std::vector<std::string> names = optionNames(app);
    for (const PlanCommand& c : commands)
        for (const std::string& n : optionNames(*c.app))
            names.push_back(n);
    return names;
}

int runPlanCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // Declared before the commands because they point into it: locals are destroyed in reverse
    // order, so the parser goes last.
    CLI::App app{"", kTool};
    const std::vector<PlanCommand> commands = describeOptions(app);
    // The command has to be the first word. In 'kalvo-plan --band 1,2 adc' the word looked up is
    // '--band', which names no command. With no arguments the word is empty.
    const std::string_view first = argc > 1 ? argv[1] : "";
    const auto named = std::find_if(commands.begin(), commands.end(),
                                    [&](const PlanCommand& c) { return c.app->get_name() == first; });
    // With a command named, as in 'kalvo-plan adc --help', the text is that command's alone;
    // otherwise it is the tool's help followed by every command's, each set off by a newline.
    auto help = [&] {
        if (named != commands.end())
            return named->app->help();
        std::string text = app.help();
        for (const PlanCommand& c : commands)
            text += '\n' + c.app->help();
        return text;
    };
    // A value means the question was answered and is the exit status; empty means carry on. This
    // has to precede the command check, or 'kalvo-plan --help' would be rejected because '--help'
    // is not a command.
    if (const std::optional<int> answered = answerInformation(kTool, help, argc, argv, out, err))
        return *answered;
    // From here on `named` may be dereferenced. Both the parse and the run below rely on this
    // return.
    if (named == commands.end()) {
        if (first.empty())
            err << kTool
                << ": name a command, filter, responses, tune, run, ifmap, search, emissions, identify, "
                   "leaks, "
                   "boundary, clock, adc, dac, fsmap, diff or report (see --help)\n";
        else
            err << kTool << ": unknown command " << quotedExcerpt(first)
                << ": filter, responses, tune, run, ifmap, search, diff or report (see --help)\n";
        return 2;
    }
    if (!parseCommandLine(kTool, app, argc, argv, err))
        return 2;
    // The reader gets the command's own parser, not the tool's, since the options to be read were
    // declared on the subcommand.
    return named->run(PlanningReader(kTool, *named->app, err), out, err);
}

} // namespace kalvo
