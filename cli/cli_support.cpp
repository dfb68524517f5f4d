/*
 * Carries a command line from its raw words to checked text values, and a tool's text to its
 * stream with an exit status. A tool first asks `answerInformation`, which looks at the words
 * before any parsing, and then calls `parseCommandLine`, during which CLI11 runs the validators
 * built here. The validators only judge the text; the caller converts it afterwards and may rely
 * on the check. Refusals go to `err` with the tool's name in front, while results and help pass
 * through `writeOutput`.
 */
#include "cli/cli_support.h"

#include "engine/version.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace kalvo {
// A `reason` of 0 means that no cause is known, and the plain words "write error" stand in for the
// system's text.
void reportWriteFailure(std::string_view tool, int reason, std::ostream& err)
{
    // A reader that went away (| head) is no failure worth a message.
    if (reason != EPIPE)
        err << tool
            << ": the output could not be written: " << (reason != 0 ? std::strerror(reason) : "write error")
            << '\n';
}

bool writeOutput(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err)
{
    // A stream may fail without setting errno, so it is cleared first; otherwise a value left by
    // some earlier call would be reported as the cause.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered text may fail only when it is pushed out, so the flush has to come before the
    // stream's state is tested.
    out.flush();
    if (out)
        return true;
    reportWriteFailure(tool, errno, err);
    return false;
}

ToolHelp::ToolHelp(std::string usage, std::string description)
    : m_usage(std::move(usage)), m_description(std::move(description))
{
    column_width(22);
}

// CLI11 prints the description ahead of the usage. Both are joined here to get the opposite order,
// and `make_description` returns nothing so that the text does not appear twice.
std::string ToolHelp::make_usage(const CLI::App*, std::string) const
{
    return m_usage + "\n" + m_description + "\n";
}

std::string ToolHelp::make_description(const CLI::App*) const
{
    return {};
}

// For an option with the type name K this gives " K"; a flag without a type name gets nothing
// after its name.
std::string ToolHelp::make_option_opts(const CLI::Option* option) const
{
    return option->get_type_name().empty() ? std::string() : " " + option->get_type_name();
}

// CLI11 takes an empty string from a check as acceptance and anything else as the refusal's text.
CLI::Validator finiteNumber()
{
    return CLI::Validator(
        [](std::string& text) {
            return parseWholeNumber(text) ? std::string()
                                          : "needs a finite number, not " + quotedExcerpt(text);
        },
        std::string()); // no description: the help says what the value is
}

CLI::Validator wholeNumber(int lowest, int highest, bool allowAbove)
{
    // The bounds are captured by value because the validator is used after this call has returned.
    return CLI::Validator(
        [=](std::string& text) {
            // Range first, then the cast: a value like 1e308 never reaches the conversion to int.
            const std::optional<double> v = parseWholeNumber(text);
            // With 1 to 1000000, "1e3" passes as 1000, while "2.5" fails the floor test.
            // `allowAbove` lifts the upper bound only as far as INT_MAX, so an accepted value
            // still fits an int.
            if (v && *v == std::floor(*v) && *v >= lowest && (*v <= highest || (allowAbove && *v <= INT_MAX)))
                return std::string();
            return "must be a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", not " + quotedExcerpt(text);
        },
        std::string());
}

// For a field that is not whole, only a complete finite number is asked for here; its range is not
// tested.
CLI::Validator fieldValue(plan::FieldId id, bool allowAbove)
{
    const plan::Field& f = plan::field(id);
    if (f.whole)
        return CLI::Validator(
            [=](std::string& text) {
                const std::optional<double> v = parseWholeNumber(text);
                // With a highest value of 9 and `allowAbove`, 12 passes, but 12.5 and 3e9 are
                // refused.
                if (v && (plan::fieldAccepts(id, *v) ||
                          (allowAbove && *v == std::floor(*v) && *v > f.highest && *v <= INT_MAX)))
                    return std::string();
                return "must be " + plan::fieldRule(id) + ", not " + quotedExcerpt(text);
            },
            std::string());
    return finiteNumber();
}

