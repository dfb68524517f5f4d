/*
 * Turns results that are already planned into text: CSV rows, indented JSON, a column-aligned
 * table of zones, and sentences for warnings and refusals. The writers walk the result structs in
 * their stored order and neither sort nor drop rows, so any ordering must be settled before they
 * are called. A few small helpers decide how an unknown level, an absent value and the bounds of a
 * range look, and the writers share them: what is an empty cell in CSV is null in JSON. The chain
 * writers send their output to a stream piece by piece, with string versions wrapped around them.
 * No state is kept between calls.
 */
#include "plan/plan_report.h"

#include "engine/refusal_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kalvo::plan {
namespace {

using json = nlohmann::ordered_json;
using plan::boundText;

// An unknown level becomes an empty cell, so that whatever number sits in suppression is not read
// as a real level.
std::string suppressionText(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? std::string() : fullPrecision(level.suppression);
}

// The JSON twin of suppressionText: an unknown level is null, which a reader can tell from a true
// 0.
json levelJson(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? json(nullptr) : json(level.suppression);
}

// The kind is set first because ordered_json prints keys in the order they were inserted. m and n
// appear only for a product or a birdie, the two kinds that are made by a particular pair; readers
// must not expect them on the others.
json boundJson(const plan::Bound& b)
{
    json j;
    switch (b.kind) {
    case plan::Bound::Kind::Edge:
        j["kind"] = "edge";
        break;
    case plan::Bound::Kind::Product:
        j["kind"] = "product";
        j["m"] = b.m;
        j["n"] = b.n;
        break;
    case plan::Bound::Kind::LoAtZero:
        j["kind"] = "lo_at_zero";
        break;
    case plan::Bound::Kind::Image:
        j["kind"] = "image";
        break;
    case plan::Bound::Kind::NoWanted:
        j["kind"] = "no_wanted_output";
        break;
    case plan::Bound::Kind::Birdie:
        j["kind"] = "birdie";
        j["m"] = b.m;
        j["n"] = b.n;
        break;
    }
    // Bands are counted from zero inside and from one in the output, so band 0 prints as 1. A
    // negative index means that no band applies, and the key is then left out rather than written
    // as 0.
    if (b.band >= 0)
        j["band"] = b.band + 1;
    return j;
}

// The same range type serves for input stretches, window centres, tuning ranges and IF zones, so
// the caller names the two end keys.
json rangesJson(const std::vector<plan::CleanRange>& ranges, const char* fromKey, const char* toKey)
{
    // Starting from an explicit array makes an empty result print as [] and not as null.
    json list = json::array();
    for (const plan::CleanRange& r : ranges)
        list.push_back(
            {{fromKey, r.from}, {toKey, r.to}, {"below", boundJson(r.below)}, {"above", boundJson(r.above)}});
    return list;
}

// The header must bring its own newline, since none is added here. The edge words are handed to
// boundText for both ends, so each caller can name the limit in its own terms. The bound texts are
// free wording and go through csvField; the numbers do not need it.
std::string rangesCsv(const char* header, const std::vector<plan::CleanRange>& ranges, std::string_view edge)
{
    std::string out = header;
    for (const plan::CleanRange& r : ranges)
        out += fullPrecision(r.from) + ',' + fullPrecision(r.to) + ',' + csvField(boundText(r.below, edge)) +
               ',' + csvField(boundText(r.above, edge)) + '\n';
    return out;
}

} // namespace

std::string segmentsCsv(const plan::SegmentResult& result)
{
    // With an IF filter each row also says where its worst level is and whether the filter's data ran out.
    const bool filtered = result.outFilter != nullptr;
    // The header is left without a newline here, because the two filter columns may still follow.
    // The rows below test the same flag, which keeps header and rows at the same number of
    // columns.
    std::string out = "m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted";
    out += filtered ? ",worst_fin,outside_filter_data\n" : "\n";
    for (const plan::Segment& s : result.segments) {
        out += std::to_string(s.product.m) + ',' + std::to_string(s.product.n) + ',' +
               fullPrecision(s.finMin) + ',' + fullPrecision(s.finMax) + ',' + fullPrecision(s.foutMin) +
               ',' + fullPrecision(s.foutMax) + ',' + suppressionText(s.level) + ',' + (s.wanted ? '1' : '0');
        // Both branches of the choice must be std::string: that makes the whole chain a string
        // concatenation, where adding bare characters together would give an integer. A segment
        // without a worst input leaves its cell empty.
        if (filtered)
            out += ',' + (s.worstFin ? fullPrecision(*s.worstFin) : std::string()) + ',' +
                   (s.outsideFilterData ? '1' : '0');
        out += '\n';
    }
    return out;
}

