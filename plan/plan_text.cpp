#include "plan/plan_text.h"

#include <charconv>
#include <cmath>

namespace kalvo::plan {

std::string fullPrecision(double v)
{
    // A true infinity (a high-pass read at 0 Hz) in words: "inf" reads as a number to most tools.
    if (std::isinf(v))
        return v > 0 ? "infinite" : "-infinite";
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, res.ptr);
}

std::string typedText(double v)
{
    if (std::isinf(v))
        return v > 0 ? "infinite" : "-infinite";
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string csvField(std::string_view text)
{
    // Text that a spreadsheet would take for a formula (a clock named "=cmd|...") is kept text by a leading
    // apostrophe; a number, "-10.5" or "-infinite", stays as it is.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    bool number = false;
    if (formula) {
        double v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        number = (error == std::errc() && end == text.data() + text.size()) || text == "-infinite";
    }
    const bool guarded = formula && !number;
    if (!guarded && text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string q = guarded ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"')
            q += '"';
        q += c;
    }
    q += '"';
    return q;
}

std::string productText(int m, int n)
{
    std::string text = "(";
    text.append(std::to_string(m)).append(1, ',').append(std::to_string(n)).append(1, ')');
    return text;
}

std::string productRole(int m, int n, int wantedM, int wantedN)
{
    if (m == wantedM && n == wantedN)
        return "wanted";
    // The wanted product's negative: positive where the wanted one is not, the input mirrored about the LO.
    if (m == -wantedM && n == -wantedN)
        return "image";
    if ((m == 2 || m == -2) && (n == 2 || n == -2))
        return "half-IF";
    if (m == 0)
        return "LO harmonic";
    if (n == 0)
        return "input harmonic";
    return {};
}

std::string boundText(const Bound& b, std::string_view edgeName)
{
    const std::string band = b.band >= 0 ? "band " + std::to_string(b.band + 1) : std::string();
    const std::string prefix = band.empty() ? std::string() : band + ' ';
    switch (b.kind) {
    case Bound::Kind::Edge:
        return std::string(edgeName);
    case Bound::Kind::Product:
        return prefix + productText(b.m, b.n);
    case Bound::Kind::LoAtZero:
        return prefix + "LO at 0";
    case Bound::Kind::Image:
        return prefix + "image";
    case Bound::Kind::NoWanted:
        return "no wanted output";
    case Bound::Kind::Birdie:
        return "birdie " + productText(b.m, b.n);
    }
    return {};
}

} // namespace kalvo::plan
