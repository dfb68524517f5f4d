// One value of a design read or replaced by its JSON path ("tuning.if", "levels.table.rows[2][1]"), the
// paths the diff and the undo steps name. A replaced value is checked as a file is read, then every
// question the design answers is planned, so an edit is refused as the planner refuses it.
#pragma once

#include <atomic>
#include <memory>

#include "plan/design_plan.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvo::plan {

// The value at `path` as JSON text; none where the design holds nothing there.
std::optional<std::string> designValue(const DesignDocument& design, std::string_view path);

struct DesignEdit {
    DesignDocument design;
    std::string directory; // where its relative file names start
    std::string path;      // "responses.sensitivity_dbm"; objects missing on the way are made
    std::string value;     // JSON text; "null" removes the key
    // Set by another thread to stop the planning that checks the edit (Ctrl+C in Python).
    std::shared_ptr<const std::atomic<bool>> cancel{};
};

// The design edited, or the refusal naming the path (a wrong type, an unknown key) or the part that no
// longer plans.
tl::expected<DesignDocument, Refusal> editDesign(const DesignEdit& edit);

} // namespace kalvo::plan
