// Shared by the command-line fuzz targets: the input's lines as the arguments of one run, the output
// thrown away, the messages kept to check that they stay bounded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace kalvo::fuzz {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

template <class Run> int runLines(Run run, const char* tool, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args{tool};
    std::string current;
    for (std::size_t k = 0; k < size && args.size() < 32; ++k) {
        if (data[k] == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[k]);
        }
    }
    if (args.size() < 32)
        args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    NullBuffer discard;
    std::ostream out(&discard);
    std::ostringstream err;
    const int code = run(static_cast<int>(argv.size()), argv.data(), out, err);
    // Every exit status is one of those the manual names, and no message floods the terminal.
    if (code < 0 || code > 4 || err.str().size() > 64 * 1024)
        std::abort();
    return 0;
}

} // namespace kalvo::fuzz