// Returns an empty string when there is nothing to warn of: no segment reached beyond the data,
// there is no filter, or the filter has no data range. Callers can therefore test the result for
// emptiness.
std::string outsideDataWarning(const plan::SegmentResult& result)
{
    const bool outside = std::any_of(result.segments.begin(), result.segments.end(),
                                     [](const plan::Segment& s) { return s.outsideFilterData; });
    if (!outside || !result.outFilter || !result.outFilter->dataRange())
        return {};
    // The range may be dereferenced only after the checks above. The pair is taken by value, so it
    // stays valid even if dataRange hands back a temporary.
    const auto [from, to] = *result.outFilter->dataRange();
    return "the filter's data cover " + typedText(from) + " to " + typedText(to) +
           "; beyond them its end values hold (rows with outside_filter_data 1)";
}

// The two numbers are limits for the centre of a window, not the edges of the window itself.
std::string windowsCsv(const std::vector<plan::CleanRange>& windows)
{
    return rangesCsv("centre_min,centre_max,below,above\n", windows, "band edge");
}

// fin_exact is filled only where the crossing has a single exact input; otherwise the cell is
// empty and the row's range is all that is known.
std::string crossingsCsv(const std::vector<plan::Crossing>& crossings)
{
    std::string out = "m,n,fin_min,fin_max,fin_exact,suppression\n";
    for (const plan::Crossing& c : crossings)
        out += std::to_string(c.product.m) + ',' + std::to_string(c.product.n) + ',' +
               fullPrecision(c.finMin) + ',' + fullPrecision(c.finMax) + ',' +
               (c.finExact ? fullPrecision(*c.finExact) : std::string()) + ',' + suppressionText(c.level) +
               '\n';
    return out;
}

// Some keys depend on what was asked. The filter keys appear only with an output filter, and the
// windows and crossings only with a bandwidth, so a missing key means the question did not arise,
// while an empty array means nothing was found.
std::string fixedLoJson(const FixedLoReport& report)
{
    // The segments are held through a pointer that is not tested here, so a report must have them
    // set before it is passed in.
    const plan::SegmentResult& r = *report.segments;
    json segments = json::array();
    for (const plan::Segment& s : r.segments) {
        segments.push_back({{"m", s.product.m},
                            {"n", s.product.n},
                            {"fin_min", s.finMin},
                            {"fin_max", s.finMax},
                            {"fout_min", s.foutMin},
                            {"fout_max", s.foutMax},
                            {"suppression", levelJson(s.level)},
                            {"counted", s.counted},
                            {"wanted", s.wanted}});
        if (r.outFilter) {
            // This reference points into the array and is good only until the next push_back,
            // which may move the rows. It is used up within this pass of the loop.
            json& row = segments.back();
            row["worst_fin"] = s.worstFin ? json(*s.worstFin) : json(nullptr);
            row["outside_filter_data"] = s.outsideFilterData;
            // One input range can count in several separate stretches once the filter's shape is
            // applied, so they are listed one by one; the list may be empty.
            json counted = json::array();
            for (const plan::Stretch& c : s.countedInputs)
                counted.push_back({{"fin_min", c.from}, {"fin_max", c.to}});
            row["counted_inputs"] = counted;
        }
    }
    // The band the products are clipped to (outputs are above zero); the band as derived, apart.
    json doc = {{"output_band",
                 {{"min", r.bandFromFilter ? 0.0 : std::max(r.band.bandLow, 0.0)},
                  {"max", r.bandFromFilter ? json(nullptr) : json(r.band.bandHigh)}}},
                {"derived_band", {{"min", r.band.bandLow}, {"max", r.band.bandHigh}}},
                {"wanted", {{"m", r.wanted.m}, {"n", r.wanted.n}}},
                {"segments", segments},
                {"clean_inputs", rangesJson(report.cleanInputs, "fin_min", "fin_max")}};
    // This flag explains the band above. When it is true, output_band runs from 0 to null, having
    // no upper edge to give. When it is false, the lower edge is the derived one raised to zero: a
    // derived band of -20 to 30 is written as 0 to 30, while derived_band still shows -20.
    if (r.outFilter)
        doc["output_band_from_filter"] = r.bandFromFilter;
    if (report.bandwidth) {
        doc["bandwidth"] = *report.bandwidth;
        doc["windows"] = rangesJson(report.windows, "centre_min", "centre_max");
        json crossings = json::array();
        for (const plan::Crossing& c : report.crossings)
            crossings.push_back({{"m", c.product.m},
                                 {"n", c.product.n},
                                 {"fin_min", c.finMin},
                                 {"fin_max", c.finMax},
                                 {"fin_exact", c.finExact ? json(*c.finExact) : json(nullptr)},
                                 {"suppression", levelJson(c.level)}});
        doc["crossings"] = crossings;
    }
    return doc.dump(2) + '\n';
}

