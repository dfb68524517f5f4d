// Which product is a spur measured on the bench: every combination of the plan's frequencies up to an order
// whose output lands within the tolerance of each measurement, the lowest order first. Exact in the plan's
// numbers: each output is summed without rounding before it is held against the measurement.
#pragma once

#include "plan/if_search.h"
#include "plan/level_table.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvo::plan {

struct PlanDocument;

// A spur at `f`, seen with the receiver tuned to (or the transmitter's output at, or the chain's input tone
// at) `at`.
struct SpurMeasurement {
    double f = 0;
    double at = 0;
};

// The most frequencies of a chain combined: three LOs, or fewer with sample rates and clocks beside them.
inline constexpr std::size_t kMostLos = 6;
// The most combinations of their coefficients looked at; past it the order is lowered, not waited for.
inline constexpr double kMostCombinations = 2e7;

struct IdentifyRequest {
    // A tuned mixer: its IF and the side of its LO, which follows the tuning (LO = f_t - IF, f_t + IF or
    // IF - f_t); the combinations are m·IF + n·LO. Or, without an IF, a chain's LOs (fixed) and the input
    // tone at each measurement: m·f + n1·LO1 + n2·LO2 + ...
    std::optional<double> ifCentre;
    Side side = Side::Low;
    std::vector<double> los;
    std::vector<std::string>
        names;     // each of `los`'s, as a candidate's name writes it; none: "LO", "LO1", ...
    int order = 9; // the highest |m| and |n|
    std::shared_ptr<const LevelTable> levels;
    std::optional<double> drive;
    std::vector<SpurMeasurement> spurs;
    double tolerance = 0;
};

struct SpurCandidate {
    int m = 0;
    std::array<int, kMostLos> n{};
    int order = 0;      // |m| + every |n|
    ProductLevel level; // a tuned mixer's, from its table; unknown otherwise
    std::string name;   // "2IF-LO", "f-LO1+2LO2"
};

struct Identification {
    IdentifyRequest request;
    std::vector<SpurCandidate> candidates; // the lowest order first
};

using IdentifyOutcome = tl::expected<std::shared_ptr<const Identification>, Refusal>;

// The most candidates listed; past it the tolerance is too loose to tell them apart, and is refused so.
inline constexpr std::size_t kMostCandidates = 1000;

IdentifyOutcome identifySpurs(IdentifyRequest request);

// A chain's frequencies a spur may be made of, each named: every mixer's LO ("LO1"), converter's sample
// rate ("fs2") and clock (its name); a chain of plain mixers alone keeps the LOs unnamed.
struct NamedFrequencies {
    std::vector<double> f;
    std::vector<std::string> names;
};
NamedFrequencies chainFrequencies(const PlanDocument& chain);

// CSV m,n,order,predicted_db,name (n1,n2,... for a chain of several LOs); JSON the same with the request.
std::string identificationCsv(const Identification& identification);
std::string identificationJson(const Identification& identification);

} // namespace kalvo::plan
