#include "plan/filter.h"

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"
#include "plan/touchstone.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace kalvo::plan {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

constexpr std::pair<std::string_view, AnalyticFilter::Type> kTypes[] = {
    {"lowpass", AnalyticFilter::Type::Lowpass},
    {"highpass", AnalyticFilter::Type::Highpass},
    {"bandpass", AnalyticFilter::Type::Bandpass},
    {"bandstop", AnalyticFilter::Type::Bandstop}};
constexpr std::pair<std::string_view, AnalyticFilter::Response> kResponses[] = {
    {"butterworth", AnalyticFilter::Response::Butterworth},
    {"chebyshev", AnalyticFilter::Response::Chebyshev},
    {"ideal", AnalyticFilter::Response::Ideal}};
// Far above any real filter, yet small enough that T_N and Ω^(2N) stay finite in logarithms.
constexpr int kHighestOrder = 50;
// A passband ripple past 20 dB is no filter anyone builds, and a deeper stopband than 400 dB no measurement
// could confirm; bounded, every accepted description gives a finite attenuation above 0 Hz.
constexpr double kHighestRipple = 20;
constexpr double kHighestFloor = 400;

// 10·log10(1 + 10^x) without overflow for large x.
double db10OnePlus(double x)
{
    return x > 15 ? 10 * x : 10 * std::log10(1 + std::pow(10.0, x));
}

// |Ω| of the low-pass prototype with its logarithm, which stays finite where Ω itself would overflow or
// underflow (a tiny edge, a far frequency); the logarithm is infinite only where the true Ω is.
struct Omega {
    double value = 0;
    double log10 = -HUGE_VAL; // NaN: log10(value), taken only where it is needed
    double lg() const { return std::isnan(log10) ? std::log10(value) : log10; }
};

// `log10Fallback` is asked only where the value itself overflowed or underflowed.
template <class Fallback> Omega omegaOf(double value, Fallback log10Fallback)
{
    if (std::isnormal(value) && value > 0)
        return {value, std::numeric_limits<double>::quiet_NaN()};
    return {value, log10Fallback()};
}

// The ratio x / y of two positive numbers, without overflow in its logarithm.
Omega ratio(double x, double y)
{
    if (x == 0)
        return {0, -HUGE_VAL};
    return omegaOf(x / y, [&] { return std::log10(x) - std::log10(y); });
}

// |f² - f1·f2| / (f·(f2 - f1)) for a band filter. The frequencies are scaled by a power of two near the
// centre, which is exact, and f² - f1·f2 is summed from error-free products, so that neither an extreme
// magnitude overflows nor a narrow band or the centre cancels digits away.
// The binary exponent of v (ilogb), read off its bits where v is normal: this is on every filter reading.
int exponentOf(double v)
{
    const int raw = static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff);
    return raw == 0 || raw == 0x7ff ? std::ilogb(v) : raw - 1023;
}

// 2^k, exact.
double powerOfTwo(int k)
{
    return k >= -1022 && k <= 1023 ? std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52)
                                   : std::ldexp(1.0, k);
}

Omega bandOmega(double f, double f1, double f2)
{
    const int e = (exponentOf(f1) + exponentOf(f2)) / 2;
    // Multiplying by a power of two is exact wherever the product stays normal, which is checked below.
    const double scale = powerOfTwo(-e);
    const double a = f1 * scale;
    const double b = f2 * scale;
    const double width = b - a;
    const int ef = exponentOf(f) - e;
    const bool scalable =
        std::isnormal(a) && std::isfinite(b) && std::isfinite(width) && ef < 400 && ef > -400;
    if (!scalable) {
        // Far from the band, or a band spanning most of the doubles: in logarithms, where only one term of
        // the numerator matters or none cancels.
        const double lf = std::log10(f);
        const double u = 2 * lf;
        const double v = std::log10(f1) + std::log10(f2);
        const double d = std::fabs(u - v);
        if (d == 0)
            return {0, -HUGE_VAL};
        const double log10Numerator = std::max(u, v) + std::log10(-std::expm1(-d * std::numbers::ln10));
        const double log10Omega = log10Numerator - lf - std::log10(f2 - f1);
        return {std::pow(10.0, log10Omega), log10Omega};
    }
    const double x = f * scale;
    const double p = a * b;
    const double pe = std::fma(a, b, -p);
    const double q = x * x;
    const double qe = std::fma(x, x, -q);
    const double numerator = std::fabs((q - p) + (qe - pe));
    if (numerator == 0)
        return {0, -HUGE_VAL};
    const double denominator = x * width;
    return omegaOf(numerator / denominator,
                   [&] { return std::log10(numerator) - std::log10(x) - std::log10(width); });
}

