#include "engine/input_parse.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kalvo {
namespace {

// strtod follows LC_NUMERIC, which a GUI program sets from the user's locale; the fields always use '.'.
locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t{});
    return loc;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

double parseLeadingNumber(std::string_view text)
{
    std::string number;
    number.reserve(text.size());
    std::size_t i = 0;
    // Next character that is not a blank or tab, or '\0' at the end.
    auto peek = [&]() -> char {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        return i < text.size() ? text[i] : '\0';
    };

    char c = peek();
    if (c == '+' || c == '-') {
        number.push_back(c);
        ++i;
        c = peek();
    }
    bool digits = false;
    bool point = false;
    for (;; c = peek()) {
        if (isDigit(c)) {
            digits = true;
            number.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
            number.push_back(c);
        } else {
            break;
        }
        ++i;
    }
    if (!digits)
        return 0.0;

    if (c == 'e' || c == 'E') {
        // The exponent counts only when digits follow it; '1e' and '1e+' read as 1.
        const std::size_t mantissaEnd = number.size();
        ++i;
        number.push_back('e');
        char s = peek();
        if (s == '+' || s == '-') {
            number.push_back(s);
            ++i;
            s = peek();
        }
        bool expDigits = false;
        for (; isDigit(s); s = peek()) {
            expDigits = true;
            number.push_back(s);
            ++i;
        }
        if (!expDigits)
            number.resize(mantissaEnd);
    }
    return strtod_l(number.c_str(), nullptr, cLocale());
}

std::optional<double> parseWholeNumber(std::string_view text)
{
    // from_chars takes no leading '+', which values written by other tools do carry.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size())
        return std::nullopt;
    // Out of range leaves v unset: an underflow is the nearest double all the same (0), an overflow none.
    if (ec == std::errc::result_out_of_range)
        v = strtod_l(std::string(text).c_str(), nullptr, cLocale());
    else if (ec != std::errc())
        return std::nullopt;
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace kalvo
