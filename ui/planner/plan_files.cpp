#include "ui/planner/plan_files.h"

#include "common/checked_save.h"
#include "plan/plan_file.h"
#include "ui/planner/chain_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <functional>

namespace kalvo {
namespace {

constexpr int kRecentPlans = 8;

} // namespace

PlanFiles::PlanFiles(QWidget& window, PlatformServices services, ChainPanel& chain)
    : QObject(&window), m_window(window), m_services(std::move(services)), m_chain(chain)
{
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
    };
    for (const PlanAction& a : actions) {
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
    return m_path.isEmpty() ? QString() : QFileInfo(m_path).path();
}

bool PlanFiles::mayDropChanges()
{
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
    return false;
}

void PlanFiles::setPath(const QString& path)
{
    m_path = path;
    m_window.setWindowTitle(path.isEmpty() ? tr("Spur Planner[*]")
                                           : tr("%1[*] - Spur Planner").arg(QFileInfo(path).fileName()));
    m_window.setWindowModified(false);
}

bool PlanFiles::newPlan()
{
    if (!mayDropChanges())
        return false;
    m_chain.setValue(exampleChain());
    setPath({});
    emit replaced();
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
    const auto plan = plan::readPlanFile(path.toStdString());
    if (!plan) {
        m_services.messages->showMessage(tr("Open Plan"), QString::fromStdString(plan.error().text));
        return false;
    }
    // A plan from someone else may name files anywhere on this machine: say which, before they are read.
    const std::vector<std::string> outside =
        plan::filesOutsideFolder(*plan, plan::folderOf(path.toStdString()));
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
    m_chain.setValue(*plan);
    setPath(path);
    remember(path);
    emit replaced();
    return true;
}

bool PlanFiles::savePlan()
{
    return m_path.isEmpty() ? savePlanAs() : writeTo(m_path);
}

std::optional<plan::PlanDocument> PlanFiles::planToSave()
{
    std::optional<plan::PlanDocument> plan = m_chain.value();
    if (!plan)
        m_services.messages->showMessage(
            tr("Save Plan"), tr("A field of the Chain panel has a mistake; mend it to save the plan."));
    return plan;
}

bool PlanFiles::savePlanAs()
{
    if (!planToSave())
        return false;
    const std::optional<QString> chosen =
        m_services.files->saveFile(&m_window, tr("Save Plan As"), tr("Kalvo plans (*.json)"));
    if (!chosen)
        return false;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    return writeTo(path);
}

bool PlanFiles::writeTo(const QString& path)
{
    const std::optional<plan::PlanDocument> plan = planToSave();
    if (!plan)
        return false;
    const auto saved = saveChecked(path, QByteArray::fromStdString(plan::writePlan(*plan)));
    if (!saved) {
        m_services.messages->showMessage(
            tr("Save Plan"), tr("The plan could not be saved to %1: %2. Nothing there was changed.")
                                 .arg(QDir::toNativeSeparators(path), saved.error()));
        return false;
    }
    setPath(path);
    remember(path);
    emit replaced(); // files beside the plan are now found beside its new place
    return true;
}

void PlanFiles::restore(const QString& lastPlan, const QStringList& recent)
{
    m_recent = recent;
    showRecent();
    setPath({});
    if (lastPlan.isEmpty())
        return;
    const auto plan = plan::readPlanFile(lastPlan.toStdString());
    if (!plan) {
        // Said, as Open says it, and kept among the recent plans to try again once it reads.
        m_services.messages->showMessage(
            tr("Open Plan"),
            tr("The plan last worked on could not be opened; the example stands in its place.\n%1")
                .arg(QString::fromStdString(plan.error().text)));
        if (!m_recent.contains(QFileInfo(lastPlan).absoluteFilePath()))
            remember(lastPlan);
        return;
    }
    m_chain.setValue(*plan);
    setPath(lastPlan);
}

void PlanFiles::remember(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_recent.removeAll(absolute);
    m_recent.prepend(absolute);
    while (m_recent.size() > kRecentPlans)
        m_recent.removeLast();
    showRecent();
}

void PlanFiles::showRecent()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    for (int k = 0; k < m_recent.size(); ++k) {
        const QString path = m_recent.at(k);
        QAction* action = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(k + 1).arg(QDir::toNativeSeparators(path)), this, [this, path] {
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
