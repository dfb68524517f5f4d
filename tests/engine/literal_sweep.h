// The sweep written as the plain nested loops, kept as the reference the engine is checked against.
#pragma once

#include "engine/spur_sweep.h"

#include <vector>

namespace kalvo::test {

struct LiteralLine {
    int m;
    int n;
    std::vector<double> fin;
    std::vector<double> fout;
};

// Gives up (returns false) after maxSteps loop steps, so a test can skip inputs that would take too long.
bool literalSweep(const SpurInputs& in, std::vector<LiteralLine>& lines, long long maxSteps = 50'000'000);

} // namespace kalvo::test
