// A transmitter tuned across its output range: the IF up-converted by an LO that follows the tuned output,
// every other product of the mixer an emission whose output frequency is straight in the tuned frequency.
// Each emission's level after the output filter, in dBc and in dBm, is held against a limit (dBc, dBm or a
// mask along the output frequency) and its worst margin over the tuning found, with the tuned ranges
// where every emission complies.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/if_search.h"
#include "plan/level_table.h"
#include "plan/mask.h"
#include "plan/refusal.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::plan {

struct EmissionLimit {
    enum class Kind { Dbc, Dbm, Mask };
    Kind kind = Kind::Dbc;
    double value = 0;         // Dbc: how far below the carrier an emission must be; Dbm: the most it may be
    bool plusTenLogP = false; // Dbc: value + 10·log10(P / 1 W), the usual form of a relative limit
    std::shared_ptr<const EmissionMask> mask;
    friend bool operator==(const EmissionLimit&, const EmissionLimit&) = default;
};

// A relative limit as written: "43", "43+10log(P)" or "43 + 10log10(P)"; none for anything else.
std::optional<EmissionLimit> parseRelativeLimit(std::string_view text);
// The same limit written back ("43+10log(P)").
std::string relativeLimitText(const EmissionLimit& limit);

struct EmissionRequest {
    double t0 = 0; // the tuned output range; t0 = t1 for one channel
    double t1 = 0;
    double ifCentre = 0;
    Side side = Side::Low; // low: LO = f_t - IF; high: LO = f_t + IF
    int mx = 0;            // the highest IF harmonic
    int nx = 0;            // the highest LO harmonic
    // The drive is the IF's level before the IF filter; the filter's loss at the IF lowers what the table
    // is scaled to.
    LevelRequest levels;
    double powerDbm = 0; // the wanted output
    std::shared_ptr<const Filter> outFilter;
    std::shared_ptr<const Filter> inFilter;
    EmissionLimit limit;
    // A modulated emission (any product of the IF) spread over `bandwidth` is read in the limit's reference
    // bandwidth: 10·log10(rbw / bandwidth) lower where the bandwidth is wider. Tones are not corrected.
    std::optional<double> rbw;
    std::optional<double> bandwidth;
};

enum class EmissionName { Image, Lo, LoHarmonic, Feedthrough, IfHarmonic, Spur };
// "image", "lo", "lo-harmonic", "feedthrough", "if-harmonic", "spur"
std::string_view emissionNameText(EmissionName name);

struct Emission {
    Product product; // output m·IF + n·LO
    EmissionName name = EmissionName::Spur;
    double ftMin = 0; // the tuned stretch where the product lies above 0
    double ftMax = 0;
    double foutMin = 0; // where it lies over that stretch
    double foutMax = 0;
    ProductLevel level;  // the table's, scaled to the drive
    bool spread = false; // corrected to the reference bandwidth
    // At the tuned frequency of the least margin (for an unknown level, the stretch's start):
    double ftAtWorst = 0;
    double foutAtWorst = 0;
    std::optional<double> levelDbc; // below the carrier, after the filter and the correction; none: unknown
    std::optional<double> levelDbm;
    double limitDbm = 0;
    std::optional<double> margin; // dB, the limit less the level: negative where it is violated
};

struct EmissionPlan {
    EmissionRequest request;
    LevelSettings levels;
    Product wanted;      // (1, 1) low side, (-1, 1) high side
    double limitDbc = 0; // a relative limit in dB below the carrier, P's term added; 0 for the others
    std::vector<Emission> emissions; // the least margin first, an unknown level before every known one
    std::vector<CleanRange> ranges;  // the tuned ranges where every counted emission complies
};

using EmissionOutcome = tl::expected<std::shared_ptr<const EmissionPlan>, Refusal>;

EmissionOutcome planEmissions(EmissionRequest request);

// The output of product `p` when the transmitter is tuned to ft, and the limit in dBm at output frequency f.
double emissionOutputAt(const EmissionPlan& plan, const Product& p, double ft);
double limitDbmAt(const EmissionPlan& plan, double f);

} // namespace kalvo::plan
