// The design report: one self-contained HTML page for a design review. Its title, Kalvo's version and the
// date; the worst margin and its cause at the top; every input, each file named with its SHA-256; the
// assumptions; and for each part the design holds, its chart (where the caller draws one) and its whole
// table, worst first. The same design gives the same page byte for byte but for the date line.
#pragma once

#include "plan/design_plan.h"

#include <functional>
#include <string>
#include <string_view>

namespace kalvo::plan {

struct ReportRequest {
    DesignRequest design; // the document and the folder its files are named from
    std::string title;    // the document's name
    std::string date;     // "2026-12-18 09:30"
    // The chart of a part as inline SVG; empty where there is none (the command line draws none).
    std::function<std::string(DesignPart, const DesignAnswer&)> chart{};
};

// Refused where a part of the design does not plan.
tl::expected<std::string, Refusal> designReport(const ReportRequest& request);

// The SHA-256 of `bytes`, 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

} // namespace kalvo::plan
