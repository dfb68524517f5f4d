/*
 * Steps the m-fold input range for each signed pair of m and n and collects the points whose
 * output falls inside the band.
 */
#include "literal_sweep.h"

namespace kalvo::test {

bool literalSweep(const SpurInputs& in, std::vector<LiteralLine>& lines, long long maxSteps)
{
    lines.clear();
    const OutputBand band = computeOutputBand(in);
    long long steps = 0;
    for (int m = 1; m <= in.mxdata; ++m) {
        for (int sM : {1, -1}) {
            for (int n = 1; n <= in.nxdata; ++n) {
                for (int sN : {1, -1}) {
                    // A line is added at the first hit, so pairs without hits leave no entry.
                    bool newLine = true;
                    const double start = m * in.fsmin;
                    const double end = m * in.fsmax;
                    // Keep the repeated addition: start + i * 0.1 rounds differently and can
                    // change the number of points.
                    for (double x = start; x <= end; x = x + 0.1) {
                        // The budget spans all pairs and also ends a loop where 0.1 is too small
                        // to change x. Lines found so far stay in the vector.
                        if (++steps > maxSteps)
                            return false;
                        const double fin = x / m;
                        const double product = static_cast<double>(sN * n) * in.fo;
                        const double fout = product + sM * x;
                        if (fout > 0 && fout >= band.bandLow && fout <= band.bandHigh) {
                            if (newLine)
                                lines.push_back({sM * m, sN * n, {}, {}});
                            newLine = false;
                            lines.back().fin.push_back(fin);
                            lines.back().fout.push_back(fout);
                        }
                    }
                }
            }
        }
    }
    return true;
}

} // namespace kalvo::test