namespace {

// The CSV form of an absent value is an empty cell, never 0, which would be a valid reading for a
// margin or a frequency.
std::string optionalText(const std::optional<double>& v)
{
    return v ? fullPrecision(*v) : std::string();
}

// An attenuation that is truly infinite (a high-pass at 0 Hz) is said in words: JSON has no infinity, and
// null would read as "no filter".
json optionalJson(const std::optional<double>& v)
{
    // This test has to come before the plain conversion, because the JSON library prints an
    // infinity as null. NaN is not caught here and does come out as null.
    if (v && std::isinf(*v))
        return *v > 0 ? "infinite" : "-infinite";
    return v ? json(*v) : json(nullptr);
}

} // namespace

// The input columns are optional and may be empty, while the output ones always hold a number. The
// name is written without csvField, so the texts of responseNameText must stay free of commas.
// Whether the filter's data ran out is told only by the JSON form.
std::string responsesCsv(const plan::ResponsePlan& plan)
{
    std::string out =
        "m,n,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,input_referred_dbm,margin_db,"
        "mask_margin_db,name,inverted\n";
    for (const plan::Response& r : plan.responses)
        out += std::to_string(r.product.m) + ',' + std::to_string(r.product.n) + ',' +
               optionalText(r.finMin) + ',' + optionalText(r.finMax) + ',' + fullPrecision(r.foutMin) + ',' +
               fullPrecision(r.foutMax) + ',' + suppressionText(r.level) + ',' + optionalText(r.worstFin) +
               ',' + optionalText(r.inputReferred) + ',' + optionalText(r.margin) + ',' +
               optionalText(r.maskMargin) + ',' + std::string(plan::responseNameText(r.name)) + ',' +
               (r.inverted ? '1' : '0') + '\n';
    return out;
}

// Carries the same rows as responsesCsv plus outside_filter_data, under the same key names, so a
// column renamed in one should be renamed in the other.
std::string responsesJson(const plan::ResponsePlan& plan)
{
    json rows = json::array();
    for (const plan::Response& r : plan.responses)
        rows.push_back({{"m", r.product.m},
                        {"n", r.product.n},
                        {"fin_min", optionalJson(r.finMin)},
                        {"fin_max", optionalJson(r.finMax)},
                        {"fout_min", r.foutMin},
                        {"fout_max", r.foutMax},
                        {"suppression", levelJson(r.level)},
                        {"worst_fin", optionalJson(r.worstFin)},
                        {"input_referred_dbm", optionalJson(r.inputReferred)},
                        {"margin_db", optionalJson(r.margin)},
                        {"mask_margin_db", optionalJson(r.maskMargin)},
                        {"name", plan::responseNameText(r.name)},
                        {"inverted", r.inverted},
                        {"outside_filter_data", r.outsideFilterData}});
    // The lower edge of the band is raised to zero, as outputs lie above it; the upper edge is
    // written as it stands. The sensitivity is null when the request gave none.
    const json doc = {
        {"output_band", {{"min", std::max(plan.band.bandLow, 0.0)}, {"max", plan.band.bandHigh}}},
        {"span", {{"min", plan.spanMin}, {"max", plan.spanMax}}},
        {"wanted", {{"m", plan.wanted.m}, {"n", plan.wanted.n}}},
        {"sensitivity_dbm", optionalJson(plan.request.sensitivity)},
        {"responses", rows}};
    return doc.dump(2) + '\n';
}

