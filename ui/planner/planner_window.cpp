#include "ui/planner/planner_window.h"

#include "common/window_front.h"
#include "ui/planner/chain_chart.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/chart_area.h"
#include "ui/planner/design_mapping.h"
#include "ui/planner/emissions_panel.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/identify_panel.h"
#include "ui/planner/nyquist_chart.h"
#include "ui/planner/panel_tabs.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/plan_files.h"
#include "ui/planner/planner_export.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/search_panel.h"
#include "ui/planner/spectrum_view.h"
#include "ui/planner/tuning_panel.h"
#include "ui/planner/tuning_view.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QSplitter>

namespace kalvo {

PlannerWindow::PlannerWindow(PlatformServices services, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmPlanner"));
    setWindowTitle(tr("Spur Planner"));
    m_state = new PlannerState(this);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("plannerSplitter"));
    m_charts = new ChartArea(m_splitter);
    m_chart = &m_charts->plan();
    m_normalised = &m_charts->normalised();
    m_tuningChart = &m_charts->tuning();
    m_chainChart = &m_charts->chain();

    m_tabs = PanelTabs::besideTheirList(*m_services.files, *m_services.messages, m_splitter);
    m_levels = &m_tabs->levels();
    m_windows = &m_tabs->windows();
    m_spectrum = &m_tabs->spectrum();
    m_if = &m_tabs->ifSearch();
    m_filters = &m_tabs->filters();
    m_responses = &m_tabs->responses();
    m_tuningPanel = &m_tabs->tuning();
    m_chainPanel = &m_tabs->chain();
    m_planFiles =
        new PlanFiles(*this, m_services, *m_chainPanel,
                      {[this] { return design(); }, [this](const plan::DesignDocument& d) { showDesign(d); },
                       [this] { return m_tabs->mistakenPanel(); }});
    // Half and half: the panels' side then shows all its tabs at 1280 pixels across.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({600, 600});
    setCentralWidget(m_splitter);
    buildMenus();
    resize(1200, 720);
    restoreSettings();
    wire();
}

PlannerWindow::~PlannerWindow() = default;

void PlannerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuPlannerFile"));
    m_planFiles->addActions(*file);
    file->addSeparator();
    QAction* exportChart = file->addAction(tr("Export C&hart..."), this, &PlannerWindow::exportChart);
    exportChart->setObjectName(QStringLiteral("actExportChart"));
    QAction* exportTable = file->addAction(tr("Export &Table..."), this, &PlannerWindow::exportTable);
    exportTable->setObjectName(QStringLiteral("actExportTable"));
    file->addAction(tr("Export Re&port..."), this, &PlannerWindow::exportReport)
        ->setObjectName(QStringLiteral("actExportReport"));
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("actClosePlanner"));
    close->setShortcut(QKeySequence::Close);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("mnuPlannerEdit"));
    m_planFiles->addEditActions(*edit);
    edit->addSeparator();
    QAction* copy = edit->addAction(tr("&Copy"), this, &PlannerWindow::copy);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    // Enabled only while a plan runs, so Esc stays with editors and menus otherwise.
    m_cancelPlan = edit->addAction(tr("Cancel &Planning"), m_state, &PlannerState::cancelChain);
    m_cancelPlan->setObjectName(QStringLiteral("actCancelPlanning"));
    m_cancelPlan->setShortcut(Qt::Key_Escape);
    m_cancelPlan->setEnabled(false);
}

void PlannerWindow::wire()
{
    connect(m_levels, &LevelsPanel::hideChanged, m_chart, &PlanChart::setHideUncounted);
    connect(m_levels, &LevelsPanel::loadRequested, this, &PlannerWindow::loadTableFile);
    connect(m_windows, &WindowsPanel::highlight, m_chart, &PlanChart::setHighlight);
    // The levels' flag may have come back with the settings, before this connection.
    m_chart->setHideUncounted(m_levels->hideUncounted());
    connect(m_chart, &PlanChart::inputPicked, m_spectrum, &SpectrumPanel::setInput);
    connect(m_chart, &PlanChart::productPinned, m_charts, &ChartArea::showPinned);
    connect(m_state, &PlannerState::responsesChanged, this,
            [this](std::shared_ptr<const plan::ResponsePlan> plan) {
                m_responses->show(plan, unitText(m_unit));
            });
    connect(m_tuningPanel, &TuningPanel::marked, m_tuningChart, &TuningChart::setMarked);
    // A spur right-clicked on the tuning chart is identified, and the candidate chosen drawn there.
    connect(m_tuningChart, &TuningChart::spurPicked, this, [this](double f, double ft) {
        m_tabs->identify().addSpur(f, ft);
        m_tabs->setCurrentWidget(&m_tabs->identify());
    });
    connect(&m_tabs->identify(), &IdentifyPanel::candidateChosen, m_tuningChart, &TuningChart::setCandidate);
    // The unit is the document's: choosing one is an edit, and the chain's files are read in it.
    connect(m_charts, &ChartArea::unitChosen, this, [this](FrequencyUnit unit) {
        setUnit(unit);
        planChain();
        m_planFiles->noteEdit();
    });
    connect(m_planFiles, &PlanFiles::replaced, this, &PlannerWindow::planChain);
    connect(m_chainPanel, &ChainPanel::changed, this, &PlannerWindow::planChain);
    // Every committed edit of the design is a step to undo.
    connect(m_tabs, &PanelTabs::edited, m_planFiles, &PlanFiles::noteEdit);
    connect(m_state, &PlannerState::chainChanged, m_chainPanel, &ChainPanel::show);
    connect(m_chainPanel, &ChainPanel::pathSelected, m_chainChart, &ChainChart::setSelected);
    connect(&m_tabs->searchPanel(), &SearchPanel::sampleRatesFound, &m_charts->nyquist(),
            &NyquistChart::setSampleRates);
    connect(m_state, &PlannerState::chainProblem, this, [this](const QString& problem) {
        if (!problem.isEmpty())
            m_chainPanel->showProblem(problem);
    });
    // The chart follows the panel brought to the front, so the status line speaks of the view shown.
    connect(m_tabs, &PanelTabs::chartWanted, m_charts, &ChartArea::showChartOf);
    connect(m_state, &PlannerState::chainRunningChanged, m_cancelPlan, &QAction::setEnabled);
    for (PlanTableView* view : findChildren<PlanTableView*>()) {
        view->setCopyTarget([this](const QString& text) { m_services.clipboard->setText(text); });
        view->setPasteSource([this] { return m_services.clipboard->pasteText(); });
    }
    m_charts->attach(*m_state);
    // Each panel gives its values to the state, in the order the plans depend on them.
    m_levels->attach(*m_state);
    m_windows->attach(*m_state);
    m_filters->attach(*m_state);
    m_responses->attach(*m_state);
    m_tuningPanel->attach(*m_state);
    m_tabs->attach(*m_state);
    planChain();
}

