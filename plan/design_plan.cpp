/*
 * Turns a design request into a plan, and a plan into printable text. A request first settles on
 * one part, either the part named or the sole one the design holds; that part's request is built,
 * its planner run, and the plan wrapped in a variant. The text functions work back from the
 * variant: its index gives the part, the part its formats, and the format picks the printer. A
 * refusal at any step is passed on to the caller.
 */
#include "plan/design_plan.h"

#include "plan/plan_report.h"

#include <algorithm>
#include <ostream>

namespace kalvo::plan {
namespace {

// Joins names as a sentence would: the last separator is " and ", the earlier ones commas, so
// three parts read "chain, responses and tuning" and a single part stands bare.
std::string partList(const std::vector<DesignPart>& parts)
{
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k)
        out += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + std::string(designPartName(parts[k]));
    return out;
}

// Both the part asked and the part inferred come from answerableParts, so planDesign builds on the
// part returned here without testing for it again.
tl::expected<DesignPart, Refusal> chosenPart(const DesignRequest& r)
{
    const std::vector<DesignPart> parts = answerableParts(r.design);
    auto refuse = [](std::string text) {
        return tl::unexpected(Refusal{Refusal::Kind::MissingPart, -1, std::move(text)});
    };
    if (r.part) {
        if (std::find(parts.begin(), parts.end(), *r.part) == parts.end())
            return refuse("the design has no " + std::string(designPartName(*r.part)) + " part" +
                          (parts.empty() ? std::string() : " (it has " + partList(parts) + ")"));
        return *r.part;
    }
    if (parts.empty())
        return refuse("the design holds nothing to plan: no chain, mixer, tuning, IF search or emissions");
    if (parts.size() > 1)
        return refuse("the design holds " + partList(parts) + ": name the part to plan");
    return parts.front();
}

// Plan has to be named by the caller because it selects the variant's alternative; Outcome is
// deduced. The planner's pointer becomes a shared one to const, so copies of an answer share one
// plan and cannot change it through it.
template <class Plan, class Outcome> tl::expected<DesignAnswer, Refusal> answerOf(Outcome outcome)
{
    if (!outcome)
        return tl::unexpected(std::move(outcome.error()));
    return DesignAnswer(std::shared_ptr<const Plan>(std::move(*outcome)));
}

} // namespace

tl::expected<DesignAnswer, Refusal> planDesign(DesignRequest r)
{
    const auto part = chosenPart(r);
    if (!part)
        return tl::unexpected(std::move(part.error()));
    switch (*part) {
    case DesignPart::Chain: {
        // The path limit and the cancel flag travel only with the chain's request; the other parts
        // are given the design, the directory and the file cache.
        PlanFileRequest q{*r.design.chain, r.directory, r.limit, r.files, r.cancel};
        return answerOf<ChainPlan>(planFile(std::move(q)));
    }
    case DesignPart::Responses: {
        auto q = responseRequestOf(r.design, r.directory, r.files.get());
        if (!q)
            return tl::unexpected(std::move(q.error()));
        return answerOf<ResponsePlan>(planResponses(std::move(*q)));
    }
    case DesignPart::Tuning: {
        auto q = tuneRequestOf(r.design, r.directory, r.files.get());
        if (!q)
            return tl::unexpected(std::move(q.error()));
        return answerOf<TunePlan>(planTune(std::move(*q)));
    }
    case DesignPart::IfSearch: {
        auto q = ifSearchRequestOf(r.design, r.directory, r.files.get());
        if (!q)
            return tl::unexpected(std::move(q.error()));
        return answerOf<IfPlan>(planIf(std::move(*q)));
    }
    case DesignPart::Emissions: {
        auto q = emissionRequestOf(r.design, r.directory, r.files.get());
        if (!q)
            return tl::unexpected(std::move(q.error()));
        return answerOf<EmissionPlan>(planEmissions(std::move(*q)));
    }
    }
    return tl::unexpected(Refusal{Refusal::Kind::MissingPart, -1, "no such part"});
}

DesignPart partOf(const DesignAnswer& answer)
{
    // Indexed by the variant's position, so the order here must follow the alternatives of
    // DesignAnswer: index 2 holds a TunePlan and gives Tuning. The numbered std::get calls below
    // rest on the same order.
    constexpr DesignPart parts[] = {DesignPart::Chain, DesignPart::Responses, DesignPart::Tuning,
                                    DesignPart::IfSearch, DesignPart::Emissions};
    return parts[answer.index()];
}

std::vector<std::string_view> answerFormats(DesignPart part)
{
    switch (part) {
    case DesignPart::Tuning:
        return {"responses", "birdies", "ranges", "json"};
    case DesignPart::IfSearch:
        return {"csv", "list", "json"};
    case DesignPart::Emissions:
        return {"emissions", "worst", "ranges", "json"};
    case DesignPart::Chain:
    case DesignPart::Responses:
        break;
    }
    return {"csv", "json"};
}

std::optional<std::string> answerText(const DesignAnswer& answer, std::string_view format)
{
    const std::vector<std::string_view> formats = answerFormats(partOf(answer));
    // An empty format becomes the part's first one before the check, so for a tuning answer it
    // means "responses".
    if (format.empty())
        format = formats.front();
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return std::nullopt;
    const bool json = format == "json";
    switch (partOf(answer)) {
    case DesignPart::Chain: {
        const ChainPlan& p = *std::get<0>(answer);
        return json ? chainJson(p) : chainCsv(p);
    }
    case DesignPart::Responses: {
        const ResponsePlan& p = *std::get<1>(answer);
        return json ? responsesJson(p) : responsesCsv(p);
    }
    case DesignPart::Tuning: {
        const TunePlan& p = *std::get<2>(answer);
        // The default format is the final branch, without a test of its own: a name added to
        // answerFormats but not here would print the tuned responses.
        return json                  ? tuneJson(p)
               : format == "birdies" ? birdiesCsv(p)
               : format == "ranges"  ? tuningRangesCsv(p)
                                     : tunedResponsesCsv(p);
    }
    case DesignPart::IfSearch: {
        const std::vector<CleanRange>& zones = std::get<3>(answer)->zones;
        return json ? zonesJson(zones) : format == "list" ? zonesList(zones) : zonesCsv(zones);
    }
    case DesignPart::Emissions: {
        const EmissionPlan& p = *std::get<4>(answer);
        return json                 ? emissionsJson(p)
               : format == "worst"  ? worstEmissionCsv(p)
               : format == "ranges" ? emissionRangesCsv(p)
                                    : emissionsCsv(p);
    }
    }
    return std::nullopt;
}

bool writeAnswer(const DesignAnswer& answer, std::string_view format, std::ostream& out)
{
    const std::vector<std::string_view> formats = answerFormats(partOf(answer));
    if (format.empty())
        format = formats.front();
    // Checked before anything is written, so a false return leaves the stream untouched. It also
    // ensures that answerText below has a value to dereference.
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return false;
    if (partOf(answer) == DesignPart::Chain) {
        const ChainPlan& p = *std::get<0>(answer);
        if (format == "json")
            writeChainJson(p, out);
        else
            writeChainCsv(p, out);
        return true;
    }
    out << *answerText(answer, format);
    return true;
}

} // namespace kalvo::plan