// The preselector's counterpart of outsideDataWarning, with the same rule that an empty string
// means no warning. It sends the reader to the JSON form because responsesCsv has no column for
// the flag.
std::string responsesOutsideDataWarning(const plan::ResponsePlan& plan)
{
    const bool outside = std::any_of(plan.responses.begin(), plan.responses.end(),
                                     [](const plan::Response& r) { return r.outsideFilterData; });
    // The plan may have no preselector, so the pointer is tested before its data range is asked
    // for.
    const plan::Filter* pre = plan.request.preFilter.get();
    if (!outside || !pre || !pre->dataRange())
        return {};
    const auto [from, to] = *pre->dataRange();
    return "the preselector's data cover " + typedText(from) + " to " + typedText(to) +
           "; beyond them its end values hold (outside_filter_data in --format json)";
}

// Each response is described by its low and high edge at both ends of the tuning range. Any of the
// four may be absent and then leaves its cell empty, so the ten columns stay in place.
std::string tunedResponsesCsv(const plan::TunePlan& plan)
{
    std::string out =
        "m,n,ft_min,ft_max,low_at_ft_min,high_at_ft_min,low_at_ft_max,high_at_ft_max,suppression,name\n";
    for (const plan::TunedResponse& r : plan.responses)
        out += std::to_string(r.product.m) + ',' + std::to_string(r.product.n) + ',' +
               fullPrecision(r.ftMin) + ',' + fullPrecision(r.ftMax) + ',' + optionalText(r.lowAtMin) + ',' +
               optionalText(r.highAtMin) + ',' + optionalText(r.lowAtMax) + ',' + optionalText(r.highAtMax) +
               ',' + suppressionText(r.level) + ',' + std::string(plan::responseNameText(r.name)) + '\n';
    return out;
}

// ft_exact is empty where a birdie has no single exact tuning; ft_min and ft_max are filled in
// every row.
std::string birdiesCsv(const plan::TunePlan& plan)
{
    std::string out = "m,n,ft_min,ft_max,ft_exact,suppression\n";
    for (const plan::Birdie& b : plan.birdies)
        out += std::to_string(b.product.m) + ',' + std::to_string(b.product.n) + ',' +
               fullPrecision(b.ftMin) + ',' + fullPrecision(b.ftMax) + ',' + optionalText(b.ftExact) + ',' +
               suppressionText(b.level) + '\n';
    return out;
}

std::string tuningRangesCsv(const plan::TunePlan& plan)
{
    return rangesCsv("ft_min,ft_max,below,above\n", plan.ranges, "band edge");
}

