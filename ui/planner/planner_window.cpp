#include "ui/planner/planner_window.h"

#include "plan/plan_text.h"

#include "ui/planner/chain_panel.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/plan_files.h"
#include "ui/planner/planner_export.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/spectrum_view.h"
#include "ui/planner/tuning_panel.h"
#include "ui/planner/tuning_view.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvo {
namespace {

std::optional<ResponseSettings> responseSettings(ResponsesPanel& panel)
{
    const std::optional<ResponsesValue> v = panel.value();
    if (!v)
        return std::nullopt;
    return ResponseSettings{v->sensitivity, v->spanMin, v->spanMax};
}

} // namespace

PlannerWindow::PlannerWindow(PlatformServices services, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmPlanner"));
    setWindowTitle(tr("Spur Planner"));
    m_state = new PlannerState(this);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("plannerSplitter"));
    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The fixed-LO chart, its normalised form, and the tuned receiver in two views, one at a time.
    m_chartMode = new QComboBox(left);
    m_chartMode->setObjectName(QStringLiteral("chartMode"));
    m_chartMode->setAccessibleName(tr("Chart"));
    m_chartMode->addItems({tr("Fixed LO: output against input"), tr("Normalised: output/LO against input/LO"),
                           tr("Tuning: interferer against tuned frequency"),
                           tr("Tuning: interferer distance from the tuned frequency"),
                           tr("Chain: output against input through every mixer")});
    auto* chartTop = new QHBoxLayout;
    chartTop->addWidget(m_chartMode, 1);
    m_unitBox = new QComboBox(left);
    m_unitBox->setObjectName(QStringLiteral("plannerUnit"));
    m_unitBox->setAccessibleName(tr("Unit of the planner's frequencies"));
    m_unitBox->addItems({unitText(FrequencyUnit::GHz), unitText(FrequencyUnit::MHz)});
    chartTop->addWidget(m_unitBox);
    leftLayout->addLayout(chartTop);
    m_chartStack = new QStackedWidget(left);
    m_chartStack->setObjectName(QStringLiteral("chartStack"));
    m_chart = new PlanChart(m_chartStack);
    m_chart->setObjectName(QStringLiteral("planChart"));
    m_chart->setAccessibleName(tr("Spur chart: output against input for every product"));
    m_normalised = new NormalisedChart(m_chartStack);
    m_normalised->setObjectName(QStringLiteral("normalisedChart"));
    m_tuningChart = new TuningChart(m_chartStack);
    m_tuningChart->setObjectName(QStringLiteral("tuningChart"));
    m_chainChart = new ChainChart(m_chartStack);
    m_chainChart->setObjectName(QStringLiteral("chainChart"));
    for (QWidget* chart : std::initializer_list<QWidget*>{m_chart, m_normalised, m_tuningChart, m_chainChart})
        m_chartStack->addWidget(chart);
    leftLayout->addWidget(m_chartStack, 1);
    auto* chartBar = new QHBoxLayout;
    m_pinned = new QLabel(tr("Click a product to pin it; wheel or +/- to zoom, arrows to move."), left);
    m_pinned->setObjectName(QStringLiteral("pinnedDetails"));
    m_pinned->setWordWrap(true);
    m_pinned->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* whole = new QPushButton(tr("&Whole Chart"), left);
    whole->setObjectName(QStringLiteral("wholeChart"));
    chartBar->addWidget(m_pinned, 1);
    chartBar->addWidget(whole);
    leftLayout->addLayout(chartBar);
    auto* statusBar = new QHBoxLayout;
    m_status = new QLabel(left);
    m_status->setObjectName(QStringLiteral("planStatus"));
    m_status->setWordWrap(true);
    statusBar->addWidget(m_status, 1);
    m_busy = new QProgressBar(left);
    m_busy->setObjectName(QStringLiteral("planBusy"));
    m_busy->setRange(0, 0); // no end known: it moves while the plan runs
    m_busy->setMaximumWidth(120);
    m_busy->setAccessibleName(tr("Planning"));
    m_busy->hide();
    statusBar->addWidget(m_busy);
    m_busyCancel = new QPushButton(tr("Cancel"), left);
    m_busyCancel->setObjectName(QStringLiteral("cancelPlanning"));
    m_busyCancel->hide();
    statusBar->addWidget(m_busyCancel);
    leftLayout->addLayout(statusBar);
    connect(whole, &QPushButton::clicked, m_chart, &PlanChart::showWhole);
    connect(whole, &QPushButton::clicked, m_normalised, &NormalisedChart::showWhole);

    m_tabs = new QTabWidget(m_splitter);
    m_tabs->setObjectName(QStringLiteral("plannerPanels"));

    m_levels = new LevelsPanel(*m_services.files, *m_services.messages, m_tabs);
    m_windows = new WindowsPanel(m_tabs);
    m_spectrum = new SpectrumPanel(m_tabs);
    m_if = new IfPanel(*m_services.files, m_tabs);
    m_filters = new FiltersPanel(*m_services.files, m_tabs);
    m_responses = new ResponsesPanel(m_tabs);
    m_tuningPanel = new TuningPanel(m_tabs);
    m_chainPanel = new ChainPanel(m_tabs);
    m_planFiles = new PlanFiles(*this, m_services, *m_chainPanel);
    // One row per panel: its tab and what Export Table writes from it. The tabs are made from this table,
    // so a panel added cannot export another's list.
    auto list = [](PlanTableView* view) { return [view] { return modelCsv(*view->model()); }; };
    auto named = [](const QString& name) { return [name] { return name; }; };
    m_panels = {
        {m_levels, tr("&Levels"), [this] { return m_levels->csv(); }, named(tr("Level table"))},
        {m_windows, tr("W&indows"), [this] { return modelCsv(*m_windows->activeList()->model()); },
         [this] { return m_windows->activeListName(); }},
        {m_spectrum, tr("S&pectrum"), list(m_spectrum->list()), named(tr("Spectrum"))},
        {m_if, tr("IF &Search"), list(m_if->zonesList()), named(tr("Clean IF zones"))},
        {m_filters, tr("Fil&ters"), [this] { return m_filters->curves().csv(); }, named(tr("Filter responses"))},
        {m_responses, tr("Respo&nses"), list(m_responses->list()), named(tr("Spurious responses"))},
        {m_tuningPanel, tr("Tunin&g"), list(m_tuningPanel->list()), named(tr("Tuning"))},
        {m_chainPanel, tr("Chain"), list(m_chainPanel->paths()), named(tr("Chain paths"))},
    };
    for (const PanelEntry& entry : m_panels) {
        // Each panel scrolls, so the window fits a small screen or a large scale factor.
        auto* area = new QScrollArea(m_tabs);
        area->setWidget(entry.panel);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        m_tabs->addTab(area, entry.title);
    }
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
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("actClosePlanner"));
    close->setShortcut(QKeySequence::Close);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("mnuPlannerEdit"));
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
    connect(m_levels, &LevelsPanel::changed, this, [this] { m_state->setLevels(m_levels->value()); });
    connect(m_levels, &LevelsPanel::hideChanged, m_chart, &PlanChart::setHideUncounted);
    connect(m_levels, &LevelsPanel::loadRequested, this, &PlannerWindow::loadTableFile);
    connect(m_windows, &WindowsPanel::bandwidthChanged, this,
            [this] { m_state->setBandwidth(m_windows->bandwidth()); });
    connect(m_windows, &WindowsPanel::highlight, m_chart, &PlanChart::setHighlight);
    connect(m_spectrum, &SpectrumPanel::inputChanged, this, &PlannerWindow::showSpectrum);
    connect(m_if, &IfPanel::searchRequested, this, &PlannerWindow::runIfSearch);
    connect(m_chart, &PlanChart::inputPicked, m_spectrum, &SpectrumPanel::setInput);
    connect(m_chart, &PlanChart::productPinned, m_pinned, [this](const QString& details) {
        m_pinned->setText(details.isEmpty() ? tr("Click a product to pin it.")
                                            : QString(details).replace(u'\n', QStringLiteral("   ")));
    });
    connect(m_state, &PlannerState::planChanged, this, [this](std::shared_ptr<const plan::FixedLoPlan> plan) {
        m_chart->setPlan(plan, m_levels->hideUncounted(), m_unit);
        m_normalised->setPlan(plan, m_unit);
        m_windows->setPlan(plan);
        const SpurInputs& in = plan->request.inputs;
        m_filters->curves().setBands(in.fsmin, in.fsmax, plan->segments.band.bandLow,
                                     plan->segments.band.bandHigh, unitText(m_unit));
        showSpectrum();
    });
    connect(m_filters, &FiltersPanel::changed, this, [this] {
        const FiltersValue v = m_filters->value();
        m_state->setFilters({v.pre, v.post});
    });
    connect(m_state, &PlannerState::filterProblems, this, [this](const QString& pre, const QString& post) {
        m_filters->pre->showProblem(pre);
        m_filters->post->showProblem(post);
    });
    connect(m_state, &PlannerState::filtersChanged, this,
            [this](std::shared_ptr<const plan::Filter> pre, std::shared_ptr<const plan::Filter> post) {
                m_filters->curves().setFilters(std::move(pre), std::move(post));
            });
    connect(m_responses, &ResponsesPanel::changed, this,
            [this] { m_state->setResponseSettings(responseSettings(*m_responses)); });
    connect(m_state, &PlannerState::responsesChanged, this,
            [this](std::shared_ptr<const plan::ResponsePlan> plan) {
                m_responses->show(plan, unitText(m_unit));
            });
    connect(m_state, &PlannerState::responsesProblem, m_responses, &ResponsesPanel::showProblem);
    connect(m_tuningPanel, &TuningPanel::changed, this,
            [this] { m_state->setTuning(m_tuningPanel->value()); });
    connect(m_state, &PlannerState::tuningChanged, this, [this](std::shared_ptr<const plan::TunePlan> plan) {
        m_tuningPanel->show(plan);
        m_tuningChart->setPlan(plan, m_unit);
    });
    connect(m_state, &PlannerState::tuningProblem, m_tuningPanel, &TuningPanel::showProblem);
    connect(m_tuningPanel, &TuningPanel::marked, m_tuningChart, &TuningChart::setMarked);
    connect(m_tuningPanel, &TuningPanel::ifZoneWanted, this, [this] {
        if (const std::optional<plan::CleanRange> zone = m_if->selectedZone())
            m_tuningPanel->setIf((zone->from + zone->to) / 2);
        else
            m_tuningPanel->showProblem(tr("Select a clean zone on the IF Search panel first."));
    });
    auto showMode = [this](int mode) {
        m_chartStack->setCurrentIndex(mode == 4 ? 3 : std::min(mode, 2));
        m_tuningChart->setMode(mode == 3 ? TuningChart::Mode::Distance : TuningChart::Mode::Responses);
    };
    connect(m_chartMode, &QComboBox::currentIndexChanged, this, showMode);
    connect(m_unitBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setUnit(static_cast<FrequencyUnit>(index)); });
    connect(m_planFiles, &PlanFiles::replaced, this, &PlannerWindow::planChain);
    connect(m_chainPanel, &ChainPanel::changed, this, [this] {
        setWindowModified(true);
        planChain();
    });
    connect(m_state, &PlannerState::chainChanged, this, [this](std::shared_ptr<const plan::ChainPlan> plan) {
        m_chainPanel->show(plan);
        m_chainChart->setPlan(plan, m_chainPanel->unit->currentText());
    });
    connect(m_chainPanel, &ChainPanel::pathSelected, m_chainChart, &ChainChart::setSelected);
    connect(m_state, &PlannerState::chainProblem, this, [this](const QString& problem) {
        if (!problem.isEmpty())
            m_chainPanel->showProblem(problem);
    });
    // The chain is drawn when its panel is opened, as the tuning chart is picked from the list.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (m_panels.at(static_cast<std::size_t>(tab)).panel == m_chainPanel)
            m_chartMode->setCurrentIndex(4);
    });
    showMode(m_chartMode->currentIndex()); // as restored
    connect(m_state, &PlannerState::resultStatusChanged, this, [this](PlannerResult result) {
        const QString& reason = m_state->status(result).staleReason;
        switch (result) {
        case PlannerResult::FixedLo:
            m_chart->setStale(reason);
            m_normalised->setStale(reason);
            break;
        case PlannerResult::Tuning:
            m_tuningChart->setStale(reason);
            break;
        case PlannerResult::Chain:
            m_chainChart->setStale(reason);
            break;
        }
        showStatus();
    });
    connect(m_chartMode, &QComboBox::currentIndexChanged, this, &PlannerWindow::showStatus);
    // A long chain plan shows it is at work after a moment, and can be stopped.
    m_busyDelay = new QTimer(this);
    m_busyDelay->setSingleShot(true);
    m_busyDelay->setInterval(kBusyDelayMs);
    connect(m_busyDelay, &QTimer::timeout, this, [this] { showBusy(true); });
    connect(m_state, &PlannerState::chainRunningChanged, this, [this](bool running) {
        m_cancelPlan->setEnabled(running);
        if (running) {
            m_busyDelay->start();
        } else {
            m_busyDelay->stop();
            showBusy(false);
        }
    });
    connect(m_busyCancel, &QPushButton::clicked, m_state, &PlannerState::cancelChain);
    connect(m_state, &PlannerState::refused, this, [this](const plan::Refusal& refusal) {
        if (refusal.kind == plan::Refusal::Kind::UnscalableDrive ||
            refusal.kind == plan::Refusal::Kind::DriveWithoutReference)
            m_levels->refuseDrive(QString::fromStdString(refusal.text));
    });
    for (PlanTableView* view : findChildren<PlanTableView*>()) {
        view->setCopyTarget([this](const QString& text) { m_services.clipboard->setText(text); });
        view->setPasteSource([this] { return m_services.clipboard->pasteText(); });
    }
    m_state->setLevels(m_levels->value());
    m_state->setBandwidth(m_windows->bandwidth());
    m_state->setFilters({m_filters->value().pre, m_filters->value().post});
    m_state->setResponseSettings(responseSettings(*m_responses));
    m_state->setTuning(m_tuningPanel->value());
    planChain();
}

