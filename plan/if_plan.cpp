#include "plan/if_plan.h"

namespace kalvo::plan {

IfOutcome planIf(IfSearchInputs request)
{
    auto plan = std::make_shared<IfPlan>();
    plan->request = std::move(request);
    const IfSearchResult all = searchIf(plan->request);
    switch (all.error) {
    case IfSearchError::None:
        break;
    case IfSearchError::NoBand:
        return tl::unexpected(Refusal{Refusal::Kind::NoBand, -1, "add a band to search for"});
    case IfSearchError::BadBand:
        return tl::unexpected(
            Refusal{Refusal::Kind::BadBand, all.badBand,
                    "band " + std::to_string(all.badBand + 1) +
                        ": inverted, with a negative channel, or too large to calculate with"});
    case IfSearchError::BadIfRange:
        return tl::unexpected(Refusal{Refusal::Kind::BadIfRange, -1,
                                      "the IF range is inverted or too large to calculate with"});
    case IfSearchError::BadOrder:
        return tl::unexpected(
            Refusal{Refusal::Kind::BadOrder, -1, "the order must be a whole number from 0 to 9"});
    }
    plan->zones = all.zones;
    for (const IfBand& band : plan->request.bands) {
        IfSearchInputs one = plan->request;
        one.bands = {band};
        plan->perBand.push_back(searchIf(one).zones);
    }
    return std::shared_ptr<const IfPlan>(std::move(plan));
}

LoRange loRangeAt(const IfBand& band, double x)
{
    return band.side == Side::Low ? LoRange{band.r0 - x, band.r1 - x} : LoRange{band.r0 + x, band.r1 + x};
}

} // namespace kalvo::plan
