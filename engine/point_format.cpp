/*
 * Writes numbers with two decimals, taking doubles first to 15 significant digits and then to
 * hundredths. Magnitudes from 1e-3 up to 1e15 use integer arithmetic on the double's bits where a
 * 128-bit type exists; other finite values from 1e-3 up go through a string of decimal digits.
 * Both routes must round alike, or the same value would print differently between builds. The
 * formatters that return a string only wrap the appending functions.
 */
#include "engine/point_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kalvo {
namespace {

#if defined(__SIZEOF_INT128__) && !defined(KALVO_FORCE_PORTABLE)
// GCC and Clang's 128-bit integer; __extension__ keeps -Wpedantic quiet about it. Without it every value
// takes the exact decimal conversion below, which is slower but gives the same text.
#define KALVO_HAVE_UINT128 1
__extension__ using Uint128 = unsigned __int128;
#endif

void appendDigits(std::string& out, std::uint64_t v)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// 5 hundredths give ".05" and 1234 give "12.34": the integer part is left out when it is zero. The
// sign comes separately, so a tiny negative value still prints as "-.00".
void appendHundredths(std::string& out, bool negative, std::uint64_t hundredths, std::string_view sep)
{
    if (negative)
        out.push_back('-');
    if (hundredths >= 100)
        appendDigits(out, hundredths / 100);
    out.append(sep);
    const auto frac = static_cast<unsigned>(hundredths % 100);
    out.push_back(static_cast<char>('0' + frac / 10));
    out.push_back(static_cast<char>('0' + frac % 10));
}

#if KALVO_HAVE_UINT128
constexpr std::array<std::uint64_t, 20> kPow10 = {1ULL,
                                                  10ULL,
                                                  100ULL,
                                                  1000ULL,
                                                  10000ULL,
                                                  100000ULL,
                                                  1000000ULL,
                                                  10000000ULL,
                                                  100000000ULL,
                                                  1000000000ULL,
                                                  10000000000ULL,
                                                  100000000000ULL,
                                                  1000000000000ULL,
                                                  10000000000000ULL,
                                                  100000000000000ULL,
                                                  1000000000000000ULL,
                                                  10000000000000000ULL,
                                                  100000000000000000ULL,
                                                  1000000000000000000ULL,
                                                  10000000000000000000ULL};

// Decimal powers 1e-3 .. 1e15 as doubles; each below 1 is rounded up, so comparing a double with it
// gives the same answer as comparing with the exact power.
constexpr std::array<double, 19> kDecades = {1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5, 1e6,
                                             1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Exact for 1e-3 <= |v| < 1e15: the 15-digit rounding is done on the binary value as an integer.
std::uint64_t hundredthsFast(double magnitude)
{
    // Finds the largest listed power of ten not above the value, which fixes how many decimals
    // make 15 significant digits. For 0.125 the loop stops at decade 2, so e10 is -1 and places is
    // 15.
    int decade = 0;
    while (decade + 1 < static_cast<int>(kDecades.size()) && magnitude >= kDecades[decade + 1])
        ++decade;
    const int e10 = decade - 3;  // 10^e10 <= magnitude < 10^(e10 + 1)
    const int places = 14 - e10; // decimals kept by the 15-digit rounding, 0 .. 17
    // The value is positive and normal here, so the top bits are the biased exponent alone and the
    // implicit leading 1 can be added to the mantissa. 1075 is the bias 1023 plus the 52 fraction
    // bits.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const std::uint64_t mantissa = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52); // magnitude = mantissa / 2^shift, shift 3 .. 62
    // A mantissa below 2^53 times at most 10^17 can need 110 bits, more than a 64-bit product
    // holds.
    const Uint128 scaled = static_cast<Uint128>(mantissa) * kPow10[static_cast<std::size_t>(places)];
    auto digits15 = static_cast<std::uint64_t>(scaled >> shift);
    const Uint128 rest = scaled - (static_cast<Uint128>(digits15) << shift);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    // Rounds to nearest, a tie going to the even digit: 100000000000000.5 keeps its last digit 0
    // and prints as 100000000000000.00.
    if (rest > half || (rest == half && (digits15 & 1)))
        ++digits15;
    // The second rounding works on the 15-digit number, not on the binary one, and sends a half
    // up. The double nearest 1.005 lies slightly below it, but its 15 digits are 100500000000000;
    // with a unit of 10^12 that gives 101 hundredths, 1.01.
    if (places > 2) {
        const std::uint64_t unit = kPow10[static_cast<std::size_t>(places - 2)];
        return (digits15 + unit / 2) / unit;
    }
    // From 1e12 up the 15 digits hold two decimals or fewer, so there is nothing left to round;
    // the multiplication only fills in missing places.
    return digits15 * kPow10[static_cast<std::size_t>(2 - places)];
}
#endif

// Any finite value: the 15-digit form from the exact decimal conversion, then rounding on its digits.
void appendSlow(std::string& out, double value, std::string_view sep)
{
    const bool negative = value < 0;
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+'), text.data() + text.size(), exponent);
    // digits[i] stands for 10^(exponent - i); hundredths are digits 0 .. exponent + 2.
    const int lastKept = exponent + 2;
    std::string hundredths;
    if (lastKept >= 0) {
        for (int i = 0; i <= lastKept; ++i)
            hundredths.push_back(i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)]
                                                                     : '0');
    }
    const int roundPos = lastKept + 1;
    if (roundPos >= 0 && roundPos < static_cast<int>(digits.size()) &&
        digits[static_cast<std::size_t>(roundPos)] >= '5') {
        // Carries through trailing nines: 9.995 has kept digits 999, which become 000 with a 1 put
        // in front, giving 10.00. For 0.005 nothing was kept, so the inserted 1 is itself the one
        // hundredth.
        int i = static_cast<int>(hundredths.size()) - 1;
        for (; i >= 0 && hundredths[static_cast<std::size_t>(i)] == '9'; --i)
            hundredths[static_cast<std::size_t>(i)] = '0';
        if (i >= 0)
            ++hundredths[static_cast<std::size_t>(i)];
        else
            hundredths.insert(hundredths.begin(), '1');
    }
    // Without this padding a lone 1 would be too short to split off two decimals; as 001 it prints
    // as .01.
    while (hundredths.size() < 3)
        hundredths.insert(hundredths.begin(), '0');
    std::size_t firstDigit = 0;
    while (firstDigit + 2 < hundredths.size() && hundredths[firstDigit] == '0')
        ++firstDigit;
    if (negative)
        out.push_back('-');
    out.append(hundredths, firstDigit, hundredths.size() - 2 - firstDigit);
    out.append(sep);
    out.append(hundredths, hundredths.size() - 2, 2);
}

} // namespace

