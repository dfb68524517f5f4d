/*
 * Turns a command line into an IF search and writes the clean zones, or a graded map of them, as
 * text. The options are gathered as strings and checked during parsing, then each band is split
 * and given its level table, and the finished request goes to `planIf`. The list, csv and json
 * formats print the zones it returns, while map and ranked run a second plan on the request that
 * the first one hands back. Mistakes end the run with status 2 before any result is written, and a
 * failed write gives 4.
 */
#include "cli/ifsearch_cli.h"

#include "cli/cli_support.h"
#include "engine/version.h"
#include "plan/if_map.h"
#include "plan/if_plan.h"
#include "plan/plan_report.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

constexpr const char* kUsage =
    "Usage: kalvo-ifsearch --band R0,R1,B,low|high|sum[,TABLE] [--band ...] --if-min F --if-max F\n"
    "                      [--order K] [--floor DB] [--unknown count|ignore] [--transpose]\n"
    "                      [--format list|csv|json|map|ranked] [--top K] [--if-step S]\n"
    "                      [--min-margin M]\n";

// A worked case of the image: with f = 100 and IF = 10 on the high side the LO is 110, and an
// input at 120 = f + 2*IF also gives 120 - 110 = 10. On the low side the LO is 90, and the input
// at 80 does the same.
constexpr const char* kDescription =
    "Finds the IFs at which a tunable receiver is free of spurs: for every band, a channel at f is tuned\n"
    "with the LO at f - IF (low) or f + IF (high) for every f in R0..R1, while an interferer may sit\n"
    "anywhere in R0..R1. An IF is clean when no counted product |M*Fin +- N*LO| of any band reaches the IF\n"
    "channel of width B and the LO stays above zero; only the tuned channel itself is the wanted response,\n"
    "so its image (f + 2*IF high side, f - 2*IF low side) blocks like any other product. The clean zones\n"
    "are solved exactly, each with the band and product that close it on either side.";

// The statuses named here have to agree with the values that `runIfSearchCli` returns.
constexpr const char* kFooter =
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point.\n"
    "Exit status: 0 done; 2 a missing or bad value, band or level table; 4 the output could not be\n"
    "written. A closed pipe ends the program quietly.";

struct IfSearchOptions {
    // Even an option meant to be given once is a list, so that a repeat can be seen and warned
    // about. The values stay text until `runIfSearchCli` converts them.
    std::vector<std::string> bands, ifMin, ifMax, order, floor, unknown, format, top, step, minMargin;
    bool help = false, version = false, transpose = false;
};

