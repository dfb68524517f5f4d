// The planner's remembered settings, typed: one table names each key with its default, and reading gives
// values a window can use as they are (a table that does not read is the typical mixer, a flood of stored
// bands is cut short and said so).
#pragma once

#include "common/platform_services.h"
#include "plan/level_table.h"
#include "ui/planner/plan_tables.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kalvo {

struct PlannerSettings {
    QByteArray geometry;
    QByteArray splitter;
    int panel = 0;
    plan::LevelTable table; // the grid with its reference drive
    QString tableFile;      // the file it came from, empty for none
    QString drive;
    QString floor = QStringLiteral("99");
    bool countUnknown = true;
    bool feedthrough = false;
    bool hideUncounted = false;
    QString bandwidth = QStringLiteral("0.1");
    std::vector<IfBandRow> ifBands{IfBandRow{}};
    QString ifMin = QStringLiteral("1");
    QString ifMax = QStringLiteral("300");
    QString ifOrder;
    QString ifFloor = QStringLiteral("99");
    QString preFilter; // filter descriptions as the command line takes them; empty for none
    QString ifFilter;
    QString sensitivity;
    QString spanMin;
    QString spanMax;
    QString responsesMask; // the responses' limit mask file; part of the design, never of the settings
    QString tuneFrom = QStringLiteral("88");
    QString tuneTo = QStringLiteral("108");
    QString tuneIf = QStringLiteral("10.7");
    QString tuneBandwidth = QStringLiteral("0.2");
    QString tuneGuard = QStringLiteral("0");
    QString tuneOrder = QStringLiteral("5");
    // A design's separate harmonic limits (Mx, Nx), kept while the order shown is their larger; empty: the
    // order is both. Part of the design, never of the stored settings.
    QString tuneMx;
    QString tuneNx;
    QString tuneSide = QStringLiteral("high");
    QString tunePreselector;
    // The unit the planner's numbers, filters and files are read in: its own, whatever the main window
    // labels its axes with.
    QString unit = QStringLiteral("MHz");
    int chartMode = 0;
    QString planFile;        // the plan file last open, empty for none
    QStringList recentPlans; // most recent first
    // The settings held a design, as written before documents held it.
    bool storedDesign = false;
    // What reading left out, in words ("The settings held 100000 IF bands; ...").
    QString dropped;
};

// Restoring is kept prompt whatever the settings file holds: no one tunes this many bands at once.
inline constexpr int kMostStoredBands = 100;

// The table a first start shows: levels of a typical double-balanced mixer, to be replaced by the user's.
plan::LevelTable typicalMixer();

PlannerSettings readPlannerSettings(const SettingsGroup::Values& values);
SettingsGroup::Values writePlannerSettings(const PlannerSettings& settings);

} // namespace kalvo