// Puts the three results of a tuning plan, responses, birdies and clean ranges, into one document,
// where the CSV form needs a function for each.
std::string tuneJson(const plan::TunePlan& plan)
{
    json responses = json::array();
    for (const plan::TunedResponse& r : plan.responses)
        responses.push_back({{"m", r.product.m},
                             {"n", r.product.n},
                             {"ft_min", r.ftMin},
                             {"ft_max", r.ftMax},
                             {"low_at_ft_min", optionalJson(r.lowAtMin)},
                             {"high_at_ft_min", optionalJson(r.highAtMin)},
                             {"low_at_ft_max", optionalJson(r.lowAtMax)},
                             {"high_at_ft_max", optionalJson(r.highAtMax)},
                             {"suppression", levelJson(r.level)},
                             {"name", plan::responseNameText(r.name)}});
    json birdies = json::array();
    for (const plan::Birdie& b : plan.birdies)
        birdies.push_back({{"m", b.product.m},
                           {"n", b.product.n},
                           {"ft_min", b.ftMin},
                           {"ft_max", b.ftMax},
                           {"ft_exact", optionalJson(b.ftExact)},
                           {"suppression", levelJson(b.level)}});
    // The request's own range, IF and side are repeated in the output, so the document can be
    // understood without the command that made it.
    const plan::TuneRequest& q = plan.request;
    const json doc = {{"tuning_range", {{"min", q.r0}, {"max", q.r1}}},
                      {"if", {{"centre", q.ifCentre}, {"bandwidth", q.bandwidth}, {"guard", q.guard}}},
                      {"side", plan::sideName(q.side)},
                      {"wanted", {{"m", plan.wanted.m}, {"n", plan.wanted.n}}},
                      {"responses", responses},
                      {"birdies", birdies},
                      {"ranges", rangesJson(plan.ranges, "ft_min", "ft_max")}};
    return doc.dump(2) + '\n';
}

namespace {

// Shared by the full list and the single worst row. Its columns must match emissionRow in number
// and order; change the two together.
const char* const kEmissionsHeader =
    "m,n,fout_min,fout_max,ft_at_worst,level_dbc,level_dbm,limit_dbm,margin_db,name\n";

// The limit is always a number, but the levels and the margin are optional: without them the row
// still shows where the emission falls and what limit it faces.
std::string emissionRow(const plan::Emission& e)
{
    return std::to_string(e.product.m) + ',' + std::to_string(e.product.n) + ',' + fullPrecision(e.foutMin) +
           ',' + fullPrecision(e.foutMax) + ',' + fullPrecision(e.ftAtWorst) + ',' +
           optionalText(e.levelDbc) + ',' + optionalText(e.levelDbm) + ',' + fullPrecision(e.limitDbm) + ',' +
           optionalText(e.margin) + ',' + std::string(plan::emissionNameText(e.name)) + '\n';
}

} // namespace

std::string emissionsCsv(const plan::EmissionPlan& plan)
{
    std::string out = kEmissionsHeader;
    for (const plan::Emission& e : plan.emissions)
        out += emissionRow(e);
    return out;
}

// Takes the first emission as the worst without comparing any, so it relies on the plan listing
// them worst first. With no emissions the header stands alone, which still reads as a valid empty
// table.
std::string worstEmissionCsv(const plan::EmissionPlan& plan)
{
    std::string out = kEmissionsHeader;
    if (!plan.emissions.empty())
        out += emissionRow(plan.emissions.front());
    return out;
}

std::string emissionRangesCsv(const plan::EmissionPlan& plan)
{
    return rangesCsv("ft_min,ft_max,below,above\n", plan.ranges, "band edge");
}

// Gives more than the CSV rows do: the tuning range of each emission, its spread, the output at
// the worst tuning, and the table level apart from level_dbc. table_dbc is null when the level is
// unknown.
std::string emissionsJson(const plan::EmissionPlan& plan)
{
    json emissions = json::array();
    for (const plan::Emission& e : plan.emissions)
        emissions.push_back({{"m", e.product.m},
                             {"n", e.product.n},
                             {"name", plan::emissionNameText(e.name)},
                             {"ft_min", e.ftMin},
                             {"ft_max", e.ftMax},
                             {"fout_min", e.foutMin},
                             {"fout_max", e.foutMax},
                             {"table_dbc", levelJson(e.level)},
                             {"spread", e.spread},
                             {"ft_at_worst", e.ftAtWorst},
                             {"fout_at_worst", e.foutAtWorst},
                             {"level_dbc", optionalJson(e.levelDbc)},
                             {"level_dbm", optionalJson(e.levelDbm)},
                             {"limit_dbm", e.limitDbm},
                             {"margin_db", optionalJson(e.margin)}});
    const plan::EmissionRequest& q = plan.request;
    const json doc = {{"tuned_range", {{"min", q.t0}, {"max", q.t1}}},
                      {"if", q.ifCentre},
                      {"side", plan::sideName(q.side)},
                      {"wanted", {{"m", plan.wanted.m}, {"n", plan.wanted.n}}},
                      {"power_dbm", q.powerDbm},
                      {"emissions", emissions},
                      {"ranges", rangesJson(plan.ranges, "ft_min", "ft_max")}};
    return doc.dump(2) + '\n';
}