void PlannerWindow::planChain()
{
    m_state->setChain(m_chainPanel->value(), m_planFiles->folder());
}

const plan::SegmentResult& PlannerWindow::segments() const
{
    static const plan::SegmentResult none;
    return m_state->plan() ? m_state->plan()->segments : none;
}

void PlannerWindow::followInputs(const SpurInputs& inputs)
{
    m_state->setInputs(inputs);
}

plan::DesignDocument PlannerWindow::design() const
{
    return m_tabs->design(m_state->inputs(), m_unit);
}

void PlannerWindow::showDesign(const plan::DesignDocument& design)
{
    m_state->setFolder(m_planFiles->folder()); // its files are named from its own folder
    // A level table the design names is read from the design's folder, as every tool reads it; one that no
    // longer reads is said, and the grid keeps what it holds.
    std::shared_ptr<const plan::LevelTable> table;
    if (design.levels && std::holds_alternative<std::string>(design.levels->table)) {
        auto read = plan::designTable(design, m_planFiles->folder().toStdString());
        if (read)
            table = *read;
        else
            m_services.messages->showMessage(tr("Level Table"), QString::fromStdString(read.error().text));
    }
    m_tabs->showDesign(design, table.get());
    setUnit(design.unit);
    // The main window shows the same plan: its fields take the design's mixer as if typed.
    if (design.mixer) {
        m_state->setInputs(inputsOf(*design.mixer));
        emit inputsOpened(inputsOf(*design.mixer));
    }
}

void PlannerWindow::setUnit(FrequencyUnit unit)
{
    m_unit = unit;
    m_state->setUnit(unit);
    m_charts->setUnit(unit);
    m_tabs->setUnit(unit);
}

void PlannerWindow::exportReport()
{
    kalvo::exportReport(design(), m_planFiles->path(), reportCharts(*m_charts, *m_tabs), m_services, this);
}

void PlannerWindow::exportChart()
{
    const QString table = m_levels->tablePath().isEmpty() ? tr("typical mixer") : m_levels->tablePath();
    const ChartPicture& picture = m_charts->picture();
    kalvo::exportChart(picture, picture.titleText(table) + m_tabs->conditionsText(), m_services, this);
}

void PlannerWindow::exportTable()
{
    // What is exported is what the panel shows, and the dialog's title names it.
    exportCsv(m_tabs->currentCsv(), m_tabs->currentListName(), m_services, this);
}

void PlannerWindow::copy()
{
    copyShown(qobject_cast<PlanTableView*>(focusWidget()), m_charts->picture(), *m_services.clipboard);
}

void PlannerWindow::saveSettings()
{
    PlannerSettings s;
    s.geometry = saveGeometry();
    s.splitter = m_splitter->saveState();
    m_tabs->saveTo(s);
    s.chartMode = m_charts->mode();
    s.unit = unitText(m_unit);
    s.planFile = m_planFiles->path();
    s.recentPlans = m_planFiles->recent();
    m_services.settings->save(writePlannerSettings(s));
}

void PlannerWindow::restoreSettings()
{
    const PlannerSettings s = readPlannerSettings(m_services.settings->load());
    if (!s.geometry.isEmpty())
        restoreGeometry(s.geometry);
    keepOnScreen(*this);
    if (!s.splitter.isEmpty())
        m_splitter->restoreState(s.splitter);
    m_tabs->restoreFrom(s);
    m_charts->setMode(s.chartMode);
    setUnit(parseUnit(s.unit.toStdString()).value_or(FrequencyUnit::MHz));
    // The plan last worked on comes back from its file; one that has gone leaves the example.
    m_planFiles->restore(s.planFile, s.recentPlans);
    if (s.storedDesign && m_planFiles->path().isEmpty())
        m_planFiles->neverSaved();
}

void PlannerWindow::closeEvent(QCloseEvent* event)
{
    if (!m_planFiles->mayDropChanges()) {
        event->ignore();
        return;
    }
    saveSettings();
    m_planFiles->closed();
    QMainWindow::closeEvent(event);
}

} // namespace kalvo
