#include "engine/spur_sweep.h"

#include "engine/sweep_sequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

namespace kalvo {
namespace {

// One signed combination and the steps of its harmonic's sweep that land in band.
struct LineRange {
    int m;         // signed input harmonic
    int n;         // signed LO harmonic
    double loTerm; // (sN * N) * F_LO, rounded on its own
    std::int64_t first;
    std::int64_t last;
};

// A refused run: its kind, with the details the caller fills in.
SweepOutcome refused(SweepError kind, auto&& details)
{
    SweepOutcome outcome;
    outcome.refusal.kind = kind;
    details(outcome.refusal);
    return outcome;
}

SweepOutcome nonFinite(NonFiniteValue which)
{
    return refused(SweepError::NonFiniteInput, [which](SweepRefusal& r) { r.nonFinite = which; });
}

// First k in [lo, hi) where pred holds, given pred is false then true along k; hi if never. Written out:
// std::ranges::partition_point over views::iota of 64-bit steps does its arithmetic in 128 bits here,
// and the sweep over every harmonic measured a fifth slower with it.
template <class Pred> std::int64_t firstTrue(std::int64_t lo, std::int64_t hi, Pred pred)
{
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Where the compiler can build a function twice and pick at load time (GCC and Clang on x86-64 ELF).
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute) && !defined(KALVO_FORCE_PORTABLE)
#if __has_attribute(target_clones)
#define KALVO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef KALVO_AVX2_CLONES
#define KALVO_AVX2_CLONES
#endif

// The points of one arithmetic run: the hot loop of a large result, kept free of branches and
// dependencies so it vectorises (with AVX2 where the processor has it).
KALVO_AVX2_CLONES void writeRun(double* __restrict fin, double* __restrict fout, double x0, double step,
                                std::int64_t count, double divisor, double loTerm, bool rising)
{
    constexpr std::int64_t kChunk = 1 << 30; // keeps the index an int, which converts to double in packs
    for (std::int64_t done = 0; done < count; done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, count - done));
        const double base = x0 + static_cast<double>(done) * step;
        double* __restrict in = fin + done;
        double* __restrict out = fout + done;
        if (rising) {
            for (int i = 0; i < n; ++i) {
                const double x = base + static_cast<double>(i) * step;
                in[i] = x / divisor;
                out[i] = loTerm + x;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const double x = base + static_cast<double>(i) * step;
                in[i] = x / divisor;
                out[i] = loTerm - x;
            }
        }
    }
}

