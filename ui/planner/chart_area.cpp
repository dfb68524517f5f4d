/*
 * Builds the chart pages and the controls around them, and passes planner results to the charts
 * they belong to. The chart list's index is the central value: it picks the page, the result whose
 * status is shown and the picture handed out for export. What the user chooses leaves as signals,
 * while results come back through the connections made in attach(). Until attach() has run there
 * is no state, so the unit and status paths check for it.
 */
#include "ui/planner/chart_area.h"

#include "ui/planner/chain_chart.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/nyquist_chart.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/tuning_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvo {

ChartArea::ChartArea(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fixed-LO chart, its normalised form, the tuned receiver in two views and the chain, one at a time.
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("chartMode"));
    m_mode->setAccessibleName(tr("Chart"));
    // The items must stay in the order of the Mode enum, because the list's index is used as a
    // Mode wherever a chart is chosen.
    m_mode->addItems({tr("Fixed LO: output against input"), tr("Normalised: output/LO against input/LO"),
                      tr("Tuning: interferer against tuned frequency"),
                      tr("Tuning: interferer distance from the tuned frequency"),
                      tr("Chain: output against input through every mixer"),
                      tr("Nyquist: the ADC's zones and where its harmonics fold")});
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("plannerUnit"));
    m_unit->setAccessibleName(tr("Unit of the planner's frequencies"));
    // In the unit's stored order, so an item's index is its value.
    for (FrequencyUnit unit : {FrequencyUnit::GHz, FrequencyUnit::MHz, FrequencyUnit::kHz, FrequencyUnit::Hz})
        m_unit->addItem(unitText(unit));
    auto* top = new QHBoxLayout;
    top->addWidget(m_mode, 1);
    top->addWidget(m_unit);
    layout->addLayout(top);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("chartStack"));
    m_plan = new PlanChart(m_stack);
    m_plan->setObjectName(QStringLiteral("planChart"));
    m_plan->setAccessibleName(tr("Spur chart: output against input for every product"));
    m_normalised = new NormalisedChart(m_stack);
    m_normalised->setObjectName(QStringLiteral("normalisedChart"));
    m_tuning = new TuningChart(m_stack);
    m_tuning->setObjectName(QStringLiteral("tuningChart"));
    m_chain = new ChainChart(m_stack);
    m_chain->setObjectName(QStringLiteral("chainChart"));
    m_nyquist = new NyquistChart(m_stack);
    m_nyquist->setObjectName(QStringLiteral("nyquistChart"));
    // The order here fixes the page numbers 0 to 4 that the mode handler below selects by, so a
    // chart moved or inserted here needs that mapping changed too.
    for (QWidget* chart : std::initializer_list<QWidget*>{m_plan, m_normalised, m_tuning, m_chain, m_nyquist})
        m_stack->addWidget(chart);
    layout->addWidget(m_stack, 1);

    auto* pinBar = new QHBoxLayout;
    m_pinned = new QLabel(tr("Click a product to pin it; wheel or +/- to zoom, arrows to move."), this);
    m_pinned->setObjectName(QStringLiteral("pinnedDetails"));
    // Plain text keeps characters such as < in the details from being read as markup.
    m_pinned->setTextFormat(Qt::PlainText);
    m_pinned->setWordWrap(true);
    m_pinned->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* whole = new QPushButton(tr("&Whole Chart"), this);
    whole->setObjectName(QStringLiteral("wholeChart"));
    pinBar->addWidget(m_pinned, 1);
    pinBar->addWidget(whole);
    layout->addLayout(pinBar);

    auto* statusBar = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("planStatus"));
    m_status->setWordWrap(true);
    statusBar->addWidget(m_status, 1);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("planBusy"));
    m_busy->setRange(0, 0); // no end known: it moves while the plan runs
    m_busy->setMaximumWidth(120);
    m_busy->setAccessibleName(tr("Planning"));
    m_busy->hide();
    statusBar->addWidget(m_busy);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelPlanning"));
    m_cancel->hide();
    statusBar->addWidget(m_cancel);
    layout->addLayout(statusBar);

    // The timer fires once per start, so a plan that ends before the interval is up shows no
    // indicator at all.
    m_busyDelay = new QTimer(this);
    m_busyDelay->setSingleShot(true);
    m_busyDelay->setInterval(kBusyDelayMs);
    connect(m_busyDelay, &QTimer::timeout, this, [this] { showBusy(true); });
    connect(m_cancel, &QPushButton::clicked, this, &ChartArea::cancelRequested);
    // The button resets both fixed-LO charts together, whichever is in front; the tuning, chain
    // and Nyquist charts are not connected to it.
    connect(whole, &QPushButton::clicked, m_plan, &PlanChart::showWhole);
    connect(whole, &QPushButton::clicked, m_normalised, &NormalisedChart::showWhole);
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int mode) {
        // Six modes share five pages, since both tuning modes use one chart: TuningResponses (2)
        // and TuningDistance (3) both give page 2, Chain (4) gives page 3 and Nyquist (5) gives
        // page 4. The page and the tuning view are set before modeChanged goes out, so its
        // listeners find the new chart already in front.
        m_stack->setCurrentIndex(mode == Nyquist ? 4 : mode == Chain ? 3 : std::min(mode, 2));
        m_tuning->setMode(mode == TuningDistance ? TuningChart::Mode::Distance
                                                 : TuningChart::Mode::Responses);
        emit modeChanged(mode);
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this,
            [this](int index) { emit unitChosen(static_cast<FrequencyUnit>(index)); });
}

