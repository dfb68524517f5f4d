#include "engine/sweep_sequence.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace kalvo {
namespace {

constexpr double kStep = 0.1;
constexpr std::int64_t kTwo52 = std::int64_t{1} << 52;
constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;

// How many steps from x the rounded addition of 0.1 adds one constant amount, and that amount.
// Within one binade [2^e, 2^(e+1)) every double is a multiple of its ulp u, so x + 0.1 rounds to
// x + round(0.1 / u) * u as long as the exact sum stays in the binade. For |x| >= 0.5 the quotient
// 0.1 / u is never exactly half way, so the rounding does not depend on x.
struct ConstantRun {
    double step = 0;
    std::int64_t steps = 0; // x_j = x + j * step is exact for j = 0 .. steps
};

ConstantRun constantRunFrom(double x)
{
    if (!(std::fabs(x) >= 0.5))
        return {};
    const int e = std::ilogb(x);
    const double ulp = std::ldexp(1.0, e - 52);
    const double step = std::nearbyint(kStep / ulp) * ulp;
    const auto units = static_cast<std::int64_t>(step / ulp);
    if (units == 0)
        return {};
    const auto xUnits = static_cast<std::int64_t>(std::fabs(x) / ulp);
    std::int64_t steps = 0;
    if (x > 0) {
        // Stay two ulps below 2^(e+1): the exact sum then cannot reach the next binade.
        steps = (kTwo53 - 2 - xUnits) / units;
    } else if (xUnits >= kTwo52 + 1) {
        // Moving towards zero: the magnitude must stay at least 2^e after every step.
        steps = (xUnits - kTwo52 - 1) / units;
    }
    return {step, std::max<std::int64_t>(steps, 0)};
}

} // namespace

SweepSequence::Status SweepSequence::build(double start, double end, SweepSequence& out)
{
    out.m_runs.clear();
    out.m_size = 0;
    double x = start;
    std::int64_t k = 0;
    while (x <= end) {
        const ConstantRun run = constantRunFrom(x);
        if (run.steps > 0) {
            const double last = x + static_cast<double>(run.steps) * run.step;
            if (!(last <= end)) {
                // The run passes the end: count exactly the steps at or below it.
                auto j = static_cast<std::int64_t>(std::floor((end - x) / run.step));
                j = std::clamp<std::int64_t>(j, 0, run.steps);
                while (j > 0 && !(x + static_cast<double>(j) * run.step <= end))
                    --j;
                while (j < run.steps && x + static_cast<double>(j + 1) * run.step <= end)
                    ++j;
                out.m_runs.push_back({k, x, run.step, j + 1});
                k += j + 1;
                break;
            }
            out.m_runs.push_back({k, x, run.step, run.steps + 1});
            k += run.steps + 1;
            x = last + kStep;
            continue;
        }
        // Near zero, or at a binade edge: take one plain step.
        out.m_runs.push_back({k, x, 0.0, 1});
        ++k;
        const double next = x + kStep;
        if (next == x)
            return Status::DoesNotAdvance;
        x = next;
    }
    out.m_size = k;
    return Status::Ok;
}

std::size_t SweepSequence::runIndexOf(std::int64_t k) const
{
    auto it = std::partition_point(m_runs.begin(), m_runs.end(), [k](const Run& r) { return r.k0 <= k; });
    return it == m_runs.begin() ? 0 : static_cast<std::size_t>(it - m_runs.begin() - 1);
}

double SweepSequence::at(std::int64_t k) const
{
    const Run& r = m_runs[runIndexOf(k)];
    return r.x0 + static_cast<double>(k - r.k0) * r.step;
}

} // namespace kalvo
