// A design's question: whichever part is asked (or the one it holds) planned, and its answer as the tools
// print it. The command line's `run`, Python's Plan.run, the report and the diff all ask it here.
#pragma once

#include "plan/design_file.h"

#include <atomic>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvo::plan {

struct DesignRequest {
    DesignDocument design;
    std::string directory;              // where its relative file names start
    std::optional<DesignPart> part{};   // none: the one part the design holds
    std::optional<std::size_t> limit{}; // a chain's most paths, in place of the document's
    std::shared_ptr<FileCache> files{};
    std::shared_ptr<const std::atomic<bool>> cancel{};
};

using DesignAnswer = std::variant<std::shared_ptr<const ChainPlan>, std::shared_ptr<const ResponsePlan>,
                                  std::shared_ptr<const TunePlan>, std::shared_ptr<const IfPlan>,
                                  std::shared_ptr<const EmissionPlan>>;

// Refused as the part's question refuses; also when the part asked is not in the design, or none was
// asked of a design holding several (the refusal names them) or none.
tl::expected<DesignAnswer, Refusal> planDesign(DesignRequest request);

DesignPart partOf(const DesignAnswer& answer);
// The formats a part's answer is printed in, the default first.
std::vector<std::string_view> answerFormats(DesignPart part);
// The answer as the tools print it; none for a format its part has not.
std::optional<std::string> answerText(const DesignAnswer& answer, std::string_view format);
// The same written to `out` as it is made (a chain row by row); false for a format its part has not.
bool writeAnswer(const DesignAnswer& answer, std::string_view format, std::ostream& out);

} // namespace kalvo::plan
