// The IF Search panel: the bands, the IF range and order, the clean zones found and their lanes.
#pragma once

#include "common/platform_services.h"
#include "plan/if_plan.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace kalvo {

class IfZonesView;

class IfPanel : public QWidget {
    Q_OBJECT
public:
    IfPanel(FileDialogs& files, QWidget* parent);
    // The search's values, or none with the mistakes shown.
    std::optional<IfValue> value();
    void show(std::shared_ptr<const plan::IfPlan> plan);
    void showProblems(const QStringList& problems);
    // The zone selected in the list, if any.
    std::optional<plan::CleanRange> selectedZone() const;
    IfBandsModel& bands() { return *m_bands; }
    IfZonesView& zonesView() { return *m_view; }
    PlanTableView* zonesList() const { return m_zonesView; }
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

signals:
    void searchRequested();

private:
    NumberField* ifMin = nullptr;
    NumberField* ifMax = nullptr;
    NumberField* order = nullptr;
    NumberField* floor = nullptr;
    void showZoneDetails();
    FileDialogs& m_files;
    IfBandsModel* m_bands = nullptr;
    PlanTableView* m_bandsView = nullptr;
    QLabel* m_error = nullptr;
    IfZonesView* m_view = nullptr;
    PlanRowsModel* m_zones = nullptr;
    PlanTableView* m_zonesView = nullptr;
    QLabel* m_details = nullptr;
    std::shared_ptr<const plan::IfPlan> m_plan;
};

} // namespace kalvo
