// The spurious responses of a fixed-LO receiver: every interferer frequency that some product converts into
// the output band, how far below the wanted it comes out through the preselector, the interferer level
// that reaches the sensitivity, and the margin to a limit mask.
#pragma once

#include "plan/fixed_lo_plan.h"
#include "plan/mask.h"

#include <optional>
#include <vector>

namespace kalvo::plan {

struct ResponseRequest {
    SpurInputs inputs; // LO, the wanted input band, Mx, Nx and conversion
    LevelRequest levels;
    std::optional<double> outMin; // the wanted band unless given
    std::optional<double> outMax;
    std::optional<double> spanMin; // the interferers looked at; every one above 0 unless given
    std::optional<double> spanMax;
    std::shared_ptr<const Filter> preFilter;
    std::shared_ptr<const Filter> outFilter; // treats an interferer like the channel it lands on
    std::optional<double> sensitivity;       // dBm at the receiver input
    std::shared_ptr<const Mask> mask;        // dBc by interferer frequency
};

enum class ResponseName { Wanted, Image, HalfIf, Lo, Feedthrough, Spur };
std::string_view
responseNameText(ResponseName name); // "wanted", "image", "half-if", "lo", "feedthrough", "spur"
ResponseName responseName(const Product& p, const Product& wanted);

struct Response {
    Product product;
    ResponseName name = ResponseName::Spur;
    bool inverted = false; // the output falls as the interferer rises
    // The interferers that land in the band; none for a tone made inside the mixer (M = 0).
    std::optional<double> finMin;
    std::optional<double> finMax;
    double foutMin = 0;
    double foutMax = 0;
    ProductLevel level;                  // dB below the wanted, the worst over the interferers
    std::optional<double> worstFin;      // where that worst is, with a preselector
    std::optional<double> inputReferred; // dBm: the interferer (or for M = 0, the equivalent input) level
    std::optional<double> margin;        // dB: P* - P_s, or for M = 0 how far the tone lies below P_s
    std::optional<double> maskMargin;    // dB: the level less the mask's limit, negative where violated
    bool outsideFilterData = false;
};

struct ResponsePlan {
    ResponseRequest request;
    LevelSettings levels;
    OutputBand band;
    double spanMin = 0;
    double spanMax = 0;
    Product wanted;
    std::vector<Response> responses; // the wanted first, then every counted response in product order
};

using ResponseOutcome = tl::expected<std::shared_ptr<const ResponsePlan>, Refusal>;

ResponseOutcome planResponses(ResponseRequest request);

} // namespace kalvo::plan
