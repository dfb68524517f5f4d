// The x values one harmonic's sweep visits (start, start + 0.1, ... with the sum rounded after every step),
// held as a few arithmetic runs so any step can be read, or searched for, without walking to it.
#pragma once

#include <cstdint>
#include <vector>

namespace kalvo {

class SweepSequence {
public:
    enum class Status { Ok, DoesNotAdvance };

    // The steps x_0 = start, x_{k+1} = x_k + 0.1 (rounded) while x_k <= end.
    static Status build(double start, double end, SweepSequence& out);

    std::int64_t size() const { return m_size; }
    double at(std::int64_t k) const;

    // Calls f(firstIndex, x0, step, count) for the runs covering steps [first, last]; within one
    // run x_{firstIndex + j} = x0 + j * step exactly.
    template <class F> void forEachRun(std::int64_t first, std::int64_t last, F&& f) const;

private:
    // x_{k0 + j} = x0 + j * step for 0 <= j < count; the product and the sum are exact.
    struct Run {
        std::int64_t k0;
        double x0;
        double step;
        std::int64_t count;
    };
    std::size_t runIndexOf(std::int64_t k) const;

    std::vector<Run> m_runs;
    std::int64_t m_size = 0;
};

template <class F> void SweepSequence::forEachRun(std::int64_t first, std::int64_t last, F&& f) const
{
    for (std::size_t i = runIndexOf(first); i < m_runs.size() && m_runs[i].k0 <= last; ++i) {
        const Run& r = m_runs[i];
        const std::int64_t from = std::max(first, r.k0);
        const std::int64_t to = std::min(last, r.k0 + r.count - 1);
        const double x0 = r.x0 + static_cast<double>(from - r.k0) * r.step;
        f(from, x0, r.step, to - from + 1);
    }
}

} // namespace kalvo