CLI::Validator oneOf(std::vector<std::string> names, std::string listed)
{
    return CLI::Validator(
        [names = std::move(names), listed](std::string& text) {
            for (const std::string& n : names)
                if (text == n)
                    return std::string();
            return "must be " + listed + ", not " + quotedExcerpt(text);
        },
        std::string());
}

// The pointer leads into `values` and holds only while that vector is unchanged. An option has to
// keep all its occurrences for a repeat to be seen here.
const std::string* lastValue(std::string_view tool, const CLI::Option& option,
                             const std::vector<std::string>& values, std::ostream& err)
{
    if (values.empty())
        return nullptr;
    if (values.size() > 1)
        err << tool << ": warning: " << option.get_name() << " is given more than once; the last value, "
            << quotedExcerpt(values.back()) << ", is used\n";
    return &values.back();
}

std::vector<std::string> optionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // Short names are passed over, so "-h,--help" adds just "--help".
    for (const CLI::Option* o : app.get_options())
        for (const std::string& n : o->get_lnames())
            names.push_back("--" + n);
    return names;
}

int writeInformation(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err)
{
    return writeOutput(tool, text, out, err) ? 0 : 4;
}

std::optional<int> answerInformation(std::string_view tool, const std::function<std::string()>& help,
                                     int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // The first match decides, even where the word stands as another option's value. The program's
    // own name at index 0 is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word(argv[i]);
        if (word == "--help" || word == "-h")
            return writeInformation(tool, help(), out, err);
        if (word == "--version")
            return writeInformation(tool, std::string(tool) + ' ' + kVersion + '\n', out, err);
    }
    return std::nullopt;
}

bool parseCommandLine(std::string_view tool, CLI::App& app, int argc, const char* const* argv,
                      std::ostream& err)
{
    // The three particular errors derive from `ParseError`, so its handler must stay last or it
    // would take them all.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--lo: 1 required F missing": the option's name leads CLI11's text.
        const std::string what = e.what();
        if (what.find("missing") == std::string::npos)
            err << tool << ": " << visibleExcerpt(what, 200) << " (see --help)\n";
        else
            err << tool << ": " << visibleExcerpt(what.substr(0, what.find(':')), 200)
                << " needs a value (see --help)\n";
        return false;
    } catch (const CLI::ValidationError& e) {
        // "--mx: must be a whole number ...": read as one sentence, "--mx must be a whole number ...".
        std::string what = e.what();
        if (const std::size_t colon = what.find(": "); colon != std::string::npos)
            what.replace(colon, 2, " ");
        err << tool << ": " << visibleExcerpt(what, 300) << '\n';
        return false;
    } catch (const CLI::RequiredError& e) {
        // "--lo is required" (CLI11's words) is ours as "--lo is missing".
        std::string what = e.what();
        if (const std::size_t at = what.find(" is required"); at != std::string::npos)
            what.replace(at, 12, " is missing");
        err << tool << ": " << visibleExcerpt(what, 300) << " (see --help)\n";
        return false;
    } catch (const CLI::ParseError& e) {
        err << tool << ": " << visibleExcerpt(e.what(), 200) << " (see --help)\n";
        return false;
    }
    const std::vector<std::string> extra = app.remaining(true);
    if (!extra.empty()) {
        const std::string& word = extra.front();
        // "-5" reads as a number, so it is reported as a stray value and not as an unknown option;
        // so is a lone "-". Only the first leftover word is named.
        if (word.size() > 1 && word.front() == '-' && !parseWholeNumber(word))
            err << tool << ": unknown option " << quotedExcerpt(word) << " (see --help)\n";
        else
            err << tool << ": unexpected " << quotedExcerpt(word)
                << ": every value follows its option (see --help)\n";
        return false;
    }
    return true;
}

} // namespace kalvo
