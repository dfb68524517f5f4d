#include "ui/planner/panel_tabs.h"

#include "ui/planner/design_mapping.h"

#include "plan/plan_text.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/if_panel.h"
#include "ui/planner/levels_panel.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/spectrum_panel.h"
#include "ui/planner/tuning_panel.h"
#include "ui/planner/windows_panel.h"

#include <QScrollArea>

namespace kalvo {

PanelTabs::PanelTabs(FileDialogs& files, MessageBoxes& messages, QWidget* parent)
    : QTabWidget(parent), m_levels(new LevelsPanel(files, messages, this)), m_windows(new WindowsPanel(this)),
      m_spectrum(new SpectrumPanel(this)), m_if(new IfPanel(files, this)),
      m_filters(new FiltersPanel(files, this)), m_responses(new ResponsesPanel(this)),
      m_tuning(new TuningPanel(this)), m_chain(new ChainPanel(this))
{
    setObjectName(QStringLiteral("plannerPanels"));
    auto list = [](PlanTableView* view) { return [view] { return modelCsv(*view->model()); }; };
    auto named = [](const QString& name) { return [name] { return name; }; };
    m_entries = {
        {m_levels, tr("&Levels"), [this] { return m_levels->csv(); }, named(tr("Level table"))},
        {m_windows, tr("W&indows"), [this] { return modelCsv(*m_windows->activeList()->model()); },
         [this] { return m_windows->activeListName(); }},
        {m_spectrum, tr("S&pectrum"), list(m_spectrum->list()), named(tr("Spectrum"))},
        {m_if, tr("IF &Search"), list(m_if->zonesList()), named(tr("Clean IF zones"))},
        {m_filters, tr("Fil&ters"), [this] { return m_filters->curves().csv(); },
         named(tr("Filter responses"))},
        {m_responses, tr("Respo&nses"), list(m_responses->list()), named(tr("Spurious responses"))},
        {m_tuning, tr("Tunin&g"), list(m_tuning->list()), named(tr("Tuning"))},
        {m_chain, tr("Chain"), list(m_chain->paths()), named(tr("Chain paths"))},
    };
    for (const Entry& entry : m_entries) {
        // Each panel scrolls, so the window fits a small screen or a large scale factor.
        auto* area = new QScrollArea(this);
        area->setWidget(entry.panel);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        addTab(area, entry.title);
    }
    connect(m_chain, &ChainPanel::changed, this, &PanelTabs::edited);
    connect(m_levels, &LevelsPanel::changed, this, &PanelTabs::edited);
    connect(m_filters, &FiltersPanel::changed, this, &PanelTabs::edited);
    connect(m_responses, &ResponsesPanel::changed, this, &PanelTabs::edited);
    connect(m_tuning, &TuningPanel::changed, this, &PanelTabs::edited);
    connect(m_if, &IfPanel::searchRequested, this, &PanelTabs::edited);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (current().panel == m_chain)
            emit chainShown();
    });
}

const PanelTabs::Entry& PanelTabs::current() const
{
    return m_entries.at(static_cast<std::size_t>(std::max(currentIndex(), 0)));
}

QByteArray PanelTabs::currentCsv() const
{
    return current().csv();
}

QString PanelTabs::currentListName() const
{
    return current().name();
}

QString PanelTabs::conditionsText()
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

void PanelTabs::saveTo(PlannerSettings& s) const
{
    s.panel = currentIndex();
    m_levels->saveTo(s);
    m_windows->saveTo(s);
    m_if->saveTo(s);
    m_filters->saveTo(s);
    m_responses->saveTo(s);
    m_tuning->saveTo(s);
}

void PanelTabs::restoreFrom(const PlannerSettings& s)
{
    setCurrentIndex(s.panel);
    m_levels->restoreFrom(s);
    m_windows->restoreFrom(s);
    m_if->restoreFrom(s);
    m_filters->restoreFrom(s);
    m_responses->restoreFrom(s);
    m_tuning->restoreFrom(s);
}

plan::DesignDocument PanelTabs::design(const SpurInputs& inputs, plan::Unit unit) const
{
    PlannerSettings s;
    saveTo(s);
    return designFrom(s, inputs, m_chain->value(), unit);
}

void PanelTabs::showDesign(const plan::DesignDocument& design)
{
    PlannerSettings s;
    saveTo(s);
    applyDesign(design, s);
    restoreFrom(s);
    if (design.chain)
        m_chain->setValue(*design.chain);
}

void PanelTabs::searchIf(const PlannerState& state)
{
    std::optional<IfValue> value = m_if->value();
    if (!value)
        return;
    if (const std::optional<LevelsValue> levels = m_levels->value()) {
        value->countUnknown = levels->countUnknown;
        value->drive = levels->drive;
    }
    auto outcome = state.searchIf(*value);
    if (!outcome)
        m_if->showProblems(outcome.error());
    else
        m_if->show(*outcome);
}

} // namespace kalvo