Omega prototypeOmega(const AnalyticFilter& a, double f)
{
    using Type = AnalyticFilter::Type;
    f = std::fabs(f);
    switch (a.type) {
    case Type::Lowpass:
        return ratio(f, a.fc);
    case Type::Highpass:
        return f == 0 ? Omega{HUGE_VAL, HUGE_VAL} : ratio(a.fc, f);
    case Type::Bandpass:
        return f == 0 ? Omega{HUGE_VAL, HUGE_VAL} : bandOmega(f, a.f1, a.f2);
    case Type::Bandstop: {
        if (f == 0)
            return {};
        const Omega w = bandOmega(f, a.f1, a.f2);
        return {w.value == 0 ? HUGE_VAL : 1 / w.value, -w.lg()};
    }
    }
    return {};
}

// Whether an ideal filter passes f: its edges pass, exactly.
bool idealPasses(const AnalyticFilter& a, double f)
{
    using Type = AnalyticFilter::Type;
    f = std::fabs(f);
    switch (a.type) {
    case Type::Lowpass:
        return f <= a.fc;
    case Type::Highpass:
        return f >= a.fc;
    case Type::Bandpass:
        return f >= a.f1 && f <= a.f2;
    case Type::Bandstop:
        return f <= a.f1 || f >= a.f2;
    }
    return true;
}

// log10 of the Chebyshev polynomial's square, T_N(Ω)², for |Ω| > 1 (where it is cosh of N·acosh|Ω|).
double log10ChebyshevSquared(int order, const Omega& omega)
{
    // acosh Ω = ln(2Ω) to double precision once Ω is past 1e8.
    const double acosh =
        omega.value < 1e8 ? std::acosh(omega.value) : std::numbers::ln2 + omega.lg() * std::numbers::ln10;
    const double x = order * acosh;
    // log(cosh x) = x + log1p(e^(-2x)) - log 2
    const double logCosh = x + std::log1p(std::exp(-2 * x)) - std::numbers::ln2;
    return 2 * logCosh / std::numbers::ln10;
}

// log10 ε² of a Chebyshev ripple in dB; a ripple so small that ε² would underflow keeps its logarithm.
double log10Epsilon2(double ripple)
{
    constexpr double perDb = std::numbers::ln10 / 10;
    return ripple < 1e-10 ? std::log10(ripple) + std::log10(perDb) : std::log10(std::expm1(ripple * perDb));
}

std::string number(double v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

} // namespace

Filter::Filter(AnalyticFilter analytic) : m_analytic(analytic)
{
    if (analytic.response == AnalyticFilter::Response::Chebyshev) {
        m_epsilon2 = std::expm1(analytic.ripple * std::numbers::ln10 / 10);
        m_log10Epsilon2 = log10Epsilon2(analytic.ripple);
    }
}

Filter::Filter(FilterData data, std::string path)
    : m_data(std::move(data)), m_path(std::move(path)), m_range(m_data.db)
{
}

