#include "cli/cli_support.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace kalvo {
std::optional<int> harmonicOption(std::string_view tool, std::string_view name, const std::string& text,
                                  int lowest, int highest, std::ostream& err, bool allowAbove)
{
    // Range first, then the cast: a value like 1e308 never reaches the conversion to int.
    const std::optional<double> v = parseWholeNumber(text);
    if (v && *v == std::floor(*v) && *v >= lowest && (*v <= highest || (allowAbove && *v <= INT_MAX)))
        return static_cast<int>(*v);
    err << tool << ": " << name << " must be a whole number from " << lowest << " to " << highest << ", not "
        << quotedExcerpt(text) << '\n';
    return std::nullopt;
}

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
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (out)
        return true;
    reportWriteFailure(tool, errno, err);
    return false;
}

int writeInformation(std::string_view tool, std::string_view text, std::ostream& out, std::ostream& err)
{
    return writeOutput(tool, text, out, err) ? 0 : 4;
}

bool parseCommandLine(std::string_view tool, CLI::App& app, int argc, const char* const* argv,
                      std::ostream& err)
{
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
    } catch (const CLI::ParseError& e) {
        err << tool << ": " << visibleExcerpt(e.what(), 200) << " (see --help)\n";
        return false;
    }
    const std::vector<std::string> extra = app.remaining();
    if (!extra.empty()) {
        const std::string& word = extra.front();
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