// A table for people to read, hence rounded numbers; zonesCsv and zonesJson give the same zones
// for programs.
std::string zonesList(const std::vector<plan::CleanRange>& zones)
{
    std::string out;
    // Only the three numbers go through this buffer, and at their longest they take about 50
    // characters. The bound texts have no fixed length, so they are appended as strings instead.
    char line[160];
    for (const plan::CleanRange& z : zones) {
        // The widths of 14, 14 and 12, each with one space after it, line up with the header's
        // columns at 15, 15 and 13 characters. A zone from 70 to 90.5 shows a width of 20.5.
        std::snprintf(line, sizeof line, "%-14.10g %-14.10g %-12.6g ", z.from, z.to, z.to - z.from);
        out += line + boundText(z.below, "IF limit") + " .. " + boundText(z.above, "IF limit") + '\n';
    }
    // The header is put in front only once it is known that there are rows. An empty list gives a
    // sentence in its place, not a bare header.
    if (zones.empty())
        out = "No clean IF zone in the range.\n";
    else
        out.insert(0, "IF from        IF to          width        closed by (below .. above)\n");
    return out;
}

// Here the outer ends are limits of the searched IF range, so the bounds are worded as such and
// not as a band edge.
std::string zonesCsv(const std::vector<plan::CleanRange>& zones)
{
    return rangesCsv("if_min,if_max,below,above\n", zones, "IF limit");
}

// The list is wrapped in an object with one key, so further keys could be added later without
// breaking readers.
std::string zonesJson(const std::vector<plan::CleanRange>& zones)
{
    return json{{"zones", rangesJson(zones, "if_min", "if_max")}}.dump(2) + '\n';
}

// Paths come first and clock responses after them, in one table. A clock row fills the same eight
// columns: its single frequency stands as both fout_min and fout_max, the three input cells are
// empty and inverted is 0. A new column has to be added to the header and to both loops.
void writeChainCsv(const plan::ChainPlan& plan, std::ostream& out)
{
    out << "path,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,inverted\n";
    // Row by row: a limit of millions of paths must not be built as one text first.
    for (const plan::ChainPath& p : plan.paths)
        out << csvField(plan::pathText(p)) + ',' + fullPrecision(p.finMin) + ',' + fullPrecision(p.finMax) +
                   ',' + fullPrecision(p.foutMin) + ',' + fullPrecision(p.foutMax) + ',' +
                   suppressionText(p.level) + ',' + optionalText(p.worstFin) + ',' +
                   (p.inverted ? '1' : '0') + '\n';
    // A clock's harmonic is one frequency, from no input: its input columns stay empty.
    for (const plan::ClockResponse& r : plan.clockResponses)
        out << csvField(plan::clockResponseText(plan, r)) + ",,," + fullPrecision(r.fout) + ',' +
                   fullPrecision(r.fout) + ',' + suppressionText(r.level) + ",,0\n";
}

// Holds the whole table in memory, which writeChainCsv avoids; for a plan with very many paths the
// stream form is the one to use.
std::string chainCsv(const plan::ChainPlan& plan)
{
    std::ostringstream out;
    writeChainCsv(plan, out);
    // Moving the stream lets str hand over its buffer instead of copying the text.
    return std::move(out).str();
}