RangeTable::RangeTable(const std::vector<double>& values)
{
    if (values.empty())
        return;
    std::vector<std::uint32_t> first(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        first[i] = static_cast<std::uint32_t>(i);
    m_min.push_back(first);
    m_max.push_back(std::move(first));
    for (std::size_t width = 2; width <= values.size(); width *= 2) {
        const std::vector<std::uint32_t>& lo = m_min.back();
        const std::vector<std::uint32_t>& hi = m_max.back();
        const std::size_t half = width / 2;
        std::vector<std::uint32_t> nextMin(values.size() - width + 1);
        std::vector<std::uint32_t> nextMax(nextMin.size());
        for (std::size_t i = 0; i < nextMin.size(); ++i) {
            nextMin[i] = values[lo[i + half]] < values[lo[i]] ? lo[i + half] : lo[i];
            nextMax[i] = values[hi[i + half]] > values[hi[i]] ? hi[i + half] : hi[i];
        }
        m_min.push_back(std::move(nextMin));
        m_max.push_back(std::move(nextMax));
    }
}

RangeTable::Extremes RangeTable::over(const std::vector<double>& v, std::size_t first, std::size_t last) const
{
    std::size_t k = 0;
    while ((std::size_t{2} << k) <= last - first)
        ++k;
    const std::size_t second = last - (std::size_t{1} << k);
    const std::uint32_t a = m_min[k][first], b = m_min[k][second];
    const std::uint32_t c = m_max[k][first], d = m_max[k][second];
    return {v[b] < v[a] ? b : a, v[d] > v[c] ? d : c};
}

double Filter::at(double f) const
{
    if (measured()) {
        const std::vector<double>& x = m_data.f;
        if (f <= x.front())
            return m_data.db.front();
        if (f >= x.back())
            return m_data.db.back();
        const auto i = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), f) - x.begin());
        const double t = (f - x[i - 1]) / (x[i] - x[i - 1]);
        return m_data.db[i - 1] + t * (m_data.db[i] - m_data.db[i - 1]);
    }
    const AnalyticFilter& a = m_analytic;
    const double cap = a.floor.value_or(HUGE_VAL);
    if (a.response == AnalyticFilter::Response::Ideal)
        return idealPasses(a, f) ? 0 : cap;
    const Omega omega = prototypeOmega(a, f);
    double db = 0;
    if (a.response == AnalyticFilter::Response::Butterworth) {
        db = db10OnePlus(2 * a.order * omega.lg());
    } else if (omega.value <= 1) {
        const double t = std::cos(a.order * std::acos(omega.value));
        db = 10 * std::log10(1 + m_epsilon2 * t * t);
    } else {
        db = omega.value == HUGE_VAL && omega.log10 == HUGE_VAL
                 ? HUGE_VAL
                 : db10OnePlus(m_log10Epsilon2 + log10ChebyshevSquared(a.order, omega));
    }
    return std::min(db, cap);
}

Curve::Shape Filter::shape() const
{
    if (measured())
        return Shape::Linear;
    return m_analytic.response == AnalyticFilter::Response::Ideal ? Shape::Steps : Shape::Smooth;
}

void Filter::breakpoints(double lo, double hi, std::vector<double>& out) const
{
    if (measured()) {
        const std::vector<double>& x = m_data.f;
        for (auto it = std::upper_bound(x.begin(), x.end(), lo); it != x.end() && *it < hi; ++it)
            out.push_back(*it);
        return;
    }
    // Where Ω crosses ±1 (the edges), the centre of a band filter, and the Chebyshev ripple's turns.
    const AnalyticFilter& a = m_analytic;
    const auto before = static_cast<std::ptrdiff_t>(out.size());
    auto add = [&](double f) {
        if (f > lo && f < hi)
            out.push_back(f);
    };
    const bool band = a.type == AnalyticFilter::Type::Bandpass || a.type == AnalyticFilter::Type::Bandstop;
    if (!band) {
        add(a.fc);
    } else {
        add(a.f1);
        add(a.f2);
        add(std::sqrt(a.f1) * std::sqrt(a.f2));
    }
    // The ripple turns where T_N² does, at its peaks and its zeros: Ω = cos(jπ/2N), mapped back to
    // frequency through the prototype's transform.
    for (int j = 1; a.response == AnalyticFilter::Response::Chebyshev && j < 2 * a.order; ++j) {
        const double omega = std::cos(j * std::numbers::pi / (2 * a.order));
        if (omega <= 0 && !band)
            continue;
        switch (a.type) {
        case AnalyticFilter::Type::Lowpass:
            add(omega * a.fc);
            break;
        case AnalyticFilter::Type::Highpass:
            add(a.fc / omega);
            break;
        case AnalyticFilter::Type::Bandpass:
        case AnalyticFilter::Type::Bandstop: {
            // f² - Ω'·B·f - f1·f2 = 0, with Ω' = Ω (band-pass) or 1/Ω (band-stop), both signs.
            if (a.type == AnalyticFilter::Type::Bandstop && omega == 0)
                continue;
            // Solved scaled by a power of two near the centre, so that no square overflows.
            const int e = (std::ilogb(a.f1) + std::ilogb(a.f2)) / 2;
            const double s1 = std::ldexp(a.f1, -e);
            const double s2 = std::ldexp(a.f2, -e);
            const double w = a.type == AnalyticFilter::Type::Bandpass ? omega : 1 / omega;
            const double b = w * (s2 - s1);
            add(std::ldexp((b + std::sqrt(b * b + 4 * s1 * s2)) / 2, e));
            break;
        }
        }
    }
    // Whoever reads the points takes them in order.
    std::sort(out.begin() + before, out.end());
}

