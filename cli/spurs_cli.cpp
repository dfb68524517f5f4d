#include "cli/spurs_cli.h"

#include "engine/spur_sweep.h"
#include "listings/point_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {
namespace {

constexpr std::string_view kUsage =
    "Usage: kalvo-spurs --lo F --in-min F --in-max F --mx N --nx N [--up] [--format list|csv|lines]\n"
    "\n"
    "Lists the mixing products (spurs) of a block converter: every signed pair of input harmonic M\n"
    "(1..mx) and LO harmonic N (1..nx) swept across the input band in steps of 0.1, keeping the points\n"
    "whose output frequency N*LO + M*Fin falls in the wanted output band (LO minus or plus the input\n"
    "band; --up selects up-conversion, the default is down-conversion).\n"
    "\n"
    "Options:\n"
    "  --lo F        LO frequency\n"
    "  --in-min F    lower edge of the input band\n"
    "  --in-max F    upper edge of the input band\n"
    "  --mx N        highest input harmonic, at most 9\n"
    "  --nx N        highest LO harmonic, at most 9\n"
    "  --up          up-conversion (output band = input band + LO)\n"
    "  --format      list  (default) one row per point: Fin, Fout, M, N as \"######.00\", TAB-separated\n"
    "                csv   header m,n,fin,fout, then one row per point; frequencies in the shortest\n"
    "                      form that reads back to the same double\n"
    "                lines one row per line: its label, a TAB, its point count\n"
    "  --help        this text\n"
    "\n"
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point.\n"
    "Exit status: 0 done; 2 a missing or bad value, or Mx/Nx above 9; 3 a calculation refused\n"
    "(too many points, not enough memory, or values the 0.1 step cannot sweep); 4 the output could\n"
    "not be written (a full disk, say). A closed pipe ends the program quietly.\n";

enum class Format { List, Csv, Lines };

std::optional<double> strictNumber(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string s(text);
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale);
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void appendShortest(std::string& out, double v)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// False as soon as the stream refuses a write; the rest is not formatted.
bool writeResult(const ResultSet& r, Format format, std::ostream& out)
{
    std::string chunk;
    chunk.reserve(1 << 20);
    auto flushIfFull = [&] {
        if (chunk.size() >= (1 << 20) - 256) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
        return static_cast<bool>(out);
    };
    if (format == Format::Csv)
        chunk += "m,n,fin,fout\n";
    for (const SpurLine& line : r.lines()) {
        if (format == Format::Lines) {
            chunk += formatLineLabel(line.m, line.n);
            chunk += '\t';
            chunk += std::to_string(line.pointCount);
            chunk += '\n';
            if (!flushIfFull())
                return false;
            continue;
        }
        for (std::int64_t row = line.firstRow; row < line.firstRow + line.pointCount; ++row) {
            const auto i = static_cast<std::size_t>(row);
            if (format == Format::Csv) {
                chunk += std::to_string(line.m);
                chunk += ',';
                chunk += std::to_string(line.n);
                chunk += ',';
                appendShortest(chunk, r.fin()[i]);
                chunk += ',';
                appendShortest(chunk, r.fout()[i]);
            } else {
                appendPointValue(chunk, r.fin()[i], ".");
                chunk += '\t';
                appendPointValue(chunk, r.fout()[i], ".");
                chunk += '\t';
                appendPointValue(chunk, line.m, ".");
                chunk += '\t';
                appendPointValue(chunk, line.n, ".");
            }
            chunk += '\n';
            if (!flushIfFull())
                return false;
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

int runSpursCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    std::optional<double> lo, inMin, inMax, mx, nx;
    SpurInputs inputs;
    Format format = Format::List;
    std::vector<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--up") {
            inputs.conversion = ConversionMode::Up;
            continue;
        }
        std::optional<double>* target = arg == "--lo"       ? &lo
                                        : arg == "--in-min" ? &inMin
                                        : arg == "--in-max" ? &inMax
                                        : arg == "--mx"     ? &mx
                                        : arg == "--nx"     ? &nx
                                                            : nullptr;
        if (target == nullptr && arg != "--format") {
            err << "kalvo-spurs: unknown option '" << arg << "' (see --help)\n";
            return 2;
        }
        if (i + 1 >= argc) {
            err << "kalvo-spurs: " << arg << " needs a value (see --help)\n";
            return 2;
        }
        const std::string_view value = argv[++i];
        if (std::find(seen.begin(), seen.end(), arg) != seen.end())
            err << "kalvo-spurs: warning: " << arg << " is given more than once; the last value, '" << value
                << "', is used\n";
        seen.push_back(arg);
        if (target == nullptr) {
            if (value == "list")
                format = Format::List;
            else if (value == "csv")
                format = Format::Csv;
            else if (value == "lines")
                format = Format::Lines;
            else {
                err << "kalvo-spurs: --format must be list, csv or lines, not '" << value << "'\n";
                return 2;
            }
            continue;
        }
        *target = strictNumber(value);
        if (!*target) {
            err << "kalvo-spurs: " << arg << " needs a finite number, not '" << value << "'\n";
            return 2;
        }
    }
    const std::pair<const char*, const std::optional<double>*> required[] = {
        {"--lo", &lo}, {"--in-min", &inMin}, {"--in-max", &inMax}, {"--mx", &mx}, {"--nx", &nx}};
    for (const auto& [name, value] : required) {
        if (!*value) {
            err << "kalvo-spurs: " << name << " is missing (see --help)\n";
            return 2;
        }
    }
    inputs.fo = *lo;
    inputs.fsmin = *inMin;
    inputs.fsmax = *inMax;
    inputs.mxdata = *mx;
    inputs.nxdata = *nx;

    const HarmonicLimitCheck limits = checkHarmonicLimits(inputs);
    if (limits.mxExceeded)
        err << "kalvo-spurs: " << kMxLimitMessage << '\n';
    if (limits.nxExceeded)
        err << "kalvo-spurs: " << kNxLimitMessage << '\n';
    if (limits.rejected())
        return 2;
    if (inputs.fsmin > inputs.fsmax)
        err << "kalvo-spurs: warning: --in-min is above --in-max, so the input band is empty\n";

    const SweepOutcome outcome = runSweep(inputs);
    if (!outcome.ok()) {
        err << "kalvo-spurs: " << outcome.message << '\n';
        return 3;
    }
    errno = 0;
    if (!writeResult(*outcome.result, format, out)) {
        const int reason = errno;
        // A reader that went away (| head) is no failure worth a message.
        if (reason != EPIPE)
            err << "kalvo-spurs: the output could not be written: "
                << (reason != 0 ? std::strerror(reason) : "write error") << '\n';
        return 4;
    }
    return 0;
}

} // namespace kalvo