SweepOutcome sweep(const SpurInputs& in, std::int64_t maxPoints, PointAllocator allocate, std::int64_t& total)
{
    const HarmonicLimitCheck limits = checkHarmonicLimits(in);
    if (limits.rejected())
        return refused(SweepError::HarmonicLimit, [limits](SweepRefusal& r) { r.harmonics = limits; });

    for (double v : {in.fo, in.fsmin, in.fsmax, in.mxdata, in.nxdata})
        if (!std::isfinite(v))
            return nonFinite(NonFiniteValue::Input);

    const OutputBand band = computeOutputBand(in);
    if (!std::isfinite(band.bandLow) || !std::isfinite(band.bandHigh))
        return nonFinite(NonFiniteValue::OutputBand);

    // Pass 1: for every combination find its in-band steps by search; nothing is allocated per point.
    std::vector<LineRange> ranges;
    std::array<SweepSequence, 10> sequences;
    // Without an LO harmonic there is no combination, and nothing is swept.
    const int highestM = in.nxdata >= 1 && in.mxdata >= 1 ? static_cast<int>(std::floor(in.mxdata)) : 0;
    for (int m = 1; m <= highestM; ++m) {
        const double start = m * in.fsmin;
        const double end = m * in.fsmax;
        if (!std::isfinite(start) || !std::isfinite(end))
            return nonFinite(NonFiniteValue::InputBand);
        SweepSequence& seq = sequences[static_cast<std::size_t>(m)];
        if (SweepSequence::build(start, end, seq) == SweepSequence::Status::DoesNotAdvance)
            return refused(SweepError::DoesNotAdvance, [&](SweepRefusal& r) {
                r.harmonic = m;
                r.valueReached = std::fmax(std::fabs(start), std::fabs(end));
            });
        const std::int64_t steps = seq.size();
        for (int sM : {1, -1}) {
            for (int n = 1; n <= in.nxdata; ++n) {
                for (int sN : {1, -1}) {
                    const double loTerm = static_cast<double>(sN * n) * in.fo;
                    if (!std::isfinite(loTerm))
                        return nonFinite(NonFiniteValue::LoHarmonics);
                    auto fout = [&](std::int64_t k) {
                        const double x = seq.at(k);
                        return loTerm + (sM > 0 ? x : -x);
                    };
                    auto aboveLow = [&](double f) { return f > 0 && f >= band.bandLow; };
                    std::int64_t first = 0;
                    std::int64_t last = 0;
                    // Fout is monotone in the step, so the in-band steps are one contiguous run.
                    if (sM > 0) {
                        first = firstTrue(0, steps, [&](std::int64_t k) { return aboveLow(fout(k)); });
                        last =
                            firstTrue(first, steps, [&](std::int64_t k) { return fout(k) > band.bandHigh; }) -
                            1;
                    } else {
                        first = firstTrue(0, steps, [&](std::int64_t k) { return fout(k) <= band.bandHigh; });
                        last =
                            firstTrue(first, steps, [&](std::int64_t k) { return !aboveLow(fout(k)); }) - 1;
                    }
                    if (first > last)
                        continue;
                    total += last - first + 1;
                    if (total > maxPoints)
                        return refused(SweepError::TooManyPoints,
                                       [maxPoints](SweepRefusal& r) { r.points = maxPoints; });
                    ranges.push_back({sM * m, sN * n, loTerm, first, last});
                }
            }
        }
    }

    // Pass 2: allocate the result at its final size and write every point once.
    ResultSetBuilder builder;
    for (const LineRange& r : ranges)
        builder.addLine(r.m, r.n, r.last - r.first + 1);
    builder.allocate(allocate);
    double* fin = builder.fin();
    double* fout = builder.fout();
    for (const LineRange& r : ranges) {
        const int m = r.m < 0 ? -r.m : r.m;
        const auto divisor = static_cast<double>(m);
        const double loTerm = r.loTerm;
        const bool rising = r.m > 0;
        sequences[static_cast<std::size_t>(m)].forEachRun(
            r.first, r.last, [&](std::int64_t, double x0, double step, std::int64_t count) {
                writeRun(fin, fout, x0, step, count, divisor, loTerm, rising);
                fin += count;
                fout += count;
            });
    }
    return {{}, builder.finish()};
}

} // namespace

OutputBand computeOutputBand(const SpurInputs& in)
{
    const bool up = in.conversion != ConversionMode::Down;
    // An LO exactly at the top of the input band converts DOWN as LO - Fin: Fin - LO would put the whole
    // band at or below zero, where nothing is ever recorded. UP gives the same band either way.
    if (in.fsmax > in.fo)
        return up ? OutputBand{in.fsmin + in.fo, in.fsmax + in.fo}
                  : OutputBand{in.fsmin - in.fo, in.fsmax - in.fo};
    return up ? OutputBand{in.fo + in.fsmin, in.fo + in.fsmax}
              : OutputBand{in.fo - in.fsmax, in.fo - in.fsmin};
}

HarmonicLimitCheck checkHarmonicLimits(const SpurInputs& inputs)
{
    return {inputs.mxdata > kMaxHarmonic, inputs.nxdata > kMaxHarmonic};
}

SweepOutcome runSweep(const SpurInputs& in, std::int64_t maxPoints, PointAllocator allocate)
{
    std::int64_t total = 0;
    try {
        return sweep(in, maxPoints, allocate, total);
    } catch (const std::bad_alloc&) {
        return refused(SweepError::OutOfMemory, [total](SweepRefusal& r) { r.points = total; });
    }
}

} // namespace kalvo