// The parser keeps references to the members of `o`, so `o` must outlive `app`; both callers
// declare it first.
void describeOptions(CLI::App& app, IfSearchOptions& o)
{
    app.formatter(std::make_shared<ToolHelp>(kUsage, kDescription));
    app.footer(kFooter);
    // Called without a name, this removes CLI11's built-in help flag. Without it, adding
    // "-h,--help" below would clash with the existing one.
    app.set_help_flag();
    // Leftover words then do not make CLI11 throw, and `parseCommandLine` can refuse them in its
    // own words.
    app.allow_extras();
    // A list option would otherwise go on taking the words that follow it. Here each occurrence
    // takes exactly one value and all occurrences are kept, so two --band options give two
    // entries, while a second word after one --band is left over and refused.
    auto value = [&](const char* name, std::vector<std::string>& target, const char* type, const char* help) {
        return app.add_option(name, target, help)
            ->type_name(type)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    value("--band", o.bands, "R0,R1,B,SIDE[,TABLE]",
          "a band: input edges, channel bandwidth, low or high side LO (f - IF,\n"
          "f + IF) or sum (IF - f), and\n"
          "optionally a spur level table (rows |M| from 0, columns |N| from 0).\n"
          "Repeat for more bands.");
    value("--if-min", o.ifMin, "F", "lower end of the IF range searched")->check(finiteNumber());
    value("--if-max", o.ifMax, "F", "upper end of the IF range searched")->check(finiteNumber());
    // The field's own rule does the checking, without `allowAbove`, so an order past its highest
    // value is refused during parsing.
    value("--order", o.order, "K",
          "products without a known level count up to |M| and |N| of K\n(default 5, a whole number from 0 to "
          "9)")
        ->check(fieldValue(plan::FieldId::Order));
    value("--floor", o.floor, "DB", "a product with a level counts when it is below this (default 99)")
        ->check(finiteNumber());
    value("--unknown", o.unknown, "count|ignore",
          "products a band's table leaves out (default count, up to the order)")
        ->check(oneOf({"count", "ignore"}, "count or ignore"));
    app.add_flag("--transpose", o.transpose, "the tables are written LO harmonic by row");
    value("--format", o.format, "FORMAT",
          "list (default) the zones with their widths and what closes them\n"
          "csv  header if_min,if_max,below,above, one row per zone, 17 digits\n"
          "json the zones with their bounds\n"
          "map  graded: header if_min,if_max,margin_db,worst_ft,limited_by, the\n"
          "     weakest band's margin over the IF range (the clean zones at the floor)\n"
          "ranked  the best pieces first: rank,if_min,if_max,margin_db,limited_by,if_pick")
        ->check(oneOf({"list", "csv", "json", "map", "ranked"}, "list, csv, json, map or ranked"));
    value("--top", o.top, "K", "ranked: the most candidates (default 10)")->check(wholeNumber(1, 1000000));
    value("--if-step", o.step, "S",
          "ranked: each pick the multiple of S nearest its piece's centre; a piece\n"
          "holding none is left out")
        ->check(finiteNumber());
    value("--min-margin", o.minMargin, "M", "ranked: only pieces with a margin of M dB or more")
        ->check(finiteNumber());
    app.add_flag("-h,--help", o.help, "this text");
    app.add_flag("--version", o.version, "the program's version");
}

// "R0,R1,B,side[,table]"; the table's path may itself hold commas.
std::optional<plan::IfBand> parseBand(const std::string& text, bool transpose,
                                      std::map<std::string, std::shared_ptr<const plan::LevelTable>>& tables,
                                      std::ostream& err)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // At most four commas split the text, and the rest stays whole: "0,10,1,low,a,b.txt" gives 0,
    // 10, 1, low and "a,b.txt".
    while (fields.size() < 4) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            break;
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // The remainder is added even when it is empty. "0,10,1,low," therefore has an empty fifth
    // field, which is refused below, while "0,10,1,low" has four fields and no table.
    fields.push_back(text.substr(start));
    const std::string band = quotedExcerpt(text);
    if (fields.size() < 4) {
        err << "kalvo-ifsearch: --band " << band << " needs R0,R1,B,low|high|sum[,TABLE]\n";
        return std::nullopt;
    }
    plan::IfBand result;
    // The two arrays run in step with the first three fields: entry k names the value in a message
    // and says where it is stored.
    const char* names[] = {"R0", "R1", "B"};
    double* targets[] = {&result.r0, &result.r1, &result.bandwidth};
    for (int k = 0; k < 3; ++k) {
        // --band has no validator of its own, so its numbers are checked here, and only for being
        // complete and finite.
        const std::optional<double> v = parseWholeNumber(fields[static_cast<std::size_t>(k)]);
        if (!v) {
            err << "kalvo-ifsearch: --band " << band << ": " << names[k] << " needs a finite number, not "
                << quotedExcerpt(fields[static_cast<std::size_t>(k)]) << '\n';
            return std::nullopt;
        }
        *targets[k] = *v;
    }
    if (const std::optional<plan::Side> side = plan::parseSide(fields[3])) {
        result.side = *side;
    } else {
        err << "kalvo-ifsearch: --band " << band << ": the side must be low, high or sum, not "
            << quotedExcerpt(fields[3]) << '\n';
        return std::nullopt;
    }
    // There are either four or five fields by now, and the fifth is the table's path.
    if (fields.size() == 5) {
        const std::string& path = fields[4];
        if (path.empty()) {
            err << "kalvo-ifsearch: --band " << band << ": the table path after the last comma is empty\n";
            return std::nullopt;
        }
        // The lookup makes an empty entry for a new path, and the reference lets the load below
        // fill it. Bands naming the same path then share one table and the file is read once. The
        // path is enough as a key because `transpose` is the same for all bands of a run.
        auto& table = tables[path];
        if (!table) {
            auto loaded = plan::loadLevelTableFile(path, transpose);
            if (!loaded) {
                err << "kalvo-ifsearch: " << loaded.error().text << '\n';
                return std::nullopt;
            }
            table = std::make_shared<const plan::LevelTable>(std::move(*loaded));
        }
        result.table = table;
    }
    return result;
}

} // namespace

// The names come from a parser set up by the same `describeOptions` as the real run, so a new
// option shows up here without further work. Nothing is parsed.
std::vector<std::string> ifSearchOptionNames()
{
    IfSearchOptions o;
    CLI::App app{"", "kalvo-ifsearch"};
    describeOptions(app, o);
    return optionNames(app);
}

int runIfSearchCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    IfSearchOptions o;
    CLI::App app{"", "kalvo-ifsearch"};
    describeOptions(app, o);
    // This comes before parsing so that --help is answered even when required options are missing
    // or other words are wrong.
    if (const std::optional<int> answered = answerInformation(
            "kalvo-ifsearch", [&] { return app.help(); }, argc, argv, out, err))
        return *answered;
    if (!parseCommandLine("kalvo-ifsearch", app, argc, argv, err))
        return 2;
    auto last = [&](const char* name, const std::vector<std::string>& values) {
        return lastValue("kalvo-ifsearch", *app.get_option(name), values, err);
    };
    // Neither option is marked as required in CLI11, so their absence is found here. When both are
    // missing, only --if-min is named.
    for (auto [name, values] : {std::pair{"--if-min", &o.ifMin}, std::pair{"--if-max", &o.ifMax}})
        if (values->empty()) {
            err << "kalvo-ifsearch: " << name << " is missing (see --help)\n";
            return 2;
        }
    if (o.bands.empty()) {
        err << "kalvo-ifsearch: no --band given (see --help)\n";
        return 2;
    }
    plan::IfSearchInputs in;
    // Both dereferences rely on earlier steps: the loop above has shown that the lists are not
    // empty, and `finiteNumber` has accepted the text during parsing.
    in.ifMin = *parseWholeNumber(*last("--if-min", o.ifMin));
    in.ifMax = *parseWholeNumber(*last("--if-max", o.ifMax));
    // An option that was not given leaves the default of `IfSearchInputs` in place. The cast is
    // covered by the whole-number check on --order.
    if (const std::string* order = last("--order", o.order))
        in.order = static_cast<int>(*parseWholeNumber(*order));
    if (const std::string* floor = last("--floor", o.floor))
        in.floor = *parseWholeNumber(*floor);
    if (const std::string* unknown = last("--unknown", o.unknown))
        in.countUnknown = *unknown == "count";
    const std::string* format = last("--format", o.format);
    const std::string formatName = format ? *format : "list";
    std::map<std::string, std::shared_ptr<const plan::LevelTable>> tables;
    // The bands are added in command-line order, one for each text, so an index into `in.bands` is
    // also an index into `o.bands`. The refusals below depend on that.
    for (const std::string& text : o.bands) {
        std::optional<plan::IfBand> band = parseBand(text, o.transpose, tables, err);
        if (!band)
            return 2;
        in.bands.push_back(std::move(*band));
    }

    const plan::IfOutcome result = plan::planIf(std::move(in));
    if (!result) {
        // The plan's refusals in this tool's words: a band by the text it was given as.
        const plan::Refusal& r = result.error();
        using Kind = plan::Refusal::Kind;
        // A `band` of 0 or more picks the text that the user typed. The plan's own lead, up to and
        // including its first ": ", is cut off because the quoted band takes its place.
        if (r.kind == Kind::InvertedIfRange)
            err << "kalvo-ifsearch: --if-min is above --if-max\n";
        else if (r.band >= 0)
            err << "kalvo-ifsearch: --band " << quotedExcerpt(o.bands[static_cast<std::size_t>(r.band)])
                << ": " << r.text.substr(r.text.find(": ") + 2) << '\n';
        else
            err << "kalvo-ifsearch: " << r.text << '\n';
        return 2;
    }
    // The search has already succeeded for these formats too, so its refusals apply before the map
    // is made.
    if (formatName == "map" || formatName == "ranked") {
        const plan::IfMapOutcome map = plan::planIfSearchMap((*result)->request);
        if (!map) {
            err << "kalvo-ifsearch: " << map.error().text << '\n';
            return 2;
        }
        // The ranking options are read for map as well, although only the ranked text uses them;
        // the step check below thus applies to both formats.
        plan::Ranking ranking;
        if (const std::string* top = last("--top", o.top))
            ranking.top = static_cast<std::size_t>(*parseWholeNumber(*top));
        if (const std::string* step = last("--if-step", o.step))
            ranking.step = *parseWholeNumber(*step);
        if (const std::string* margin = last("--min-margin", o.minMargin))
            ranking.minMargin = *parseWholeNumber(*margin);
        // `finiteNumber` lets zero and negative steps through, so they are stopped here. A step
        // that was not given passes.
        if (ranking.step && !(*ranking.step > 0)) {
            err << "kalvo-ifsearch: --if-step must be above 0\n";
            return 2;
        }
        const std::string text =
            formatName == "map" ? plan::ifMapCsv(**map) : plan::ifMapRankedCsv(**map, ranking);
        return writeOutput("kalvo-ifsearch", text, out, err) ? 0 : 4;
    }
    const std::vector<plan::CleanRange>& zones = (*result)->zones;
    // The check on --format allows five names, and map and ranked have returned above, so the last
    // choice is left with list, given or by default.
    const std::string text = formatName == "csv"    ? zonesCsv(zones)
                             : formatName == "json" ? zonesJson(zones)
                                                    : zonesList(zones);
    return writeOutput("kalvo-ifsearch", text, out, err) ? 0 : 4;
}

} // namespace kalvo
