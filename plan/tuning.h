// A tuned receiver across its tuning range: at each tuned channel the interferers that a product converts
// into the IF channel, the birdies where the receiver hears its own signal's products, and the stretches
// of the range free of both, every edge solved where two straight lines in the tuned frequency meet.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/fixed_lo_plan.h"
#include "plan/if_search.h"
#include "plan/refusal.h"
#include "plan/responses.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo::plan {

// What stands before the mixer: an ideal band (by default the tuning range), an ideal window of width W that
// moves with the channel, or a filter (a response then counts where its level plus A(f) - A(f_t) is below
// the floor).
struct Preselector {
    enum class Kind { Fixed, Tracking, Filter };
    Kind kind = Kind::Fixed;
    std::optional<double> f1; // Fixed: the tuning range when unset
    std::optional<double> f2;
    double width = 0; // Tracking
    // Fixed or Tracking: how much weaker a response is outside the ideal band, dB; none: nothing passes.
    std::optional<double> rejection;
    std::shared_ptr<const Filter> filter;
};

// "fixed:F1:F2[:R]", "tracking:W[:R]" (R: the rejection outside, dB), or any filter description or
// Touchstone file, its frequencies in `unit`.
tl::expected<Preselector, Refusal> parsePreselector(std::string_view description, Unit unit,
                                                    Quoting quoting = Quoting::Contents);

struct TuneRequest {
    double r0 = 0; // the tuning range
    double r1 = 0;
    double ifCentre = 0;
    double bandwidth = 0;
    double guard = 0; // widens the channel for responses, not for birdies
    Side side = Side::Low;
    int mx = 0;
    int nx = 0;
    LevelRequest levels;
    Preselector preselector;
};

struct TunedResponse {
    Product product;
    ResponseName name = ResponseName::Spur;
    double ftMin = 0; // the tuned stretch where it counts
    double ftMax = 0;
    // The interferer band at both ends of the stretch (its part above 0); none for a tone made inside the
    // mixer (M = 0).
    std::optional<double> lowAtMin, highAtMin, lowAtMax, highAtMax;
    ProductLevel level; // with a filter preselector, the worst over the stretch
};

struct Birdie {
    Product product;
    double ftMin = 0;
    double ftMax = 0;
    std::optional<double> ftExact; // where the product lands on the IF centre
    ProductLevel level;
};

struct TunePlan {
    TuneRequest request;
    LevelSettings levels;
    Product wanted; // (1, -1) low side, (-1, 1) high side
    std::vector<TunedResponse> responses;
    std::vector<Birdie> birdies;
    std::vector<CleanRange> ranges; // the spur-free tuning ranges
};

using TuneOutcome = tl::expected<std::shared_ptr<const TunePlan>, Refusal>;

TuneOutcome planTune(TuneRequest request);

// The interferer band of product p at tuned frequency ft (low, high; the low edge may be below 0).
std::pair<double, double> interfererBand(const TuneRequest& request, const Product& p, double ft);

} // namespace kalvo::plan