bool Filter::inside(double f) const
{
    return !measured() || (f >= m_data.f.front() && f <= m_data.f.back());
}

std::optional<Curve::Range> Filter::rangeOn(double lo, double hi) const
{
    if (!measured()) {
        // Between its breakpoints an analytic response only rises or only falls (Ω is monotonic there, and
        // the ripple's turns are breakpoints), so its extremes are among the ends and the breakpoints; an
        // ideal filter's steps are read inside each piece as well.
        thread_local std::vector<double> points;
        points.clear();
        points.push_back(lo);
        breakpoints(lo, hi, points);
        points.push_back(hi);
        const bool steps = m_analytic.response == AnalyticFilter::Response::Ideal;
        Range r{HUGE_VAL, -HUGE_VAL, lo, lo};
        auto look = [&](double f) {
            const double v = at(f);
            if (v < r.min)
                r = {v, r.max, f, r.atMax};
            if (v > r.max)
                r = {r.min, v, r.atMin, f};
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            look(points[i]);
            if (steps && i + 1 < points.size() && points[i] < points[i + 1])
                look(points[i] + (points[i + 1] - points[i]) / 2);
        }
        return r;
    }
    // A straight-line interpolation is extreme at its ends or at a point between them.
    const double a = at(lo);
    const double b = at(hi);
    Range r = a <= b ? Range{a, b, lo, hi} : Range{b, a, hi, lo};
    const std::vector<double>& x = m_data.f;
    const auto first = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), lo) - x.begin());
    const auto last = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), hi) - x.begin());
    if (first < last) {
        const RangeTable::Extremes inner = m_range.over(m_data.db, first, last);
        if (m_data.db[inner.min] < r.min)
            r = {m_data.db[inner.min], r.max, x[inner.min], r.atMax};
        if (m_data.db[inner.max] > r.max)
            r = {r.min, m_data.db[inner.max], r.atMin, x[inner.max]};
    }
    return r;
}

void Filter::atEach(std::span<const double> f, std::span<double> out) const
{
    if (!measured() || f.size() < 4) {
        Curve::atEach(f, out);
        return;
    }
    // One walk along the data instead of a search for every frequency.
    const std::vector<double>& x = m_data.f;
    const std::vector<double>& y = m_data.db;
    const bool rising = f.front() <= f.back();
    const std::size_t n = f.size();
    std::size_t j =
        static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), rising ? f[0] : f[n - 1]) - x.begin());
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = rising ? k : n - 1 - k;
        const double v = f[i];
        while (j < x.size() && x[j] <= v)
            ++j;
        if (j == 0)
            out[i] = y.front();
        else if (j == x.size())
            out[i] = y.back();
        else
            out[i] = y[j - 1] + (v - x[j - 1]) / (x[j] - x[j - 1]) * (y[j] - y[j - 1]);
    }
}

