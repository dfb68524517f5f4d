/*
 * Keeps one plan document in step with its file, its undo history and the planner window. An edit
 * comes in through noteEdit, which reads the panels with currentDesign and adds a step; undo,
 * redo, New, Open and the restore at start go the other way, through show, while m_showing keeps
 * the panels' signals from counting as edits. The unsaved mark compares the panels with m_saved,
 * which both resetHistory and setPath move. Loading from a file sets m_path first, then shows the
 * design, starts the history and calls setPath. Comparisons leave the mixer out.
 */
#include "ui/planner/plan_files.h"

#include "common/checked_save.h"
#include "plan/design_diff.h"
#include "plan/plan_file.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/design_recovery.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <functional>

namespace kalvo {
namespace {

constexpr int kRecentPlans = 8;
// Steps kept to undo; a design is small, so this is far more than a session needs.
constexpr std::size_t kMostSteps = 500;

// The mixer follows the main window's calculations: no edit of the planner's, and never undone here.
plan::DesignDocument withoutMixer(plan::DesignDocument d)
{
    d.mixer.reset();
    return d;
}

// "tuning.if", "levels.table.rows[2][1] and 1 more": what a step changed, by its place in the document.
QString stepName(const plan::DesignDocument& a, const plan::DesignDocument& b)
{
    // The mixer goes from both sides, so that a change made in the main window does not turn up in
    // the name of a step.
    const std::vector<plan::InputChange> changes = plan::inputChanges(withoutMixer(a), withoutMixer(b));
    // With no change listed there is no path to quote, and front() below needs at least one.
    if (changes.empty())
        return PlanFiles::tr("Edit");
    QString name = QString::fromStdString(changes.front().path);
    // Three changes give the first path and " and 2 more"; the count goes in through %n, so a
    // translation can choose its plural form.
    if (changes.size() > 1)
        name += PlanFiles::tr(" and %n more", nullptr, static_cast<int>(changes.size() - 1));
    return name;
}

} // namespace

// The window is the QObject parent, so this object goes when the window does. The history starts
// empty: the first resetHistory or noteEdit gives it a first step, and the code below has to bear
// an empty one until then.
PlanFiles::PlanFiles(QWidget& window, PlatformServices services, ChainPanel& chain, DesignHooks hooks)
    : QObject(&window), m_window(window), m_services(std::move(services)), m_chain(chain),
      m_hooks(std::move(hooks))
{
}

// Until this has run, m_undo and m_redo are null and updateEditActions does nothing. The call at
// the end brings the new actions in line with a history that may already hold steps.
void PlanFiles::addEditActions(QMenu& menu)
{
    m_undo = menu.addAction(tr("&Undo"), this, &PlanFiles::undo);
    m_undo->setObjectName(QStringLiteral("actUndo"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = menu.addAction(tr("&Redo"), this, &PlanFiles::redo);
    m_redo->setObjectName(QStringLiteral("actRedo"));
    // Ctrl+Shift+Z and Ctrl+Y alike, as both are in use.
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    updateEditActions();
}

std::optional<plan::DesignDocument> PlanFiles::currentDesign() const
{
    // The chain and the other panels are checked before the design is read, so a design lacking a
    // part gets into neither the history nor a file.
    if (!m_chain.value() || !m_hooks.mistake().isEmpty())
        return std::nullopt;
    return m_hooks.current();
}

void PlanFiles::noteEdit()
{
    // Without this, the panels filled by an undo would come back here as a new edit and cut off
    // the steps to redo.
    if (m_showing)
        return;
    const std::optional<plan::DesignDocument> design = currentDesign();
    // A field with a mistake adds no step: the last good design stays the current one, and the
    // window is marked as unsaved.
    if (!design) {
        markUnsaved(design);
        return;
    }
    // The first design seen becomes both the first step and the saved one, so it does not mark the
    // window.
    if (m_history.empty()) {
        resetHistory(*design);
        return;
    }
    // At most the mixer differs. The current step takes the new mixer in place, and the steps to
    // redo stay.
    if (withoutMixer(*design) == withoutMixer(m_history[m_at])) {
        m_history[m_at].mixer = design->mixer;
        markUnsaved(design);
        return;
    }
    // A new edit drops what could be redone: with five steps and m_at at 2, steps 3 and 4 go and
    // the new design becomes step 3.
    m_history.resize(m_at + 1);
    m_history.push_back(*design);
    // Past the limit the oldest step goes: 501 become 500 and m_at is 499. It is worked out after
    // the erase, which moves every step down by one.
    if (m_history.size() > kMostSteps)
        m_history.erase(m_history.begin());
    m_at = m_history.size() - 1;
    markUnsaved(design);
    updateEditActions();
}

void PlanFiles::undo()
{
    // m_at is 0 at the first step and also with no history at all, so one test covers both.
    if (m_at == 0)
        return;
    // The place in the history moves before show, so that whoever hears replaced() and asks
    // undoText gets the new answer.
    --m_at;
    show(withoutMixer(m_history[m_at])); // the main window's inputs stay as they are
    markUnsaved();
    updateEditActions();
}

void PlanFiles::redo()
{
    // Written as m_at + 1, since size() - 1 would wrap round to a huge number for an empty
    // history.
    if (m_at + 1 >= m_history.size())
        return;
    ++m_at;
    show(withoutMixer(m_history[m_at]));
    markUnsaved();
    updateEditActions();
}

// A step is named by the two designs on either side of it: at step 2, undo compares 1 with 2 and
// redo compares 2 with 3.
QString PlanFiles::undoText() const
{
    return m_at == 0 ? QString() : tr("Undo %1").arg(stepName(m_history[m_at - 1], m_history[m_at]));
}

QString PlanFiles::redoText() const
{
    return m_at + 1 >= m_history.size() ? QString()
                                        : tr("Redo %1").arg(stepName(m_history[m_at], m_history[m_at + 1]));
}

void PlanFiles::updateEditActions()
{
    if (!m_undo)
        return;
    // An empty text means no step that way: the action is disabled and goes back to its plain
    // name.
    const QString undo = undoText(), redo = redoText();
    m_undo->setEnabled(!undo.isEmpty());
    m_undo->setText(undo.isEmpty() ? tr("&Undo") : undo);
    m_redo->setEnabled(!redo.isEmpty());
    m_redo->setText(redo.isEmpty() ? tr("&Redo") : redo);
}

void PlanFiles::show(const plan::DesignDocument& design)
{
    m_showing = true;
    m_hooks.show(design);
    // Lowered before the signal, so that an edit made in answer to replaced() is recorded.
    m_showing = false;
    emit replaced();
}

// The design also becomes the saved one, which clears the mark. For work that is in no file,
// neverSaved or a noteEdit has to follow.
void PlanFiles::resetHistory(const plan::DesignDocument& design)
{
    m_history = {design};
    m_at = 0;
    m_saved = design;
    markUnsaved(design);
    updateEditActions();
}

void PlanFiles::neverSaved()
{
    // An empty document stands as the saved one, so a design with anything in it besides the mixer
    // is marked. The next setPath or resetHistory ends this.
    m_saved = {};
    markUnsaved();
}

void PlanFiles::markUnsaved()
{
    markUnsaved(currentDesign());
}

void PlanFiles::markUnsaved(const std::optional<plan::DesignDocument>& design)
{
    // With no design to compare, the window counts as changed, so mayDropChanges still asks.
    m_window.setWindowModified(!design || withoutMixer(*design) != withoutMixer(m_saved));
}

void PlanFiles::addActions(QMenu& menu)
{
    struct PlanAction {
        const char* name;
        QString text;
        QKeySequence::StandardKey key;
        std::function<void()> run;
    };
    const PlanAction actions[] = {
        {"actNewPlan", tr("&New Plan"), QKeySequence::New, [this] { newPlan(); }},
        {"actOpenPlan", tr("&Open Plan..."), QKeySequence::Open, [this] { openPlan(); }},
        {"actSavePlan", tr("&Save Plan"), QKeySequence::Save, [this] { savePlan(); }},
        {"actSavePlanAs", tr("Save Plan &As..."), QKeySequence::SaveAs, [this] { savePlanAs(); }},
        {"actCompareWith", tr("Co&mpare With..."), QKeySequence::UnknownKey, [this] { compareWith(); }},
    };
    for (const PlanAction& a : actions) {
        // The connection keeps its own copy of run, so the local array may go when this returns.
        // UnknownKey makes an empty shortcut: Compare With has none.
        QAction* action = menu.addAction(a.text, this, a.run);
        action->setObjectName(QLatin1String(a.name));
        action->setShortcut(a.key);
    }
    m_recentMenu = menu.addMenu(tr("Recent Plans"));
    m_recentMenu->setObjectName(QStringLiteral("mnuRecentPlans"));
    showRecent();
}

QString PlanFiles::folder() const
{
    // "plans/a.json" gives "plans" and "a.json" gives ".": a relative path stays relative, so
    // writeTo makes it absolute before comparing folders.
    return m_path.isEmpty() ? QString() : QFileInfo(m_path).path();
}

bool PlanFiles::mayDropChanges()
{
    // The answer rests on the window's own mark, so whatever changes the design or m_saved has to
    // call markUnsaved.
    if (!m_window.isWindowModified())
        return true;
    const QString name = m_path.isEmpty() ? tr("The new plan") : QFileInfo(m_path).fileName();
    switch (m_services.messages->askUnsaved(
        tr("Spur Planner"), tr("%1 has changes that are not saved. Save them first?").arg(name))) {
    case MessageBoxes::UnsavedChoice::Save:
        return savePlan(); // a save that fails or is cancelled keeps the changes and the window
    case MessageBoxes::UnsavedChoice::Discard:
        return true;
    case MessageBoxes::UnsavedChoice::Cancel:
        return false;
    }
    // Reached only by a value outside the three choices; the changes are kept.
    return false;
}

void PlanFiles::setPath(const QString& path)
{
    m_path = path;
    // Qt shows its unsaved mark at "[*]" while the window is modified; a title without it could
    // not show one.
    m_window.setWindowTitle(path.isEmpty() ? tr("Spur Planner[*]")
                                           : tr("%1[*] - Spur Planner").arg(QFileInfo(path).fileName()));
    // Setting the path declares the design in the panels saved, so this belongs after a load or a
    // write. While a field has a mistake m_saved stays as it was, and the window is marked.
    if (const std::optional<plan::DesignDocument> design = currentDesign())
        m_saved = *design;
    markUnsaved();
}

bool PlanFiles::newPlan()
{
    if (!mayDropChanges())
        return false;
    plan::DesignDocument fresh;
    fresh.chain = exampleChain();
    show(fresh);
    // The design is read back from the panels, not taken from `fresh`, so that a difference in how
    // the panels give it back does not count as an edit.
    if (const std::optional<plan::DesignDocument> design = currentDesign())
        resetHistory(*design);
    setPath({});
    return true;
}

bool PlanFiles::openPlan(const QString& given)
{
    if (!mayDropChanges())
        return false;
    QString path = given;
    if (path.isEmpty()) {
        const std::optional<QString> chosen =
            m_services.files->openFile(&m_window, tr("Open Plan"), tr("Kalvo plans (*.json);;All files (*)"));
        if (!chosen)
            return false;
        path = *chosen;
    }
    // A file that does not read ends here, before m_path, the panels or the history are touched:
    // the plan shown stays whole.
    const auto design = plan::readDesignFile(path.toStdString());
    if (!design) {
        m_services.messages->showMessage(tr("Open Plan"), QString::fromStdString(design.error().text));
        return false;
    }
    // Every file the design names is read as the tools read it; a table that does not read keeps the
    // design shown, rather than showing this one with another's table.
    if (const auto table = plan::designTable(*design, plan::folderOf(path.toStdString())); !table) {
        m_services.messages->showMessage(
            tr("Open Plan"), QStringLiteral("%1: %2").arg(path, QString::fromStdString(table.error().text)));
        return false;
    }
    // A plan from someone else may name files anywhere on this machine: say which, before they are read.
    const std::vector<std::string> outside =
        plan::filesOutsideFolder(*design, plan::folderOf(path.toStdString()));
    if (!outside.empty()) {
        QStringList names;
        for (const std::string& file : outside)
            names << QString::fromStdString(file);
        m_services.messages->showMessage(
            tr("Open Plan"),
            tr("This plan reads files outside its own folder:\n%1\nMessages about them do not "
               "quote what they hold.")
                .arg(names.join(QLatin1Char('\n'))));
    }
    m_path = path; // the panels read the design's files from its folder
    show(*design);
    if (const std::optional<plan::DesignDocument> shown = currentDesign())
        resetHistory(*shown);
    setPath(path);
    remember(path);
    return true;
}

bool PlanFiles::compareWith(const QString& given)
{
    QString path = given;
    if (path.isEmpty()) {
        const std::optional<QString> chosen = m_services.files->openFile(
            &m_window, tr("Compare With"), tr("Kalvo plans (*.json);;All files (*)"));
        if (!chosen)
            return false;
        path = *chosen;
    }
    // A mistake in a panel is said before the other file is read.
    const std::optional<plan::DesignDocument> shown = planToSave();
    if (!shown)
        return false;
    auto other = plan::readDesignFile(path.toStdString());
    if (!other) {
        m_services.messages->showMessage(tr("Compare With"), QString::fromStdString(other.error().text));
        return false;
    }
    // Each design goes with its own folder, as the same relative file name can mean different
    // files on the two sides.
    const auto diff =
        plan::diffDesigns({plan::DesignRequest{*shown, folder().toStdString()},
                           plan::DesignRequest{std::move(*other), plan::folderOf(path.toStdString())}});
    if (!diff) {
        m_services.messages->showMessage(tr("Compare With"), QString::fromStdString(diff.error().text));
        return false;
    }
    m_services.messages->showMessage(
        tr("Compare With"),
        diff->same()
            ? tr("The design shown and %1 are the same.").arg(QFileInfo(path).fileName())
            : tr("From the design shown to %1:\n%2")
                  .arg(QFileInfo(path).fileName(), QString::fromStdString(*plan::diffText(*diff, "text"))));
    return true;
}

bool PlanFiles::savePlan()
{
    return m_path.isEmpty() ? savePlanAs() : writeTo(m_path);
}

std::optional<plan::DesignDocument> PlanFiles::planToSave()
{
    std::optional<plan::DesignDocument> design = currentDesign();
    if (!design) {
        // currentDesign gives nothing for a mistake in the chain or in a panel the hook names, so
        // an empty name here leaves the Chain panel.
        const QString panel = m_hooks.mistake();
        m_services.messages->showMessage(
            tr("Save Plan"), tr("A field of the %1 panel has a mistake; mend it to save the plan.")
                                 .arg(panel.isEmpty() ? tr("Chain") : panel));
    }
    return design;
}

bool PlanFiles::savePlanAs()
{
    // Checked before the dialog, so that no name is asked for a plan that cannot be written;
    // writeTo reads the design again.
    if (!planToSave())
        return false;
    const std::optional<QString> chosen =
        m_services.files->saveFile(&m_window, tr("Save Plan As"), tr("Kalvo plans (*.json)"));
    if (!chosen)
        return false;
    QString path = *chosen;
    // "plan" becomes "plan.json", while "plan.v2" stays as it is, since "v2" counts as a suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    return writeTo(path);
}

bool PlanFiles::writeTo(const QString& path)
{
    std::optional<plan::DesignDocument> design = planToSave();
    if (!design)
        return false;
    // Into another folder, relative file names are rewritten to name the same files from there (a design
    // not saved before names them from the working folder).
    const QString to = QFileInfo(path).absolutePath();
    // Both sides are absolute: working in /work, a plan in "plans" saved to /work/plans/b.json has
    // not moved.
    const bool moved =
        QFileInfo(folder().isEmpty() ? QDir::currentPath() : folder()).absoluteFilePath() != to;
    const plan::DesignDocument shown = *design;
    if (moved)
        design = plan::movedDesign(std::move(*design), folder().toStdString(), to.toStdString());
    // A file chosen in a dialog arrives absolute: one inside the design's folder is named from it.
    design = plan::withRelativeNames(std::move(*design), to.toStdString());
    const bool renamed = moved || *design != shown;
    const auto saved = saveChecked(path, QByteArray::fromStdString(plan::writeDesign(*design)));
    // Returning here leaves m_path, m_saved and the history alone, so the window stays marked and
    // the work can be saved elsewhere.
    if (!saved) {
        m_services.messages->showMessage(
            tr("Save Plan"), tr("The plan could not be saved to %1: %2. Nothing there was changed.")
                                 .arg(QDir::toNativeSeparators(path), saved.error()));
        return false;
    }
    // Earlier steps hold file names from before the rewriting, so the history starts afresh at the
    // design as written. Without a renaming it is kept, and undo reaches back past the save.
    if (renamed) { // the panels show the names as saved
        m_path = path;
        show(*design);
        resetHistory(*design);
    }
    setPath(path);
    remember(path);
    closed();        // saved, the copy of unsaved work has nothing left to keep
    emit replaced(); // files beside the plan are now found beside its new place
    return true;
}

QString PlanFiles::recoveryPath() const
{
    return m_recovery ? m_recovery->path() : QString();
}

// The recovery object is made in restore; before that there is no copy to write, discard or give a
// path for.
void PlanFiles::keepRecovery()
{
    if (m_recovery)
        m_recovery->keep();
}

void PlanFiles::closed()
{
    if (m_recovery)
        m_recovery->discard();
}

void PlanFiles::restore(const QString& lastPlan, const QStringList& recent)
{
    // The last plan goes in first, so the planner has a design to stand on when no copy is offered
    // or the offer is not taken.
    restoreLast(lastPlan, recent);
    // The callbacks ask this object at each call, so the copy follows later edits and a later
    // change of path.
    m_recovery = new DesignRecovery(
        m_services.settings ? m_services.settings->folder() : QString(), m_services,
        [this] { return m_window.isWindowModified(); }, [this] { return currentDesign(); },
        [this] { return m_path.isEmpty() ? QString() : QFileInfo(m_path).absoluteFilePath(); }, this);
    const std::optional<plan::RecoveryCopy> recovered = m_recovery->offer(&m_window);
    if (!recovered)
        return;
    // Taken, the copy is unsaved work on top of the document it was edited as (never the one last open):
    // that document as saved is the step to undo to, and the window is marked.
    std::optional<plan::DesignDocument> saved;
    // A document that no longer reads is treated like none: the path stays empty and the copy is
    // shown as a plan never saved.
    if (!recovered->document.empty())
        if (auto read = plan::readDesignFile(recovered->document))
            saved = std::move(*read);
    m_path = saved ? QFile::decodeName(recovered->document.c_str()) : QString(); // its files' folder
    show(saved ? *saved : recovered->design);
    if (const std::optional<plan::DesignDocument> shown = currentDesign())
        resetHistory(*shown);
    setPath(m_path);
    // Has to follow setPath, which has just taken the design in the panels as saved.
    if (!saved)
        neverSaved();
    // With a saved document the history now gets a second step: the file's design at 0, the copy
    // at 1. Without one the copy is already step 0, and noteEdit only renews the mark.
    show(recovered->design);
    noteEdit();
    m_recovery->keep(); // this planner's copy holds the work now, before the other goes
    m_recovery->forgetOffered();
}

void PlanFiles::restoreLast(const QString& lastPlan, const QStringList& recent)
{
    m_recent = recent;
    showRecent();
    setPath({});
    if (lastPlan.isEmpty()) {
        if (const std::optional<plan::DesignDocument> shown = currentDesign())
            resetHistory(*shown);
        return;
    }
    const auto design = plan::readDesignFile(lastPlan.toStdString());
    if (!design) {
        // Said, as Open says it, and kept among the recent plans to try again once it reads.
        m_services.messages->showMessage(
            tr("Open Plan"),
            tr("The plan last worked on could not be opened; the example stands in its place.\n%1")
                .arg(QString::fromStdString(design.error().text)));
        // remember would move the plan to the front; one already listed keeps its place.
        if (!m_recent.contains(QFileInfo(lastPlan).absoluteFilePath()))
            remember(lastPlan);
        if (const std::optional<plan::DesignDocument> shown = currentDesign())
            resetHistory(*shown);
        return;
    }
    m_path = lastPlan;
    show(*design);
    if (const std::optional<plan::DesignDocument> shown = currentDesign())
        resetHistory(*shown);
    setPath(lastPlan);
}

void PlanFiles::remember(const QString& path)
{
    // In absolute form, one file reached by two relative names is one entry; removing it first
    // moves it to the front instead of listing it twice.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_recent.removeAll(absolute);
    m_recent.prepend(absolute);
    // A loop, as restoreLast takes the list from the settings at whatever length it has.
    while (m_recent.size() > kRecentPlans)
        m_recent.removeLast();
    showRecent();
}

void PlanFiles::showRecent()
{
    if (!m_recentMenu)
        return;
    // Built anew each time, since the numbers in the entries and their object names shift when the
    // list changes.
    m_recentMenu->clear();
    for (int k = 0; k < m_recent.size(); ++k) {
        const QString path = m_recent.at(k);
        QAction* action = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(k + 1).arg(QDir::toNativeSeparators(path)), this, [this, path] {
                // Tested before openPlan, so a plan that is gone leaves the list without a
                // question about unsaved changes.
                if (!QFileInfo::exists(path)) {
                    m_services.messages->showMessage(tr("Open Plan"), tr("%1 is no longer there.").arg(path));
                    m_recent.removeAll(path);
                    showRecent();
                    return;
                }
                openPlan(path);
            });
        action->setObjectName(QStringLiteral("actRecentPlan%1").arg(k + 1));
    }
    m_recentMenu->setEnabled(!m_recent.isEmpty());
}

} // namespace kalvo
