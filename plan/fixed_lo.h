// What a fixed-LO plan finds besides its segments: a co-channel crossing of a product with the wanted output.
#pragma once

#include "plan/segments.h"

#include <optional>
#include <vector>

namespace kalvo::plan {

struct Crossing {
    Product product;
    // Closed input interval where the product lies within B/2 of the wanted output (and the wanted
    // output is in the band).
    double finMin = 0;
    double finMax = 0;
    std::optional<double> finExact; // where the two outputs coincide, if they do (not when parallel)
    ProductLevel level;
};

} // namespace kalvo::plan
