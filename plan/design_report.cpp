/*
 * Builds one HTML page that records a design: it plans each answerable part, then writes the worst
 * spurs, the inputs with the hashes of the files named, the assumptions and the result tables. All
 * parts are planned before any HTML is made, so a single refusal yields no partial page. Tables
 * are taken from the CSV text of answerText, parsed back into cells, ranked where a column is
 * named and escaped on the way out. The headlines instead read the plans themselves, each part
 * keeping to its own quantity.
 */
#include "plan/design_report.h"

#include "engine/version.h"
#include "plan/detail/plan_json.h"
#include "plan/plan_report.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kalvo::plan {
namespace {

std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // The cast to unsigned char matters: where char is signed, the bytes of a non-ASCII UTF-8
        // character are negative and would otherwise pass as control characters.
        default:
            // A control character (a line break in a clock's name) is shown by its picture, never raw.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                // The pictures start at U+2400 in the order of the control codes, so a line feed,
                // 0x0A, is written as a reference to U+240A, while delete has its own at U+2421.
                // The text takes 8 characters and a terminator, within the 12.
                char picture[12];
                std::snprintf(picture, sizeof picture, "&#x%04X;",
                              c == 0x7F ? 0x2421u : 0x2400u + static_cast<unsigned char>(c));
                out += picture;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// One CSV line's fields, quotes undone.
std::vector<std::string> csvCells(std::string_view line)
{
    // Starts with one empty cell so that back() is valid from the first character; an empty line
    // gives one empty cell, and a trailing comma adds an empty last one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, so the second is skipped: "a""b"
            // gives a"b. A lone one closes the field.
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                cells.back() += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

using Table = std::vector<std::vector<std::string>>; // the header first

Table tableOf(const std::string& csv)
{
    // A row ends at a line break outside quotes: a quoted field may hold one.
    Table table;
    std::string_view rest(csv);
    while (!rest.empty()) {
        bool quoted = false;
        std::size_t end = 0;
        // A doubled quote flips the flag twice and leaves it as it was, so the scan needs no
        // special case for it.
        for (; end < rest.size() && (quoted || rest[end] != '\n'); ++end)
            if (rest[end] == '"')
                quoted = !quoted;
        table.push_back(csvCells(rest.substr(0, end)));
        // Steps over the line break. When the text ends in one, the rest is empty and no blank row
        // is added.
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    }
    return table;
}

double cellNumber(const std::string& cell)
{
    if (cell.empty())
        return std::numeric_limits<double>::infinity(); // unknown or none: after every number
    // stod throws on text that does not start with a number and on a number out of range; both
    // then sort last, like an empty cell, rather than ending the report.
    try {
        return std::stod(cell);
    } catch (...) {
        return std::numeric_limits<double>::infinity();
    }
}

// The rows worst first by `column` (smallest first), the rows marked wanted kept on top; stable otherwise.
void worstFirst(Table& table, std::string_view column)
{
    if (table.size() < 2)
        return;
    const auto& header = table.front();
    const auto at = std::find(header.begin(), header.end(), column);
    const auto name = std::find(header.begin(), header.end(), "name");
    if (at == header.end())
        return;
    const std::size_t k = static_cast<std::size_t>(at - header.begin());
    // Without a "name" column n equals the header's width, so the test n < row.size() fails for a
    // row no wider than the header and none counts as wanted.
    const std::size_t n = static_cast<std::size_t>(name - header.begin());
    auto wanted = [&](const std::vector<std::string>& row) { return n < row.size() && row[n] == "wanted"; };
    // Sorting starts after the header. Being stable, it keeps rows of equal value, or of no
    // number, in the order the CSV gave them: values 3, empty, 1, 3 come out as 1, 3, 3, empty.
    std::stable_sort(table.begin() + 1, table.end(), [&](const auto& a, const auto& b) {
        if (wanted(a) != wanted(b))
            return wanted(a);
        return cellNumber(k < a.size() ? a[k] : "") < cellNumber(k < b.size() ? b[k] : "");
    });
}

std::string htmlTable(const Table& table)
{
    std::string out = "<table>\n";
    for (std::size_t r = 0; r < table.size(); ++r) {
        out += "<tr>";
        for (const std::string& cell : table[r])
            out += (r == 0 ? "<th>" : "<td>") + escaped(cell) + (r == 0 ? "</th>" : "</td>");
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

// Every value the design gives, by its JSON path.
void flatten(const nlohmann::ordered_json& v, const std::string& path,
             std::vector<std::pair<std::string, std::string>>& out)
{
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            flatten(it.value(), path.empty() ? it.key() : path + '.' + it.key(), out);
    } else if (v.is_array() && !v.empty() && (v.front().is_object() || v.front().is_array())) {
        // Only an array whose first element is an object or array is opened, giving paths such as
        // chain.stages[1].levels; a list of plain values stays together as one entry.
        for (std::size_t k = 0; k < v.size(); ++k)
            flatten(v[k], path + '[' + std::to_string(k) + ']', out);
    } else {
        // dump() keeps a string's quotes, which tells the text "5" from the number 5. An empty
        // array is shown as []; an empty object leaves no entry.
        out.emplace_back(path, v.dump());
    }
}

// The files the design names: where in it, and the file.
std::vector<std::pair<std::string, std::string>> filesOf(DesignDocument d)
{
    // The design is taken by value because visitFileNames wants one it may change; here the names
    // are only read. The prefix dropped, "file:", has five characters.
    std::vector<std::pair<std::string, std::string>> files;
    visitFileNames(d, [&](const std::string& where, std::string& name) {
        files.emplace_back(where, name.starts_with("file:") ? name.substr(5) : name);
    });
    return files;
}

// What a part's rows are weighed in: each part's headline in its own quantity, and parts compared only
// with parts in the same one.
enum class Quantity { BelowWanted, AboveSensitivity, ToLimit };

const char* quantityWords(Quantity q)
{
    switch (q) {
    case Quantity::AboveSensitivity:
        return "margin above the sensitivity";
    case Quantity::ToLimit:
        return "margin to the limit";
    case Quantity::BelowWanted:
        break;
    }
    return "suppression below the wanted";
}

// An empty text means that no row had a finite value to weigh; headlineOf and the comparison
// across parts both test the text rather than the value.
struct Worst {
    double value = std::numeric_limits<double>::infinity();
    std::string text;
    Quantity quantity = Quantity::BelowWanted;
    std::size_t unknown = 0;   // counted rows of unknown level: never "no spur"
    std::string rows = "rows"; // what the part's rows are, for the count
};

// The part's weakest row in the part's own quantity: the least margin where the receiver's sensitivity
// gives margins (or an emission's to its limit), else the strongest spur (the least suppression below the
// wanted); and how many counted rows have no known level.
Worst worstOf(const DesignAnswer& answer)
{
    Worst worst;
    // Keeps the smallest finite value seen, and the first of equal ones. An infinite value is
    // passed over and does not count as unknown.
    auto consider = [&](double value, std::string text) {
        if (std::isfinite(value) && value < worst.value) {
            worst.value = value;
            worst.text = std::move(text);
        }
    };
    auto product = [](const Product& p) {
        std::string text = "(";
        text.append(std::to_string(p.m)).append(",").append(std::to_string(p.n)).append(")");
        return text;
    };
    switch (partOf(answer)) {
    case DesignPart::Chain: {
        const ChainPlan& chain = *std::get<0>(answer);
        worst.rows = "paths";
        for (const ChainPath& p : chain.paths) {
            if (p.wanted)
                continue;
            if (p.level.kind == LevelKind::Known)
                consider(p.level.suppression, "path " + pathText(p) + ": " + typedText(p.level.suppression) +
                                                  " dB below the wanted path");
            else
                ++worst.unknown;
        }
        // Those past the limit count too; where only unknown ones were left out, each is of unknown level.
        if (chain.leftOut > 0 && chain.leftOutLevel.kind != LevelKind::Known)
            worst.unknown += chain.leftOut;
        for (const ClockResponse& r : chain.clockResponses) {
            if (r.level.kind == LevelKind::Known)
                consider(r.level.suppression, "clock response " + clockResponseText(chain, r) + ": " +
                                                  typedText(r.level.suppression) +
                                                  " dB below the wanted path");
            else
                ++worst.unknown;
        }
        break;
    }
    case DesignPart::Responses: {
        const ResponsePlan& plan = *std::get<1>(answer);
        worst.rows = "responses";
        // One response with a margin is enough to weigh the whole part by margins. The choice is
        // made before the loop so that a margin of 10 dB is not compared with a suppression of 60
        // dB.
        const bool margins = std::any_of(plan.responses.begin(), plan.responses.end(),
                                         [](const Response& r) { return r.margin.has_value(); });
        worst.quantity = margins ? Quantity::AboveSensitivity : Quantity::BelowWanted;
        for (const Response& r : plan.responses) {
            if (r.name == ResponseName::Wanted)
                continue;
            const std::string name =
                "response " + product(r.product) + " " + std::string(responseNameText(r.name));
            if (margins && r.margin)
                consider(*r.margin, name + ": margin " + typedText(*r.margin) + " dB above the sensitivity");
            else if (!margins && r.level.kind == LevelKind::Known)
                consider(r.level.suppression,
                         name + ": " + typedText(r.level.suppression) + " dB below the wanted");
            else if (r.level.kind == LevelKind::Unknown)
                ++worst.unknown;
        }
        break;
    }
    case DesignPart::Tuning: {
        const TunePlan& plan = *std::get<2>(answer);
        worst.rows = "tuned responses and birdies";
        for (const TunedResponse& r : plan.responses) {
            if (r.level.kind == LevelKind::Known)
                consider(r.level.suppression, "tuned response " + product(r.product) + ": " +
                                                  typedText(r.level.suppression) + " dB below the wanted");
            else
                ++worst.unknown;
        }
        for (const Birdie& b : plan.birdies) {
            if (b.level.kind == LevelKind::Known)
                consider(b.level.suppression, "birdie " + product(b.product) + ": " +
                                                  typedText(b.level.suppression) + " dB below the wanted");
            else
                ++worst.unknown;
        }
        break;
    }
    // An IF search is reported by its zones and has no spur rows to weigh, so the empty result
    // stands; designReport does not ask for it.
    case DesignPart::IfSearch:
        break;
    case DesignPart::Emissions:
        worst.quantity = Quantity::ToLimit;
        worst.rows = "emissions";
        for (const Emission& e : std::get<4>(answer)->emissions) {
            if (e.margin)
                consider(*e.margin, "emission " + product(e.product) + " " +
                                        std::string(emissionNameText(e.name)) + ": margin " +
                                        typedText(*e.margin) + " dB to its limit");
            else
                ++worst.unknown;
        }
        break;
    }
    return worst;
}

// One part's headline: its worst row, and what counts without a known level, said rather than dropped.
std::string headlineOf(const Worst& w)
{
    // Three cases: the worst row's text; no known level though unknown rows exist; nothing counted
    // at all. With three unknown paths and no known one it reads "no row of known level; 3 paths
    // of unknown level count".
    std::string text = w.text.empty() ? (w.unknown > 0 ? std::string("no row of known level")
                                                       : std::string("no counted spur"))
                                      : w.text;
    if (w.unknown > 0)
        text += "; " + std::to_string(w.unknown) + " " + w.rows + " of unknown level count";
    return text;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#111}table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:right;font-size:90%}th{background:#eee}"
    ".worst{font-size:120%;padding:0.5em;border:2px solid #a00}svg{max-width:100%;height:auto}";

} // namespace

// Lower-case hexadecimal, two digits a byte with the high half first: 0xAF gives "af". A SHA-256
// digest has 32 bytes, so it takes 64 digits.
std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int k = 0; k < length; ++k) {
        out += kHex[digest[k] >> 4];
        out += kHex[digest[k] & 15];
    }
    return out;
}

tl::expected<std::string, Refusal> designReport(const ReportRequest& request)
{
    const DesignDocument& d = request.design.design;
    std::vector<DesignAnswer> answers;
    for (const DesignPart part : answerableParts(d)) {
        // Each part gets its own copy, as planDesign consumes its request; the file cache is a
        // shared pointer, so the parts read through the same one. Setting the part also avoids the
        // refusal for a design that holds several.
        DesignRequest q = request.design;
        q.part = part;
        auto answer = planDesign(std::move(q));
        if (!answer)
            return tl::unexpected(std::move(answer.error()));
        answers.push_back(std::move(*answer));
    }
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       escaped(request.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    html += "<h1>" + escaped(request.title) + "</h1>\n";
    html += "<p>Kalvo " + escaped(kVersion) + "</p>\n";
    html += "<p>" + escaped(request.date) + "</p>\n";

    // Each part's worst in its own quantity; parts are weighed against each other only within one
    // quantity (a margin above a sensitivity is no suppression below the wanted).
    std::vector<std::pair<std::string, Worst>> worsts;
    for (const DesignAnswer& a : answers)
        if (partOf(a) != DesignPart::IfSearch)
            worsts.emplace_back(designPartName(partOf(a)), worstOf(a));
    html += "<div class=\"worst\">\n";
    if (worsts.empty())
        html += "<p>No part lists spurs.</p>\n";
    for (const auto& [part, w] : worsts)
        html += "<p>Worst of " + escaped(part) + " (" + quantityWords(w.quantity) +
                "): " + escaped(headlineOf(w)) + ".</p>\n";
    // A line appears only for a quantity in which two or more parts have a worst row. A chain at
    // 62 dB and a tuning at 55 dB, both below the wanted, give the tuning's row; a lone emissions
    // part adds nothing to its own line above.
    for (const Quantity q : {Quantity::BelowWanted, Quantity::AboveSensitivity, Quantity::ToLimit}) {
        const std::pair<std::string, Worst>* least = nullptr;
        std::size_t parts = 0;
        for (const auto& entry : worsts)
            if (entry.second.quantity == q && !entry.second.text.empty()) {
                ++parts;
                if (!least || entry.second.value < least->second.value)
                    least = &entry;
            }
        if (parts > 1)
            html += "<p>Least " + std::string(quantityWords(q)) + " of the design: " + escaped(least->first) +
                    ", " + escaped(least->second.text) + ".</p>\n";
    }
    html += "</div>\n";

    html += "<h2>Inputs</h2>\n";
    std::vector<std::pair<std::string, std::string>> values;
    // Read back from the design's own written form, so the list follows whatever writeDesign puts
    // in the file, with no second list of fields to keep in step.
    flatten(nlohmann::ordered_json::parse(writeDesign(d)), "", values);
    Table inputs{{"input", "value"}};
    for (auto& [path, value] : values)
        inputs.push_back({path, value});
    html += htmlTable(inputs);
    Table files{{"input", "file", "SHA-256"}};
    for (const auto& [where, name] : filesOf(d)) {
        const std::string path = resolved(name, request.design.directory);
        // A file that cannot be read has the reason in the place of its hash and does not stop the
        // report. The table shows the name as the design gives it; only the read uses the resolved
        // path.
        const auto text = readTextFile(path);
        files.push_back({where, name, text ? sha256Hex(*text) : "cannot read: " + text.error().text()});
    }
    if (files.size() > 1)
        html += htmlTable(files);

    html += "<h2>Assumptions</h2>\n<ul>\n";
    if (d.levels)
        html +=
            "<li>Floor " + typedText(d.levels->floor) + " dB; unknown levels " +
            (d.levels->countUnknown ? "count" : "do not count") + "; drive " +
            (d.levels->drive ? typedText(*d.levels->drive) + " dBm" : std::string("as the table was taken")) +
            ".</li>\n";
    html += "<li>Edges are exact (closed form); with measured or ideal filters worst cases are exact, with "
            "analytic filters within 1e-6 dB.</li>\n";
    html += "<li>Frequencies in " + std::string(unitName(d.unit)) + ".</li>\n</ul>\n";

    for (const DesignAnswer& a : answers) {
        const DesignPart part = partOf(a);
        html += "<h2>" + escaped(designPartName(part)) + "</h2>\n";
        // The chart is inserted as it comes, without escaping, so the callback must return
        // finished markup and escape any names in it itself.
        if (request.chart)
            html += request.chart(part, a);
        std::vector<std::pair<std::string, std::string_view>> tables; // format, column to rank by
        // Each format named must be one that answerFormats lists for the part, as the text is
        // dereferenced below without a test. An empty column keeps the order of the CSV.
        switch (part) {
        case DesignPart::Chain:
            tables = {{"csv", ""}};
            break;
        case DesignPart::Responses:
            tables = {{"csv", d.responses && d.responses->sensitivity ? "margin_db" : "suppression"}};
            break;
        case DesignPart::Tuning:
            tables = {{"responses", "suppression"}, {"birdies", "suppression"}, {"ranges", ""}};
            break;
        case DesignPart::IfSearch:
            tables = {{"csv", ""}};
            break;
        case DesignPart::Emissions:
            tables = {{"emissions", ""}, {"ranges", ""}}; // already the least margin first
            break;
        }
        for (const auto& [format, column] : tables) {
            Table table = tableOf(*answerText(a, format));
            if (!column.empty())
                worstFirst(table, column);
            if (tables.size() > 1)
                html += "<h3>" + format + "</h3>\n";
            html += htmlTable(table);
        }
    }
    return html + "</body>\n</html>\n";
}

} // namespace kalvo::plan