// The test works one way: a request for Chain leaves Nyquist in front, but a request for Nyquist
// while Chain is shown does switch. A request for FixedLo while Chain is shown switches as well,
// because the results differ.
void ChartArea::showChartOf(int mode)
{
    const int shown = m_mode->currentIndex();
    const bool sameResult = (mode == FixedLo && shown == Normalised) ||
                            (mode == TuningResponses && shown == TuningDistance) ||
                            (mode == Chain && shown == Nyquist);
    if (!sameResult)
        setMode(mode);
}

int ChartArea::mode() const
{
    return m_mode->currentIndex();
}

void ChartArea::setMode(int mode)
{
    // An out-of-range mode lands on the nearest end, so 9 becomes 5 (Nyquist) and -1 becomes 0.
    // Setting the mode already shown emits no modeChanged, as the list's index does not change.
    m_mode->setCurrentIndex(std::clamp(mode, 0, ModeCount - 1));
}

PlannerResult ChartArea::shownResult() const
{
    switch (mode()) {
    case TuningResponses:
    case TuningDistance:
        return PlannerResult::Tuning;
    case Chain:
    case Nyquist:
        return PlannerResult::Chain;
    default:
        return PlannerResult::FixedLo;
    }
}

// The reference is to one of this widget's own charts, so it must not be kept beyond the life of
// the area.
const ChartPicture& ChartArea::picture() const
{
    switch (mode()) {
    case Normalised:
        return *m_normalised;
    case TuningResponses:
    case TuningDistance:
        return *m_tuning;
    case Chain:
        return *m_chain;
    case Nyquist:
        return *m_nyquist;
    default:
        return *m_plan;
    }
}

FrequencyUnit ChartArea::unit() const
{
    return static_cast<FrequencyUnit>(m_unit->currentIndex());
}

void ChartArea::setUnit(FrequencyUnit unit)
{
    {
        // Without the blocker the list's index change would emit unitChosen, as if the user had
        // picked the unit. Its scope ends before the charts are updated.
        const QSignalBlocker quiet(m_unit);
        m_unit->setCurrentIndex(static_cast<int>(unit));
    }
    // The fixed-LO chart takes a unit by itself, so this works before a state is attached; the
    // normalised and tuning charts take it together with their plan, which has to come from the
    // state.
    m_plan->setUnit(unit);
    if (!m_state)
        return;
    m_normalised->setPlan(m_state->plan(), unit);
    m_tuning->setPlan(m_state->tuning(), unit);
}

