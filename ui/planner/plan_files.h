// The plan file the Chain panel edits: New, Open, Save, Save As and Recent Plans, the window's title with
// its unsaved mark, and the question before unsaved changes are dropped. The window asks it and is told
// when another plan stands in the panel.
#pragma once

#include "common/platform_services.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QMenu;
class QWidget;

namespace kalvo {

namespace plan {
struct PlanDocument;
}
class ChainPanel;

class PlanFiles : public QObject {
    Q_OBJECT
public:
    // `window` carries the title and the unsaved mark; `chain` holds the plan.
    PlanFiles(QWidget& window, PlatformServices services, ChainPanel& chain);

    // New Plan, Open Plan..., Save Plan, Save Plan As... and Recent Plans, added to `menu`.
    void addActions(QMenu& menu);

    // Each asks before unsaved changes are dropped and says why when a file does not read or cannot be
    // written; false when nothing changed.
    bool newPlan();
    bool openPlan(const QString& path = {});
    bool savePlan();
    bool savePlanAs();
    // True when there are no unsaved changes, or the user saved them or let them go; false keeps them.
    bool mayDropChanges();

    const QString& path() const { return m_path; } // empty: not saved yet
    // The folder the plan's files are named from; empty for a plan not saved yet.
    QString folder() const;
    const QStringList& recent() const { return m_recent; }
    // From the settings: the recent plans, and the plan last worked on (one that no longer reads is said,
    // stays among the recent plans, and leaves the panel as it is).
    void restore(const QString& lastPlan, const QStringList& recent);

signals:
    // Another plan, or the same one at another path, stands in the panel: plan it again.
    void replaced();

private:
    // The Chain panel's plan, or none (and why, said) while a field has a mistake.
    std::optional<plan::PlanDocument> planToSave();
    bool writeTo(const QString& path);
    void setPath(const QString& path);
    void remember(const QString& path);
    void showRecent();

    QWidget& m_window;
    PlatformServices m_services;
    ChainPanel& m_chain;
    QMenu* m_recentMenu = nullptr;
    QString m_path;
    QStringList m_recent;
};

} // namespace kalvo
