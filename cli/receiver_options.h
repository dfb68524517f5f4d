// The tuned receiver's options, shared by the commands that take one (tune, ifmap): the range, the IF
// channel, the side, the harmonic limits, the levels and the preselector.
#pragma once

#include "cli/planning_options.h"
#include "plan/tuning.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

struct ReceiverOptions {
    std::vector<std::string> band, ifCentre, bandwidth, guard, side, mx, nx, order, preselector, unit;
    LevelOptions levels;
};

// The options on `app`, --if among them when `withIf`; the planning options in `group`.
void addReceiverOptions(CLI::App& app, ReceiverOptions& o, bool withIf, const char* group);

// The receiver the options give (its IF from --if when `withIf`); none, with the reason said on `err`
// under `command`'s name, when they do not.
std::optional<plan::TuneRequest> receiverOf(const char* command, const ReceiverOptions& o,
                                            const PlanningReader& reader, bool withIf, std::ostream& err);

} // namespace kalvo