void appendPointValue(std::string& out, double value, std::string_view sep)
{
    const double magnitude = std::fabs(value);
#if KALVO_HAVE_UINT128
    if (magnitude >= 1e-3 && magnitude < 1e15) {
        appendHundredths(out, value < 0, hundredthsFast(magnitude), sep);
        return;
    }
#endif
    if (magnitude < 1e-3) {
        // Even rounded to 15 digits it stays below 0.005.
        appendHundredths(out, value < 0, 0, sep);
    } else if (std::isfinite(value)) {
        appendSlow(out, value, sep);
    } else {
        out.append(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
    }
}

void appendPointValue(std::string& out, int value, std::string_view sep)
{
    const bool negative = value < 0;
    // Widened before the negation, so the lowest int has a magnitude too; times 100 it still fits
    // in 64 bits.
    const std::uint64_t magnitude = negative
                                        ? 0ULL - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                        : static_cast<std::uint64_t>(value);
    appendHundredths(out, negative, magnitude * 100, sep);
}

std::string formatPointValue(double value, std::string_view sep)
{
    std::string out;
    appendPointValue(out, value, sep);
    return out;
}

std::string formatPointValue(int value, std::string_view sep)
{
    std::string out;
    appendPointValue(out, value, sep);
    return out;
}

std::string formatPointRow(const SpurPoint& p, std::string_view sep)
{
    std::string out;
    appendPointValue(out, p.fin, sep);
    out.push_back('\t');
    appendPointValue(out, p.fout, sep);
    out.push_back('\t');
    appendPointValue(out, p.m, sep);
    out.push_back('\t');
    appendPointValue(out, p.n, sep);
    return out;
}

// `row` counts from 0 and must exist in `result`; its harmonics come from a binary search over the
// lines on each call.
std::string formatPointRow(const ResultSet& result, std::int64_t row, std::string_view sep)
{
    return formatPointRow(result.point(row), sep);
}

} // namespace kalvo
