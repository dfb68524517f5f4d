/*
 * Answers an IF search with either a worded refusal or one shared, read-only plan. The request
 * passes through a chain of checks, then a search over all bands together. Where lanes are asked
 * for, planIf also searches band by band and works out each band's LO range at the centre of each
 * zone.
 */
#include "plan/if_plan.h"

#include "plan/detail/if_zones.h"
#include "plan/plan_text.h"

namespace kalvo::plan {

namespace {

tl::expected<std::vector<CleanRange>, Refusal> cleanZones(const IfSearchInputs& request)
{
    using Kind = Refusal::Kind;
    auto refuse = [](Kind kind, int band, std::string text) {
        return tl::unexpected(Refusal{kind, band, std::move(text)});
    };
    if (request.bands.empty())
        return refuse(Kind::NoBand, -1, "add a band to search for");
    if (request.order < 0 || request.order > kHighestUsedHarmonic)
        return refuse(Kind::BadOrder, -1, "the order must be a whole number from 0 to 9");
    if (request.ifMin > request.ifMax)
        return refuse(Kind::InvertedIfRange, -1, "the IF range's lower end is above its upper end");
    if (request.ifMin < 0)
        return refuse(Kind::NegativeIfRange, -1,
                      "the IF range must not reach below 0 (its lower end is " + typedText(request.ifMin) +
                          ")");
    for (std::size_t k = 0; k < request.bands.size(); ++k) {
        const IfBand& b = request.bands[k];
        const int index = static_cast<int>(k);
        const std::string band = "band " + std::to_string(k + 1) + ": ";
        if (b.r0 > b.r1)
            return refuse(Kind::InvertedBand, index, band + "R0 is above R1");
        // As every other question: a tuned frequency below 0 is no frequency, not a band with no clean IF.
        if (b.r0 < 0)
            return refuse(Kind::InvertedBand, index,
                          band + "the band must not reach below 0 (R0 is " + typedText(b.r0) + ")");
        if (b.bandwidth < 0)
            return refuse(Kind::NegativeChannel, index, band + "the bandwidth cannot be negative");
    }
    // Inverted bands and negative bandwidths are refused above with their own text, which leaves
    // BadBand to mean values beyond what the search can multiply by its harmonics.
    IfSearchResult all = searchIf(request);
    if (all.error == IfSearchError::BadBand)
        return refuse(Kind::BandTooLarge, all.badBand,
                      "band " + std::to_string(all.badBand + 1) + ": too large to calculate with");
    if (all.error != IfSearchError::None)
        return refuse(Kind::IfRangeTooLarge, -1, "the IF range is too large to calculate with");
    return std::move(all.zones);
}

} // namespace

IfOutcome planIf(IfSearchInputs request)
{
    // Must come before the request is moved into the plan, since it reads the request by
    // reference.
    auto zones = cleanZones(request);
    if (!zones)
        return tl::unexpected(std::move(zones.error()));
    auto plan = std::make_shared<IfPlan>();
    plan->request = std::move(request);
    plan->zones = std::move(*zones);
    if (!plan->request.lanes)
        return std::shared_ptr<const IfPlan>(std::move(plan));
    // Indexed as the zones are, then as the bands: zoneLoRanges[z][k] is band k at zone z.
    for (const CleanRange& z : plan->zones) {
        std::vector<LoRange> ranges;
        for (const IfBand& band : plan->request.bands)
            ranges.push_back(loRangeAt(band, (z.from + z.to) / 2));
        plan->zoneLoRanges.push_back(std::move(ranges));
    }
    // Each copy keeps the order, floor and IF range. The error goes unread because each band has
    // already passed the same checks in the joint search.
    for (const IfBand& band : plan->request.bands) {
        IfSearchInputs one = plan->request;
        one.bands = {band};
        plan->perBand.push_back(searchIf(one).zones);
    }
    return std::shared_ptr<const IfPlan>(std::move(plan));
}

LoRange loRangeAt(const IfBand& band, double x)
{
    // For a band from 100 to 110 and x = 10, the low side gives 90 to 100.
    return band.side == Side::Low ? LoRange{band.r0 - x, band.r1 - x} : LoRange{band.r0 + x, band.r1 + x};
}

} // namespace kalvo::plan