// Call this once, since a second call would add a second set of connections. The state is not
// owned and must stay alive while the area is used, because later calls read it through m_state.
void ChartArea::attach(PlannerState& state)
{
    m_state = &state;
    connect(&state, &PlannerState::planChanged, this, [this](std::shared_ptr<const plan::FixedLoPlan> plan) {
        // The chart's present hideUncounted setting is handed back to it, so a new plan does not
        // undo the user's filter.
        m_plan->setPlan(plan, m_plan->hideUncounted(), m_state->unit());
        m_normalised->setPlan(plan, m_state->unit());
    });
    connect(&state, &PlannerState::tuningChanged, this,
            [this](std::shared_ptr<const plan::TunePlan> plan) { m_tuning->setPlan(plan, m_state->unit()); });
    connect(&state, &PlannerState::chainChanged, this, [this](std::shared_ptr<const plan::ChainPlan> plan) {
        m_chain->setPlan(plan, unitText(m_state->unit()));
        m_nyquist->setPlan(plan, unitText(m_state->unit()));
    });
    // The stale mark goes to the charts of the result that changed, even when they are hidden,
    // while the status line is refreshed from the result in front. If tuning goes stale while
    // Chain is shown, the tuning chart is marked and the line still speaks of the chain.
    connect(&state, &PlannerState::resultStatusChanged, this, [this](PlannerResult result) {
        setStale(result, m_state->status(result).staleReason);
        showShownStatus();
    });
    connect(this, &ChartArea::modeChanged, this, &ChartArea::showShownStatus);
    // A long chain plan shows it is at work after a moment, and can be stopped.
    connect(&state, &PlannerState::chainRunningChanged, this, &ChartArea::setRunning);
    connect(this, &ChartArea::cancelRequested, &state, &PlannerState::cancelChain);
}

void ChartArea::showShownStatus()
{
    if (m_state)
        showStatus(m_state->status(shownResult()));
}

void ChartArea::setStale(PlannerResult result, const QString& reason)
{
    switch (result) {
    case PlannerResult::FixedLo:
        m_plan->setStale(reason);
        m_normalised->setStale(reason);
        break;
    case PlannerResult::Tuning:
        m_tuning->setStale(reason);
        break;
    case PlannerResult::Chain:
        m_chain->setStale(reason);
        m_nyquist->setStale(reason);
        break;
    }
}

void ChartArea::showStatus(const ResultStatus& status)
{
    m_status->setText(status.text);
    // A stale result's text turns dark red; the empty style sheet removes that colour again once
    // the reason is gone.
    m_status->setStyleSheet(status.staleReason.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
}

void ChartArea::showPinned(const QString& details)
{
    // Line breaks become three spaces so the details run on as one wrapped paragraph. The
    // replacement works in place, hence the copy of the constant argument.
    m_pinned->setText(details.isEmpty() ? tr("Click a product to pin it.")
                                        : QString(details).replace(u'\n', QStringLiteral("   ")));
}

// A plan of 120 ms stops the timer before its 200 ms are up and nothing flickers. A repeated start
// while waiting begins the delay anew. The timer is stopped before hiding, or a pending timeout
// could bring the indicator back after the plan had ended.
void ChartArea::setRunning(bool running)
{
    if (running) {
        m_busyDelay->start();
    } else {
        m_busyDelay->stop();
        showBusy(false);
    }
}

void ChartArea::showBusy(bool busy)
{
    m_busy->setVisible(busy);
    m_cancel->setVisible(busy);
    // The busy cursor is set on the chain chart alone, so the rest of the window keeps its usual
    // pointer.
    if (busy)
        m_chain->setCursor(Qt::BusyCursor);
    else
        m_chain->unsetCursor();
}

} // namespace kalvo