bool Filter::flatOn(double lo, double hi) const
{
    return measured() && (hi <= m_data.f.front() || lo >= m_data.f.back());
}

std::optional<std::pair<double, double>> Filter::dataRange() const
{
    if (!measured())
        return std::nullopt;
    return std::pair{m_data.f.front(), m_data.f.back()};
}

bool isAnalyticFilterText(std::string_view description)
{
    const std::size_t colon = description.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string type = lower(description.substr(0, colon));
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return t.first == type; });
}

tl::expected<AnalyticFilter, std::string> parseAnalyticFilter(std::string_view description)
{
    auto refuse = [](std::string text) { return tl::unexpected(std::move(text)); };
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = description.find(':', start);
        parts.push_back(description.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    AnalyticFilter a;
    const std::string type = lower(parts[0]);
    const auto t =
        std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& e) { return e.first == type; });
    if (t == std::end(kTypes))
        return refuse("the filter type " + quotedExcerpt(parts[0]) +
                      " is not lowpass, highpass, bandpass or bandstop");
    a.type = t->second;
    if (parts.size() < 2)
        return refuse("the filter needs a response after its type: butterworth, chebyshev or ideal");
    const std::string response = lower(parts[1]);
    const auto r = std::find_if(std::begin(kResponses), std::end(kResponses),
                                [&](const auto& e) { return e.first == response; });
    if (r == std::end(kResponses))
        return refuse("the response " + quotedExcerpt(parts[1]) + " is not butterworth, chebyshev or ideal");
    a.response = r->second;

    const bool band = a.type == AnalyticFilter::Type::Bandpass || a.type == AnalyticFilter::Type::Bandstop;
    std::optional<double> order, fc, f1, f2, ripple, floor;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        const std::string key = lower(parts[i].substr(0, eq));
        if (eq == std::string_view::npos)
            return refuse(quotedExcerpt(parts[i]) + " is not key=value");
        if (key == "centre") {
            if (lower(parts[i].substr(eq + 1)) != "if" || a.followsIf)
                return refuse("centre takes if, once: centre=if");
            a.followsIf = true;
            continue;
        }
        std::optional<double>* slot = key == "order"    ? &order
                                      : key == "fc"     ? &fc
                                      : key == "f1"     ? &f1
                                      : key == "f2"     ? &f2
                                      : key == "ripple" ? &ripple
                                      : key == "floor"  ? &floor
                                                        : nullptr;
        if (!slot)
            return refuse("unknown key " + quotedExcerpt(key) +
                          " (order, fc, f1, f2, ripple, floor or centre)");
        if (slot->has_value())
            return refuse(key + " is given twice");
        const std::string_view value = parts[i].substr(eq + 1);
        *slot = parseWholeNumber(value);
        if (!*slot)
            return refuse(key + " needs a finite number, not " + quotedExcerpt(value));
    }
    const bool ideal = a.response == AnalyticFilter::Response::Ideal;
    if (ideal && order)
        return refuse("an ideal filter has no order");
    if (!ideal) {
        if (!order)
            return refuse("a " + response + " filter needs order=N");
        if (*order < 1 || *order > kHighestOrder || *order != std::floor(*order))
            return refuse("order must be a whole number from 1 to " + std::to_string(kHighestOrder));
        a.order = static_cast<int>(*order);
    }
    if (band) {
        if (fc)
            return refuse("a " + type + " filter takes f1 and f2, not fc");
        if (!f1 || !f2)
            return refuse("a " + type + " filter needs f1 and f2");
        if (!(*f2 > *f1) || (!a.followsIf && !(*f1 > 0)))
            return refuse(a.followsIf ? "the band edges need f1 < f2" : "the band edges need 0 < f1 < f2");
        a.f1 = *f1;
        a.f2 = *f2;
    } else {
        if (f1 || f2)
            return refuse("a " + type + " filter takes fc, not f1 or f2");
        if (!fc)
            return refuse("a " + type + " filter needs fc");
        if (!a.followsIf && !(*fc > 0))
            return refuse("fc must be above 0");
        a.fc = *fc;
    }
    if (a.response == AnalyticFilter::Response::Chebyshev) {
        if (!ripple)
            return refuse("a chebyshev filter needs ripple=DB");
        if (!(*ripple > 0 && *ripple <= kHighestRipple))
            return refuse("ripple must be above 0 dB and at most " + number(kHighestRipple) + " dB");
        a.ripple = *ripple;
    } else if (ripple) {
        return refuse("only a chebyshev filter has a ripple");
    }
    if (ideal && !floor)
        return refuse("an ideal filter needs floor=DB, its stopband attenuation");
    if (floor && !(*floor > 0 && *floor <= kHighestFloor))
        return refuse("floor must be above 0 dB and at most " + number(kHighestFloor) + " dB");
    a.floor = floor;
    return a;
}