namespace {

// Makes one path as a document of its own, indented from column zero. writeChainJson shifts it to
// its place, so nothing here depends on how deep it will sit.
json pathJson(const plan::ChainPath& p)
{
    json stages = json::array();
    // stageCount, not the size of p.stages, says how many entries belong to this path.
    for (int k = 0; k < p.stageCount; ++k) {
        const plan::PathStage& s = p.stages[static_cast<std::size_t>(k)];
        stages.push_back({{"term", plan::stageTermText(s)},
                          {"m", s.product.m},
                          {"n", s.product.n},
                          {"f_min", s.fMin},
                          {"f_max", s.fMax},
                          {"filter_min_db", optionalJson(s.filterDb)}});
    }
    return {{"path", plan::pathText(p)},
            {"wanted", p.wanted},
            {"fin_min", p.finMin},
            {"fin_max", p.finMax},
            {"fout_min", p.foutMin},
            {"fout_max", p.foutMax},
            {"suppression", levelJson(p.level)},
            {"worst_fin", optionalJson(p.worstFin)},
            {"inverted", p.inverted},
            {"preselector_min_db", optionalJson(p.preselectorDb)},
            {"stages", stages}};
}

} // namespace

void writeChainJson(const plan::ChainPlan& plan, std::ostream& out)
{
    json clocks = json::array();
    for (const plan::ClockResponse& r : plan.clockResponses) {
        // r.clock is an index into the request's clocks, so the plan must still carry the same
        // clock list, in the same order, that it was made from. The harmonic's frequency is worked
        // out from it: k of 3 on a clock at 10 gives f of 30, while fout is the response's own
        // output.
        const plan::ChainClock& c = plan.request.clocks[r.clock];
        clocks.push_back({{"response", plan::clockResponseText(plan, r)},
                          {"clock", c.name},
                          {"k", r.k},
                          {"f", r.k * c.f},
                          {"fout", r.fout},
                          {"suppression", levelJson(r.level)}});
    }
    // strongest_suppression is null in two cases, when nothing was left out and when the level is
    // unknown; the paths count beside it tells them apart. A key added here is printed before the
    // paths.
    const json root = {
        {"output_band", {{"min", plan.outMin}, {"max", plan.outMax}}},
        {"candidate_paths", plan.candidates},
        {"path_limit", plan.request.limit},
        {"left_out",
         {{"paths", plan.leftOut},
          {"strongest_suppression", plan.leftOut > 0 ? levelJson(plan.leftOutLevel) : json(nullptr)}}},
        {"clock_responses", clocks},
        {"clock_responses_left_out", plan.clockLeftOut}};
    // The document as one dump(2) would print it, its keys in order, "paths" the last of them; but each
    // path is made and written on its own, so the whole is never held in memory.
    std::string head = root.dump(2);
    // Cutting these two characters reopens the object, so that a comma and one more key can
    // follow. It holds because the object is never empty and is dumped with an indent.
    head.erase(head.size() - 2); // "\n}"
    out << head << ",\n  \"paths\": [";
    // Serves twice: it chooses the separator before each path, and if it is still true after the
    // loop there were no paths.
    bool first = true;
    for (const plan::ChainPath& p : plan.paths) {
        const std::string one = pathJson(p).dump(2);
        out << (first ? "\n    " : ",\n    ");
        first = false;
        // An array element sits two levels deep, so each line after a path's first needs four more
        // spaces: a key at column 2 moves to column 6. A newline inside a string value is escaped
        // by dump, so the ones met here are layout only and no value is altered.
        for (const char c : one) {
            out.put(c);
            if (c == '\n')
                out << "    ";
        }
    }
    // Without paths the bracket closes at once, giving [] as dump itself prints an empty array;
    // otherwise it closes on its own line.
    out << (first ? "]\n}\n" : "\n  ]\n}\n");
}

std::string chainJson(const plan::ChainPlan& plan)
{
    std::ostringstream out;
    writeChainJson(plan, out);
    return std::move(out).str();
}

