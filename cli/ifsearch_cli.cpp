#include "cli/ifsearch_cli.h"

#include "cli/cli_support.h"
#include "cli/plan_report.h"
#include "engine/version.h"
#include "plan/if_search.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <ostream>

namespace kalvo {
namespace {

constexpr std::string_view kUsage =
    "Usage: kalvo-ifsearch --band R0,R1,B,low|high[,TABLE] [--band ...] --if-min F --if-max F\n"
    "                      [--order K] [--floor DB] [--transpose] [--format list|csv|json]\n"
    "\n"
    "Finds the IFs at which a tunable receiver is free of spurs: for every band, a channel at f is tuned\n"
    "with the LO at f - IF (low) or f + IF (high) for every f in R0..R1, while an interferer may sit\n"
    "anywhere in R0..R1. An IF is clean when no counted product |M*Fin +- N*LO| of any band, other than the\n"
    "wanted Fin - LO, reaches the IF channel of width B, and the LO stays above zero. The clean zones are\n"
    "solved exactly, each with the band and product that close it on either side.\n"
    "\n"
    "Options:\n"
    "  --band R0,R1,B,SIDE[,TABLE]  a band: input edges, channel bandwidth, low or high side LO, and\n"
    "                    optionally a spur level table (rows |M| from 0, columns |N| from 0); with a\n"
    "                    table exactly the products it lists below the floor count. Repeat for more bands.\n"
    "  --if-min F, --if-max F  the IF range searched\n"
    "  --order K         without a table, every product with |M| and |N| up to K counts (default 5, 0..9)\n"
    "  --floor DB        with a table, a product counts when its level is below this (default 99)\n"
    "  --transpose       the tables are written LO harmonic by row\n"
    "  --format          list (default) the zones with their widths and what closes them\n"
    "                    csv  header if_min,if_max,below,above, one row per zone, 17 digits\n"
    "                    json the zones with their bounds\n"
    "  --help, --version\n"
    "\n"
    "Values must be complete numbers ('44', '-2.5', '1e3'); '.' is the decimal point.\n"
    "Exit status: 0 done; 2 a missing or bad value, band or level table; 4 the output could not be\n"
    "written. A closed pipe ends the program quietly.\n";

// "R0,R1,B,side[,table]"; the table's path may itself hold commas.
std::optional<plan::IfBand> parseBand(const std::string& text, bool transpose,
                                      std::map<std::string, std::shared_ptr<const plan::LevelTable>>& tables,
                                      std::ostream& err)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 4) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            break;
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(text.substr(start));
    const std::string band = quotedExcerpt(text);
    if (fields.size() < 4) {
        err << "kalvo-ifsearch: --band " << band << " needs R0,R1,B,low|high[,TABLE]\n";
        return std::nullopt;
    }
    plan::IfBand result;
    const char* names[] = {"R0", "R1", "B"};
    double* targets[] = {&result.r0, &result.r1, &result.bandwidth};
    for (int k = 0; k < 3; ++k) {
        const std::optional<double> v = parseWholeNumber(fields[static_cast<std::size_t>(k)]);
        if (!v) {
            err << "kalvo-ifsearch: --band " << band << ": " << names[k] << " needs a finite number, not "
                << quotedExcerpt(fields[static_cast<std::size_t>(k)]) << '\n';
            return std::nullopt;
        }
        *targets[k] = *v;
    }
    if (fields[3] == "low")
        result.side = plan::Side::Low;
    else if (fields[3] == "high")
        result.side = plan::Side::High;
    else {
        err << "kalvo-ifsearch: --band " << band << ": the side must be low or high, not "
            << quotedExcerpt(fields[3]) << '\n';
        return std::nullopt;
    }
    if (result.r0 > result.r1) {
        err << "kalvo-ifsearch: --band " << band << ": R0 is above R1\n";
        return std::nullopt;
    }
    if (result.bandwidth < 0) {
        err << "kalvo-ifsearch: --band " << band << ": the bandwidth cannot be negative\n";
        return std::nullopt;
    }
    if (fields.size() == 5) {
        const std::string& path = fields[4];
        if (path.empty()) {
            err << "kalvo-ifsearch: --band " << band << ": the table path after the last comma is empty\n";
            return std::nullopt;
        }
        auto& table = tables[path];
        if (!table) {
            auto loaded = plan::loadLevelTableFile(path, transpose);
            if (!loaded) {
                err << "kalvo-ifsearch: " << loaded.error() << '\n';
                return std::nullopt;
            }
            table = std::make_shared<const plan::LevelTable>(std::move(*loaded));
        }
        result.table = table;
    }
    return result;
}

} // namespace

int runIfSearchCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> bands, ifMin, ifMax, order, floor, format;
    bool help = false, version = false, transpose = false;
    CLI::App app{"", "kalvo-ifsearch"};
    app.set_help_flag();
    app.allow_extras();
    app.add_option("--band", bands)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    for (auto [name, values] :
         {std::pair{"--if-min", &ifMin}, std::pair{"--if-max", &ifMax}, std::pair{"--order", &order},
          std::pair{"--floor", &floor}, std::pair{"--format", &format}})
        app.add_option(name, *values)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--transpose", transpose);
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            return writeInformation("kalvo-ifsearch", kUsage, out, err);
        }
    }
    if (!parseCommandLine("kalvo-ifsearch", app, argc, argv, err))
        return 2;
    if (version) {
        return writeInformation("kalvo-ifsearch", "kalvo-ifsearch " + std::string(kVersion) + '\n', out, err);
    }

    plan::IfSearchInputs in;
    auto number = [&](const char* name, const std::vector<std::string>& values, double& target,
                      bool required) {
        if (values.empty()) {
            if (required)
                err << "kalvo-ifsearch: " << name << " is missing (see --help)\n";
            return !required;
        }
        if (values.size() > 1)
            err << "kalvo-ifsearch: warning: " << name << " is given more than once; the last value, "
                << quotedExcerpt(values.back()) << ", is used\n";
        const std::optional<double> v = parseWholeNumber(values.back());
        if (!v) {
            err << "kalvo-ifsearch: " << name << " needs a finite number, not "
                << quotedExcerpt(values.back()) << '\n';
            return false;
        }
        target = *v;
        return true;
    };
    if (!number("--if-min", ifMin, in.ifMin, true) || !number("--if-max", ifMax, in.ifMax, true) ||
        !number("--floor", floor, in.floor, false))
        return 2;
    if (!order.empty()) {
        if (order.size() > 1)
            err << "kalvo-ifsearch: warning: --order is given more than once; the last value, "
                << quotedExcerpt(order.back()) << ", is used\n";
        const std::optional<int> v =
            harmonicOption("kalvo-ifsearch", "--order", order.back(), 0, plan::kHighestUsedHarmonic, err);
        if (!v)
            return 2;
        in.order = *v;
    }
    if (in.ifMin > in.ifMax) {
        err << "kalvo-ifsearch: --if-min is above --if-max\n";
        return 2;
    }
    const std::string formatName = format.empty() ? "list" : format.back();
    if (formatName != "list" && formatName != "csv" && formatName != "json") {
        err << "kalvo-ifsearch: --format must be list, csv or json, not " << quotedExcerpt(formatName)
            << '\n';
        return 2;
    }
    if (bands.empty()) {
        err << "kalvo-ifsearch: no --band given (see --help)\n";
        return 2;
    }
    std::map<std::string, std::shared_ptr<const plan::LevelTable>> tables;
    for (const std::string& text : bands) {
        std::optional<plan::IfBand> band = parseBand(text, transpose, tables, err);
        if (!band)
            return 2;
        in.bands.push_back(std::move(*band));
    }

    const plan::IfSearchResult result = plan::searchIf(in);
    switch (result.error) {
    case plan::IfSearchError::None:
        break;
    case plan::IfSearchError::BadBand:
        err << "kalvo-ifsearch: band " << result.badBand + 1 << " is too large to calculate with\n";
        return 2;
    default:
        err << "kalvo-ifsearch: the IF range is too large to calculate with\n";
        return 2;
    }
    const std::string text = formatName == "csv"    ? zonesCsv(result.zones)
                             : formatName == "json" ? zonesJson(result.zones)
                                                    : zonesList(result.zones);
    return writeOutput("kalvo-ifsearch", text, out, err) ? 0 : 4;
}

} // namespace kalvo
