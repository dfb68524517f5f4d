// The design document and the planner's panels: a design made from what the panels hold (as their typed
// settings carry it), and a design's parts put back into those settings for the panels to show.
#pragma once

#include "plan/design_file.h"
#include "ui/planner/planner_settings.h"

#include <optional>

namespace kalvo {

// The panels' values as a design. A field that does not read as a number leaves its part out (the panel
// says why); the mixer is the main window's inputs.
plan::DesignDocument designFrom(const PlannerSettings& settings, const SpurInputs& inputs,
                                const std::optional<plan::PlanDocument>& chain, plan::Unit unit);

// The design's parts written over the settings' fields (parts the design lacks leave theirs as they are);
// `table` is the level table the design's file holds, where it names one.
void applyDesign(const plan::DesignDocument& design, PlannerSettings& settings,
                 const plan::LevelTable* table = nullptr);

// The main window's inputs the design's mixer gives.
SpurInputs inputsOf(const plan::MixerPart& mixer);

} // namespace kalvo
