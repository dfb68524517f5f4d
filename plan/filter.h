// Filters before and after the mixer: an attenuation A(f) in dB (positive = more rejection), from an analytic
// prototype written as text or from a measured two-port (Touchstone) file, with what a worst-case
// search needs to be exact: where its pieces begin and end.
#pragma once

#include "engine/frequency_unit.h"

#include "plan/refusal.h"
#include "plan/text_file.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::plan {

// The program's one frequency unit, by the name plan/ has always used.
using Unit = FrequencyUnit;
using kalvo::hertzPer;
using kalvo::parseUnit;
using kalvo::powerOfTen;
using kalvo::unitName;

// A function of frequency that a worst case is taken over: a filter's attenuation or a mask's limit.
class Curve {
public:
    enum class Shape {
        Linear, // straight between its breakpoints: exact at the breakpoints and the ends
        Steps,  // constant between its breakpoints
        Smooth  // curved: searched to a tolerance between its breakpoints
    };
    virtual ~Curve() = default;
    virtual double at(double f) const = 0;
    virtual Shape shape() const = 0;
    // Appends the frequencies strictly between lo and hi where a piece ends, or where a smooth curve turns.
    virtual void breakpoints(double lo, double hi, std::vector<double>& out) const = 0;
    // False where the value is an end value held beyond measured data.
    virtual bool inside(double f) const = 0;
    // The smallest and largest value over [lo, hi], where the curve can say exactly and at once; then a
    // worst case along a stretch on which every other curve is flat needs no walk over its points.
    struct Range {
        double min = 0;
        double max = 0;
        double atMin = 0; // where each is reached
        double atMax = 0;
    };
    virtual std::optional<Range> rangeOn(double lo, double hi) const
    {
        (void)lo;
        (void)hi;
        return std::nullopt;
    }
    // The values at frequencies that only rise or only fall, as `at` gives them, into `out`.
    virtual void atEach(std::span<const double> f, std::span<double> out) const
    {
        for (std::size_t i = 0; i < f.size(); ++i)
            out[i] = at(f[i]);
    }
    // True where the value is the same all over [lo, hi].
    virtual bool flatOn(double lo, double hi) const
    {
        (void)lo;
        (void)hi;
        return false;
    }
};

// The smallest and largest of stretches of a list, each in one step: a sparse table of both.
class RangeTable {
public:
    RangeTable() = default;
    explicit RangeTable(const std::vector<double>& values);
    struct Extremes {
        std::size_t min = 0; // the index of the least value
        std::size_t max = 0;
    };
    // Over the values at [first, last), last > first, of the list the table was made from.
    Extremes over(const std::vector<double>& values, std::size_t first, std::size_t last) const;

private:
    std::vector<std::vector<std::uint32_t>> m_min; // m_min[k][i]: where the least of i .. i + 2^k - 1 is
    std::vector<std::vector<std::uint32_t>> m_max;
};

struct AnalyticFilter {
    enum class Type { Lowpass, Highpass, Bandpass, Bandstop };
    enum class Response { Butterworth, Chebyshev, Ideal };
    Type type = Type::Lowpass;
    Response response = Response::Butterworth;
    int order = 0;
    double fc = 0; // low- and high-pass edge
    double f1 = 0; // band edges
    double f2 = 0;
    double ripple = 0;           // dB, Chebyshev
    std::optional<double> floor; // the largest attenuation reached; required for ideal
    // "centre=if": fc, f1 and f2 are offsets from the wanted output's centre of the chain stage it follows,
    // so that it moves with the plan's LOs; placed there (filterAtCentre) before it is read.
    bool followsIf = false;
    friend bool operator==(const AnalyticFilter&, const AnalyticFilter&) = default;
};

// Attenuation points of a measured filter, frequencies in the user's unit, strictly increasing.
struct FilterData {
    std::vector<double> f;
    std::vector<double> db;
};

class Filter final : public Curve {
public:
    explicit Filter(AnalyticFilter analytic);
    Filter(FilterData data, std::string path);

    double at(double f) const override;
    Shape shape() const override;
    void breakpoints(double lo, double hi, std::vector<double>& out) const override;
    bool inside(double f) const override;
    std::optional<Range> rangeOn(double lo, double hi) const override;
    void atEach(std::span<const double> f, std::span<double> out) const override;
    bool flatOn(double lo, double hi) const override;

    bool measured() const { return !m_data.f.empty(); }
    const AnalyticFilter& analytic() const { return m_analytic; }
    const FilterData& data() const { return m_data; }
    const std::string& path() const { return m_path; }
    // The measured data's range; for an analytic filter, none.
    std::optional<std::pair<double, double>> dataRange() const;

private:
    AnalyticFilter m_analytic;
    FilterData m_data;
    std::string m_path;
    double m_epsilon2 = 0; // Chebyshev ε²
    double m_log10Epsilon2 = 0;
    RangeTable m_range; // over the measured points
};

// "lowpass | highpass | bandpass | bandstop : butterworth | chebyshev | ideal [:key=value ...]", keys
// order, fc, f1, f2, ripple and floor. The message names the part that is wrong.
tl::expected<AnalyticFilter, std::string> parseAnalyticFilter(std::string_view description);
// The description of an analytic filter, reading back to the same value.
std::string analyticFilterText(const AnalyticFilter& filter);

// A filter that follows the IF placed at `centre`: its edges made absolute. The message says why it cannot
// be (an edge at or below 0 there).
tl::expected<std::shared_ptr<const Filter>, std::string> filterAtCentre(const Filter& filter, double centre);
// A filter that follows the IF where none can (a preselector, a single mixer's filter), refused in words.
std::optional<Refusal> followsIfRefusal(const std::shared_ptr<const Filter>& filter, const char* where);

// Whether a description is an analytic one (it starts with a filter type and a colon) rather than a file.
bool isAnalyticFilterText(std::string_view description);

// An analytic filter's text or a Touchstone file (a path, or "file:" and a path), its frequencies taken in
// `unit`.
// `quoting`: whether a message about the file may quote what it holds (see text_file.h).
tl::expected<std::shared_ptr<const Filter>, Refusal> loadFilter(std::string_view description, Unit unit,
                                                                Quoting quoting = Quoting::Contents);

} // namespace kalvo::plan