PlannerResult PlannerWindow::shownResult() const
{
    switch (m_chartMode->currentIndex()) {
    case 2:
    case 3:
        return PlannerResult::Tuning;
    case 4:
        return PlannerResult::Chain;
    default:
        return PlannerResult::FixedLo;
    }
}

void PlannerWindow::showStatus()
{
    // The status line speaks of the chart shown.
    const ResultStatus& status = m_state->status(shownResult());
    m_status->setText(status.text);
    m_status->setStyleSheet(status.staleReason.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
}

void PlannerWindow::showBusy(bool busy)
{
    m_busy->setVisible(busy);
    m_busyCancel->setVisible(busy);
    if (busy)
        m_chainChart->setCursor(Qt::BusyCursor);
    else
        m_chainChart->unsetCursor();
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

void PlannerWindow::setUnit(FrequencyUnit unit)
{
    m_unit = unit;
    {
        const QSignalBlocker quiet(m_unitBox);
        m_unitBox->setCurrentIndex(static_cast<int>(unit));
    }
    m_chart->setUnit(unit);
    m_state->setUnit(unit == FrequencyUnit::GHz ? plan::Unit::GHz : plan::Unit::MHz);
    m_normalised->setPlan(m_state->plan(), unit);
    m_tuningChart->setPlan(m_state->tuning(), unit);
    showSpectrum();
}

void PlannerWindow::showSpectrum()
{
    const auto plan = m_state->plan();
    const auto input = m_spectrum->input();
    if (!plan || !input)
        return;
    const SpurInputs& in = plan->request.inputs;
    const double fin = input->value_or((in.fsmin + in.fsmax) / 2);
    m_spectrum->show(m_state->spectrumAt(fin), plan->segments.band, fin, m_unit);
}

void PlannerWindow::runIfSearch()
{
    std::optional<IfValue> value = m_if->value();
    if (!value)
        return;
    // What counts as a spur is decided as for the fixed-LO plan.
    if (const std::optional<LevelsValue> levels = m_levels->value()) {
        value->countUnknown = levels->countUnknown;
        value->drive = levels->drive;
    }
    auto outcome = m_state->searchIf(*value);
    if (!outcome)
        m_if->showProblems(outcome.error());
    else
        m_if->show(*outcome);
}

void PlannerWindow::exportChart()
{
    const QString table = m_levels->tablePath().isEmpty() ? tr("typical mixer") : m_levels->tablePath();
    const ChartPicture& picture = currentPicture();
    kalvo::exportChart(picture, picture.titleText(table) + conditionsText(), m_services, this);
}

QString PlannerWindow::conditionsText() const
{
    // What else decides the chart's verdicts, as typed, so an exported picture tells the whole story.
    auto typed = [](double v) { return QString::fromStdString(plan::typedText(v)); };
    const FiltersValue filters = m_filters->value();
    QString text = tr("; preselector %1; IF filter %2")
                       .arg(filters.pre.isEmpty() ? tr("none") : filters.pre,
                            filters.post.isEmpty() ? tr("none") : filters.post);
    if (const std::optional<ResponsesValue> responses = m_responses->value();
        responses && responses->sensitivity)
        text += tr("; sensitivity %1 dBm").arg(typed(*responses->sensitivity));
    if (const std::optional<LevelsValue> levels = m_levels->value(); levels && levels->drive)
        text += tr("; drive %1 dBm").arg(typed(*levels->drive));
    return text;
}

void PlannerWindow::exportTable()
{
    // What is exported is what the panel shows, and the dialog's title names it.
    const PanelEntry& entry = m_panels.at(static_cast<std::size_t>(m_tabs->currentIndex()));
    exportCsv(entry.csv(), entry.what(), m_services, this);
}

void PlannerWindow::copy()
{
    if (auto* list = qobject_cast<PlanTableView*>(focusWidget())) {
        if (const QString text = list->selectedText(); !text.isEmpty()) {
            m_services.clipboard->setText(text);
            return;
        }
    }
    const ChartPicture& picture = currentPicture();
    QImage image(picture.pictureSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    picture.render(painter, QRect(QPoint(0, 0), picture.pictureSize()));
    painter.end();
    m_services.clipboard->setPicture(Picture(image));
}

void PlannerWindow::saveSettings()
{
    PlannerSettings s;
    s.geometry = saveGeometry();
    s.splitter = m_splitter->saveState();
    s.panel = m_tabs->currentIndex();
    m_levels->saveTo(s);
    m_windows->saveTo(s);
    m_if->saveTo(s);
    m_filters->saveTo(s);
    m_responses->saveTo(s);
    m_tuningPanel->saveTo(s);
    s.chartMode = m_chartMode->currentIndex();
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
    // Stored on a larger screen or at another scale: brought back within this one.
    if (const QScreen* screen = this->screen()) {
        // Room is left for the frame and title bar the window manager adds.
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size() - QSize(16, 48)));
        if (!available.contains(geometry().adjusted(-8, -40, 8, 8)))
            move(available.center() - rect().center());
    }
    if (!s.splitter.isEmpty())
        m_splitter->restoreState(s.splitter);
    m_tabs->setCurrentIndex(s.panel);
    m_levels->restoreFrom(s);
    m_windows->restoreFrom(s);
    m_if->restoreFrom(s);
    m_filters->restoreFrom(s);
    m_responses->restoreFrom(s);
    m_tuningPanel->restoreFrom(s);
    m_chartMode->setCurrentIndex(std::clamp(s.chartMode, 0, m_chartMode->count() - 1));
    setUnit(s.unit == unitText(FrequencyUnit::GHz) ? FrequencyUnit::GHz : FrequencyUnit::MHz);
    // The plan last worked on comes back from its file; one that has gone leaves the example.
    m_planFiles->restore(s.planFile, s.recentPlans);
}

const ChartPicture& PlannerWindow::currentPicture() const
{
    switch (shownResult()) {
    case PlannerResult::Tuning:
        return *m_tuningChart;
    case PlannerResult::Chain:
        return *m_chainChart;
    case PlannerResult::FixedLo:
        break;
    }
    if (m_chartMode->currentIndex() == 1)
        return *m_normalised;
    return *m_chart;
}

void PlannerWindow::closeEvent(QCloseEvent* event)
{
    if (!m_planFiles->mayDropChanges()) {
        event->ignore();
        return;
    }
    saveSettings();
    QMainWindow::closeEvent(event);
}

} // namespace kalvo
