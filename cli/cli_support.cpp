#include "cli/cli_support.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

namespace kalvo {

std::string fullPrecision(double v)
{
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, res.ptr);
}

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string q = "\"";
    for (char c : text) {
        if (c == '"')
            q += '"';
        q += c;
    }
    q += '"';
    return q;
}

std::variant<plan::LevelTable, std::string> loadLevelTable(const std::string& path, bool transposed)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot read the level table " + path + ": " + std::strerror(errno);
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return "cannot read the level table " + path + ": " + std::strerror(errno);
    auto read = plan::readLevelTable(text.str(), transposed);
    if (auto* error = std::get_if<plan::TableError>(&read))
        return path + ": " + error->text();
    return std::get<plan::LevelTable>(std::move(read));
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

bool parseCommandLine(std::string_view tool, CLI::App& app, int argc, const char* const* argv,
                      std::ostream& err)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--lo: 1 required F missing": the option's name leads CLI11's text.
        const std::string what = e.what();
        if (what.find("missing") == std::string::npos)
            err << tool << ": " << what << " (see --help)\n";
        else
            err << tool << ": " << what.substr(0, what.find(':')) << " needs a value (see --help)\n";
        return false;
    } catch (const CLI::ParseError& e) {
        err << tool << ": " << e.what() << " (see --help)\n";
        return false;
    }
    const std::vector<std::string> extra = app.remaining();
    if (!extra.empty()) {
        const std::string& word = extra.front();
        if (word.size() > 1 && word.front() == '-' && !parseWholeNumber(word))
            err << tool << ": unknown option '" << word << "' (see --help)\n";
        else
            err << tool << ": unexpected '" << word << "': every value follows its option (see --help)\n";
        return false;
    }
    return true;
}

} // namespace kalvo
