/*
 * Turns finished planning results into text: CSV for spreadsheets, JSON for programs and an
 * aligned list for reading in a terminal. The code plans nothing and writes to no stream; each
 * function takes a const result and returns the whole text. Ranges closed on both sides by a bound
 * share two helpers, one for CSV and one for JSON, so windows, clean inputs and zones differ in
 * their column names and in the words used for an edge. An unknown suppression never appears as a
 * number: it is an empty CSV field and a JSON null.
 */
#include "cli/plan_report.h"

#include "cli/cli_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace kalvo {
namespace {

using json = nlohmann::ordered_json;
using plan::boundText;

// An unknown level still carries a suppression member, so the kind is tested first; the empty
// field keeps the column count of the row intact.
std::string suppressionText(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? std::string() : fullPrecision(level.suppression);
}

// The JSON twin of suppressionText: null keeps the key present, so a reader can tell an unknown
// level from a suppression of 0.
json levelJson(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? json(nullptr) : json(level.suppression);
}

// Gives a bound as a tagged object. The m and n keys exist for the product kind alone, so a reader
// must look at "kind" before asking for them.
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
    }
    // Bands are counted from 0 inside and from 1 in the output, so band 0 is written as 1. A
    // negative band means none applies, and the key is then left out.
    if (b.band >= 0)
        j["band"] = b.band + 1;
    return j;
}

// The key names come from the caller because the same range type serves input frequencies, window
// centres and IF zones. No ranges gives an empty array, not null.
json rangesJson(const std::vector<plan::CleanRange>& ranges, const char* fromKey, const char* toKey)
{
    json list = json::array();
    for (const plan::CleanRange& r : ranges)
        list.push_back(
            {{fromKey, r.from}, {toKey, r.to}, {"below", boundJson(r.below)}, {"above", boundJson(r.above)}});
    return list;
}

// The header must bring its own newline and name four columns, matching the order from, to, below,
// above. The bound texts go through csvField, as they are wording and not plain numbers; edge is
// the phrase boundText is given for the caller's kind of limit.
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
    std::string out = "m,n,fin_min,fin_max,fout_min,fout_max,suppression,wanted\n";
    // Each segment is written, counted or not; the CSV has no column for that flag, which the JSON
    // form does carry. Wanted is 1 or 0.
    for (const plan::Segment& s : result.segments)
        out += std::to_string(s.product.m) + ',' + std::to_string(s.product.n) + ',' +
               fullPrecision(s.finMin) + ',' + fullPrecision(s.finMax) + ',' + fullPrecision(s.foutMin) +
               ',' + fullPrecision(s.foutMax) + ',' + suppressionText(s.level) + ',' +
               (s.wanted ? '1' : '0') + '\n';
    return out;
}

std::string windowsCsv(const std::vector<plan::CleanRange>& windows)
{
    return rangesCsv("centre_min,centre_max,below,above\n", windows, "band edge");
}

std::string crossingsCsv(const std::vector<plan::Crossing>& crossings)
{
    std::string out = "m,n,fin_min,fin_max,fin_exact,suppression\n";
    // The exact input frequency is optional: without it the field stays empty between its commas,
    // so suppression remains the sixth column.
    for (const plan::Crossing& c : crossings)
        out += std::to_string(c.product.m) + ',' + std::to_string(c.product.n) + ',' +
               fullPrecision(c.finMin) + ',' + fullPrecision(c.finMax) + ',' +
               (c.finExact ? fullPrecision(*c.finExact) : std::string()) + ',' + suppressionText(c.level) +
               '\n';
    return out;
}

// Builds one document for a fixed LO. The segments pointer is dereferenced unchecked, so the
// caller must have set it. Keys come out in the order they are added, because the JSON type here
// is the ordered one.
std::string fixedLoJson(const FixedLoReport& report)
{
    const plan::SegmentResult& r = *report.segments;
    json segments = json::array();
    for (const plan::Segment& s : r.segments)
        segments.push_back({{"m", s.product.m},
                            {"n", s.product.n},
                            {"fin_min", s.finMin},
                            {"fin_max", s.finMax},
                            {"fout_min", s.foutMin},
                            {"fout_max", s.foutMax},
                            {"suppression", levelJson(s.level)},
                            {"counted", s.counted},
                            {"wanted", s.wanted}});
    // The band the products are clipped to (outputs are above zero); the band as derived, apart.
    json doc = {{"output_band", {{"min", std::max(r.band.bandLow, 0.0)}, {"max", r.band.bandHigh}}},
                {"derived_band", {{"min", r.band.bandLow}, {"max", r.band.bandHigh}}},
                {"wanted", {{"m", r.wanted.m}, {"n", r.wanted.n}}},
                {"segments", segments},
                {"clean_inputs", rangesJson(report.cleanInputs, "fin_min", "fin_max")}};
    // Windows and crossings belong to a bandwidth. Without one the three keys are absent
    // altogether, which differs from a bandwidth that yields empty lists.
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

std::string zonesList(const std::vector<plan::CleanRange>& zones)
{
    std::string out;
    char line[160];
    for (const plan::CleanRange& z : zones) {
        // Each number is padded to the width of its heading, and the format's precision bounds its
        // length, so three of them stay far below 160 characters. The bound texts have no such
        // limit and are therefore appended to the string instead of going through the buffer.
        std::snprintf(line, sizeof line, "%-14.10g %-14.10g %-12.6g ", z.from, z.to, z.to - z.from);
        out += line + boundText(z.below, "IF limit") + " .. " + boundText(z.above, "IF limit") + '\n';
    }
    // The heading goes in front only once there are rows; an empty result gives a sentence instead
    // of a heading with nothing below it.
    if (zones.empty())
        out = "No clean IF zone in the range.\n";
    else
        out.insert(0, "IF from        IF to          width        closed by (below .. above)\n");
    return out;
}

std::string zonesCsv(const std::vector<plan::CleanRange>& zones)
{
    return rangesCsv("if_min,if_max,below,above\n", zones, "IF limit");
}

std::string zonesJson(const std::vector<plan::CleanRange>& zones)
{
    return json{{"zones", rangesJson(zones, "if_min", "if_max")}}.dump(2) + '\n';
}

} // namespace kalvo
