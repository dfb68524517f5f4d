// The design document the planner edits: New, Open, Save, Save As and Recent Plans, Undo and Redo over
// its values, the window's title with its unsaved mark, and the question before unsaved changes are
// dropped. The window gives it the design its panels hold and shows the one it is given.
#pragma once

#include "common/platform_services.h"
#include "plan/design_file.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kalvo {

class ChainPanel;
class DesignRecovery;

// How the files reach the window's panels: the design they hold (its chain is the Chain panel's), and a
// design to show in them.
struct DesignHooks {
    std::function<plan::DesignDocument()> current;
    std::function<void(const plan::DesignDocument&)> show;
    // The panel (besides the Chain) whose field has a mistake, empty when none: the design it would give
    // lacks that part, so it is neither a step nor saved.
    std::function<QString()> mistake = [] { return QString(); };
};

class PlanFiles : public QObject {
    Q_OBJECT
public:
    // `window` carries the title and the unsaved mark; `chain` holds the plan's chain.
    PlanFiles(QWidget& window, PlatformServices services, ChainPanel& chain, DesignHooks hooks);

    // New Plan, Open Plan..., Save Plan, Save Plan As... and Recent Plans, added to `menu`.
    void addActions(QMenu& menu);
    // Undo and Redo, each naming its step, added to `menu`.
    void addEditActions(QMenu& menu);

    // A committed edit: the design as it now stands becomes a step to undo (none when nothing changed).
    void noteEdit();
    void undo();
    void redo();
    // "Undo tuning.if", or empty when there is nothing to undo.
    QString undoText() const;
    QString redoText() const;

    // Each asks before unsaved changes are dropped and says why when a file does not read or cannot be
    // written; false when nothing changed.
    bool newPlan();
    bool openPlan(const QString& path = {});
    bool savePlan();
    bool savePlanAs();
    // File > Compare With...: what differs between the design shown and a plan file, inputs first, then the
    // results that moved; said in a message. False when nothing was compared.
    bool compareWith(const QString& path = {});
    // True when there are no unsaved changes, or the user saved them or let them go; false keeps them.
    bool mayDropChanges();

    const QString& path() const { return m_path; } // empty: not saved yet
    // The folder the plan's files are named from; empty for a plan not saved yet.
    QString folder() const;
    const QStringList& recent() const { return m_recent; }
    // From the settings: the recent plans, and the plan last worked on (one that no longer reads is said,
    // stays among the recent plans, and leaves the panel as it is); then a copy of unsaved work a run that
    // did not close cleanly left is offered.
    void restore(const QString& lastPlan, const QStringList& recent);
    // The design shown was never saved in a file (it came from settings written before documents held it):
    // marked unsaved, so closing asks for it.
    void neverSaved();
    // The window closes cleanly: the copy of unsaved work goes.
    void closed();
    // Writes the copy of unsaved work now (it is otherwise written every few seconds while there is some).
    void keepRecovery();
    // Where the copy of unsaved work is kept; empty where the settings keep no files.
    QString recoveryPath() const;

signals:
    // Another plan, or the same one at another path, stands in the panel: plan it again.
    void replaced();

private:
    // The design, or none (and why, said) while a field of the Chain panel has a mistake.
    std::optional<plan::DesignDocument> planToSave();
    bool writeTo(const QString& path);
    void restoreLast(const QString& lastPlan, const QStringList& recent);
    void setPath(const QString& path);
    // Shows `design` in the panels without recording it as an edit.
    void show(const plan::DesignDocument& design);
    // A fresh history starting at `design`, which is also what is saved.
    void resetHistory(const plan::DesignDocument& design);
    // The design as the history knows it (the window's, with the Chain panel's chain where it reads).
    std::optional<plan::DesignDocument> currentDesign() const;
    // The unsaved mark: the design differs from the one saved or opened (the mixer follows the main window
    // and is no edit of the planner's).
    void markUnsaved();
    void markUnsaved(const std::optional<plan::DesignDocument>& design);
    void updateEditActions();
    void remember(const QString& path);
    void showRecent();

    QWidget& m_window;
    PlatformServices m_services;
    ChainPanel& m_chain;
    DesignHooks m_hooks;
    QMenu* m_recentMenu = nullptr;
    DesignRecovery* m_recovery = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    // Every committed design, oldest first; m_at is the one shown.
    std::vector<plan::DesignDocument> m_history;
    std::size_t m_at = 0;
    plan::DesignDocument m_saved; // as last saved or opened
    bool m_showing = false;       // panels being set from a design: their change signals are no edits
    QString m_path;
    QStringList m_recent;
};

} // namespace kalvo
