// The planning results as the command-line tools print them and Python reads them: CSV tables, JSON, and
// the words of a refusal.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/chain.h"
#include "plan/emissions.h"
#include "plan/fields.h"
#include "plan/fixed_lo.h"
#include "plan/if_search.h"
#include "plan/plan_text.h"
#include "plan/refusal.h"
#include "plan/responses.h"
#include "plan/tuning.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace kalvo::plan {

std::string segmentsCsv(const plan::SegmentResult& result);
// Empty unless some row read the output filter beyond its measured data.
std::string outsideDataWarning(const plan::SegmentResult& result);
std::string windowsCsv(const std::vector<plan::CleanRange>& windows);
std::string crossingsCsv(const std::vector<plan::Crossing>& crossings);

struct FixedLoReport {
    const plan::SegmentResult* segments = nullptr;
    std::vector<plan::CleanRange> cleanInputs;
    std::optional<double> bandwidth; // windows and crossings only with a bandwidth
    std::vector<plan::CleanRange> windows;
    std::vector<plan::Crossing> crossings;
};
std::string fixedLoJson(const FixedLoReport& report);

// m,n,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,input_referred_dbm,margin_db,mask_margin_db,
// name,inverted; empty cells where a value does not apply.
std::string responsesCsv(const plan::ResponsePlan& plan);
std::string responsesJson(const plan::ResponsePlan& plan);
// Empty unless some response read the preselector beyond its measured data.
std::string responsesOutsideDataWarning(const plan::ResponsePlan& plan);

// A tuned receiver: m,n,ft_min,ft_max,low_at_ft_min,high_at_ft_min,low_at_ft_max,high_at_ft_max,
// suppression,name; m,n,ft_min,ft_max,ft_exact,suppression; ft_min,ft_max,below,above; and all as JSON.
std::string tunedResponsesCsv(const plan::TunePlan& plan);
std::string birdiesCsv(const plan::TunePlan& plan);
std::string tuningRangesCsv(const plan::TunePlan& plan);
std::string tuneJson(const plan::TunePlan& plan);

// A transmitter's emissions, the least margin first: m,n,fout_min,fout_max,ft_at_worst,level_dbc,level_dbm,
// limit_dbm,margin_db,name (the levels and margin empty where the table has none); the first row alone;
// the compliant tuned ranges ft_min,ft_max,below,above; and all as JSON.
std::string emissionsCsv(const plan::EmissionPlan& plan);
std::string worstEmissionCsv(const plan::EmissionPlan& plan);
std::string emissionRangesCsv(const plan::EmissionPlan& plan);
std::string emissionsJson(const plan::EmissionPlan& plan);

// A chain's paths: CSV path,fin_min,fin_max,fout_min,fout_max,suppression,worst_fin,inverted; JSON with
// every stage's frequencies and filter.
std::string chainCsv(const plan::ChainPlan& plan);
std::string chainJson(const plan::ChainPlan& plan);
// The same, written row by row as they are made: what a limit of millions of paths needs.
void writeChainCsv(const plan::ChainPlan& plan, std::ostream& out);
void writeChainJson(const plan::ChainPlan& plan, std::ostream& out);
// "1995000 more paths count but are past the limit of 5000 listed (...)"; empty when none were left out.
std::string leftOutText(const plan::ChainPlan& plan);

std::string zonesList(const std::vector<plan::CleanRange>& zones);
std::string zonesCsv(const std::vector<plan::CleanRange>& zones);
std::string zonesJson(const std::vector<plan::CleanRange>& zones);

// How a refused fixed-LO plan is worded where the user gave its values as options (the command line, and
// Python, which answers in the same words): each line, and the command line's exit status (2: the values
// cannot be planned; 3: they are too large to calculate with).
struct RefusalReport {
    std::vector<std::string> lines;
    int exitCode = 2;
};
// The inputs are named as `front` names them ("--in-min" on the command line, "fin_min" in Python).
RefusalReport refusalReport(const Refusal& refusal, const SpurInputs& inputs, std::optional<double> outMin,
                            std::optional<double> outMax, FrontEnd front = FrontEnd::CommandLine);

} // namespace kalvo::plan