std::string analyticFilterText(const AnalyticFilter& a)
{
    std::string description(kTypes[static_cast<int>(a.type)].first);
    description += ':';
    description += kResponses[static_cast<int>(a.response)].first;
    if (a.response != AnalyticFilter::Response::Ideal)
        description += ":order=" + std::to_string(a.order);
    if (a.type == AnalyticFilter::Type::Bandpass || a.type == AnalyticFilter::Type::Bandstop)
        description += ":f1=" + number(a.f1) + ":f2=" + number(a.f2);
    else
        description += ":fc=" + number(a.fc);
    if (a.response == AnalyticFilter::Response::Chebyshev)
        description += ":ripple=" + number(a.ripple);
    if (a.floor)
        description += ":floor=" + number(*a.floor);
    if (a.followsIf)
        description += ":centre=if";
    return description;
}

tl::expected<std::shared_ptr<const Filter>, std::string> filterAtCentre(const Filter& filter, double centre)
{
    AnalyticFilter a = filter.analytic();
    if (filter.measured() || !a.followsIf)
        return tl::unexpected(std::string("the filter does not follow the IF"));
    a.followsIf = false;
    a.fc += centre;
    a.f1 += centre;
    a.f2 += centre;
    const bool band = a.type == AnalyticFilter::Type::Bandpass || a.type == AnalyticFilter::Type::Bandstop;
    if (band ? !(a.f1 > 0 && a.f2 > a.f1) : !(a.fc > 0))
        return tl::unexpected("its centre=if filter reaches 0 with the wanted output's centre at " +
                              number(centre));
    return std::make_shared<const Filter>(a);
}

std::optional<Refusal> followsIfRefusal(const std::shared_ptr<const Filter>& filter, const char* where)
{
    if (!filter || filter->measured() || !filter->analytic().followsIf)
        return std::nullopt;
    return Refusal{Refusal::Kind::BadValue, -1,
                   std::string(where) +
                       ": centre=if follows a chain stage's wanted output, which it has none of"};
}

tl::expected<std::shared_ptr<const Filter>, Refusal> loadFilter(std::string_view description, Unit unit,
                                                                Quoting quoting)
{
    auto refuseValue = [](std::string text) {
        return tl::unexpected(Refusal{Refusal::Kind::BadValue, -1, std::move(text)});
    };
    if (isAnalyticFilterText(description)) {
        auto analytic = parseAnalyticFilter(description);
        if (!analytic)
            return refuseValue("filter " + quotedExcerpt(description) + ": " + analytic.error());
        return std::make_shared<const Filter>(*analytic);
    }
    std::string path(description.substr(0, 5) == "file:" ? description.substr(5) : description);
    if (path.empty())
        return refuseValue("the filter names no file");
    auto text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto data = readTouchstone(*text, unit);
    if (!data)
        return tl::unexpected(fileRefusal(
            path,
            visibleExcerpt(path, 200) + ": " +
                (quoting == Quoting::Contents ? data.error().text() : data.error().withheldText()),
            data.error().line));
    return std::make_shared<const Filter>(std::move(*data), std::move(path));
}

} // namespace kalvo::plan
