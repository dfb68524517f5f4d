// Runs a command-line tool's entry function in-process and keeps what it wrote and returned.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kalvo::test {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

template <class Run> CliRun runTool(Run run, const char* name, const std::vector<std::string>& args)
{
    std::vector<const char*> argv{name};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

} // namespace kalvo::test
