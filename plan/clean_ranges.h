// What is left clean: stretches of a line (channel centres, inputs, IFs) that no closed blocked interval
// reaches, each with what bounds it on either side.
#pragma once

#include <vector>

namespace kalvo::plan {

// A closed stretch [from, to] of a line.
struct Stretch {
    double from = 0;
    double to = 0;
};

struct Bound {
    enum class Kind {
        Edge,     // the end of the range searched (band edge, input edge, IF limit)
        Product,  // a mixing product: m, n signed harmonics
        LoAtZero, // the LO would have to reach zero (IF search)
        Image,    // the mirror of the wanted channel about the LO (IF search): m = 1, n = -1 as a product
        NoWanted, // the wanted output leaves the output band (clean inputs)
        Birdie,   // a product of the tuned signal itself lands in the channel (tuning): m, n
    };
    Kind kind = Kind::Edge;
    int band = -1; // IF search: which band, from 0
    int m = 0;
    int n = 0;
    friend bool operator==(const Bound&, const Bound&) = default;
};

struct Blocked {
    double from = 0; // closed: touching an end blocks
    double to = 0;
    Bound by;
};

// A maximal open interval that no blocked interval reaches. An end at the edge of the searched range
// belongs to the range (a clean range may then be a single point).
struct CleanRange {
    double from = 0;
    double to = 0;
    Bound below;
    Bound above;
    friend bool operator==(const CleanRange&, const CleanRange&) = default;
};

// The clean ranges of [from, to]; `blocked` is reordered.
std::vector<CleanRange> cleanRanges(double from, double to, std::vector<Blocked>& blocked);

} // namespace kalvo::plan