// Says what the limit kept out of the listing, or returns an empty string if nothing was. Paths
// and clock responses are counted apart against the same limit, so either part can stand alone;
// when both are present the paths come first and a semicolon joins them.
std::string leftOutText(const plan::ChainPlan& plan)
{
    const std::string clocks = plan.clockLeftOut == 0
                                   ? std::string()
                                   : std::to_string(plan.clockLeftOut) +
                                         " more clock responses count but are past the limit of " +
                                         std::to_string(plan.request.limit) + " listed";
    if (plan.leftOut == 0)
        return clocks;
    // The suppression is quoted only when the level is known. With 12 paths left out, a limit of
    // 500 and a strongest level of 61.5, the text reads "12 more paths count but are past the
    // limit of 500 listed (the strongest of them 61.5 dB below the wanted path)", followed by how
    // to raise the limit.
    const std::string level = plan.leftOutLevel.kind == plan::LevelKind::Known
                                  ? "the strongest of them " + fullPrecision(plan.leftOutLevel.suppression) +
                                        " dB below the wanted path"
                                  : "each of unknown level";
    return std::to_string(plan.leftOut) + " more paths count but are past the limit of " +
           std::to_string(plan.request.limit) + " listed (" + level +
           "); --limit or \"path_limit\" raises it" + (clocks.empty() ? "" : "; " + clocks);
}

// Turns a refusal into lines for the user and a number to go with them. The inputs and the two
// output limits must be the ones that were refused, because some cases look at them again to find
// out which field to blame.
RefusalReport refusalReport(const Refusal& refusal, const SpurInputs& inputs, std::optional<double> outMin,
                            std::optional<double> outMax, FrontEnd front)
{
    using Kind = Refusal::Kind;
    // Field names depend on the front end in use, so messages ask for them here and do not spell
    // them out. The result is made a std::string so that it can be joined with the text around it.
    auto name = [front](FieldId id) { return std::string(fieldName(id, front)); };
    switch (refusal.kind) {
    case Kind::HarmonicLimit: {
        // Each limit exceeded is told, Mx before Nx.
        RefusalReport report;
        // The refusal does not say which limit was passed, so the check is run again on the
        // inputs. If both are exceeded the report has two lines, and the user can correct both at
        // once.
        const HarmonicLimitCheck limits = checkHarmonicLimits(inputs);
        if (limits.mxExceeded)
            report.lines.emplace_back(kMxLimitMessage);
        if (limits.nxExceeded)
            report.lines.emplace_back(kNxLimitMessage);
        // Only the lines are filled in, so the number keeps the default that RefusalReport gives
        // it.
        return report;
    }
    // The one case that sets 3; the other cases that set a number use 2.
    case Kind::NonFinite:
        return {{refusal.text}, 3};
    case Kind::InvertedInputBand:
        return {{name(FieldId::InMin) + " is above " + name(FieldId::InMax) + ": " + refusal.text}, 2};
    case Kind::NegativeBandwidth:
        return {{name(FieldId::Bandwidth) + " cannot be negative"}, 2};
    case Kind::InvertedSpan:
        return {{name(FieldId::Span) + ": " + refusal.text}, 2};
    case Kind::EmptyOutputBand: {
        // Name the option that was given: one given alone lies beyond the other edge of the wanted band.
        const OutputBand band = computeOutputBand(inputs);
        // With both limits given they contradict each other, so both are named and the wanted band
        // plays no part in the message.
        if (outMin && outMax)
            return {
                {"the output band is empty: " + name(FieldId::OutMin) + " is above " + name(FieldId::OutMax)},
                2};
        // A lower limit given alone is measured against the top of the wanted band: for a band of
        // 60 to 80, a limit of 90 leaves nothing, and the message quotes 80.
        if (outMin)
            return {{"the output band is empty: " + name(FieldId::OutMin) +
                     " is above the top of the wanted band, " + fullPrecision(band.bandHigh)},
                    2};
        // What remains is an upper limit given alone, measured against the bottom: for the same
        // band a limit of 50 is refused and the message quotes 60.
        return {{"the output band is empty: " + name(FieldId::OutMax) +
                 " is below the bottom of the wanted band, " + fullPrecision(band.bandLow)},
                2};
    }
    case Kind::DriveWithoutReference:
        return {
            {name(FieldId::Drive) + " needs a level table with Pin_ref, the drive its levels were taken at"},
            2};
    case Kind::UnscalableDrive:
        return {{name(FieldId::Drive) + ": " + refusal.text}, 2};
    // A kind without a case of its own is reported in the refusal's own words, so a newly added
    // kind still gives a message, though without a field name.
    default:
        return {{refusal.text}, 2};
    }
}

} // namespace kalvo::plan
