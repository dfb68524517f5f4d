// libFuzzer target: any bytes as a Touchstone file, a filter description, a mask and a plan file. What reads
// must give finite attenuations and increasing frequencies; a description or plan that reads must read back
// from its own text, and a plan's chain must plan or be refused.
#include "plan/filter.h"
#include "plan/mask.h"
#include "plan/plan_file.h"
#include "plan/touchstone.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kalvo::plan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (Unit unit : {Unit::Hz, Unit::GHz}) {
        auto read = readTouchstone(text, unit);
        if (!read) {
            if (read.error().text().size() > 400) // a bounded line, whatever the file held
                std::abort();
            continue;
        }
        if (read->f.empty() || read->f.size() != read->db.size())
            std::abort();
        for (std::size_t i = 0; i < read->f.size(); ++i)
            if (!std::isfinite(read->f[i]) || !std::isfinite(read->db[i]) ||
                (i > 0 && !(read->f[i] > read->f[i - 1])))
                std::abort();
        const Filter filter(*read, "fuzz.s2p");
        for (double f : {read->f.front() - 1, (read->f.front() + read->f.back()) / 2, read->f.back() + 1})
            if (!std::isfinite(filter.at(f)))
                std::abort();
    }
    if (auto description = parseAnalyticFilter(text)) {
        if (parseAnalyticFilter(analyticFilterText(*description)) != description)
            std::abort();
        const Filter filter(*description);
        for (double f : {0.0, 1e-300, 1.0, 1e300})
            if (std::isnan(filter.at(f)) || filter.at(f) < -1e-9)
                std::abort();
    } else if (description.error().size() > 400) {
        std::abort();
    }
    if (auto mask = readMask(text))
        (void)mask->at(0);
    if (auto plan = parsePlan(text)) {
        const std::string written = writePlan(*plan);
        if (parsePlan(written) != plan)
            std::abort();
        // Analytic filters and inline tables only: no file is opened.
        bool local = std::holds_alternative<std::string>(plan->stages.front().levels) ? false : true;
        for (const PlanStage& s : plan->stages)
            local = local && !std::holds_alternative<std::string>(s.levels) &&
                    (s.filter.empty() || isAnalyticFilterText(s.filter));
        local = local && (plan->preselector.empty() || isAnalyticFilterText(plan->preselector));
        if (local)
            if (auto request = chainRequestOf(*plan, "")) {
                // Small chains only, so one input stays quick.
                bool small = true;
                for (const ChainStage& s : request->stages)
                    small = small && s.mx <= 3 && s.nx <= 3;
                if (small)
                    (void)planChain(*request);
            }
    } else if (plan.error().text.size() > 1500) { // a bounded excerpt, each unreadable character escaped
        std::abort();
    }
    return 0;
}
