/*
 * Holds the planner's panels as tabs, with a tree beside them in place of the tab bar, and carries
 * data between them. Edits in the panels come out as one signal, edited(), while a change of tab
 * asks for the chart that suits the new panel. Searches and spur identification start from a
 * panel's request, are completed from other panels or from the planner's state, and hand their
 * result back to the panel that asked. attach() must be called once before those requests have any
 * effect, as it supplies the state they read.
 */
#include "ui/planner/panel_tabs.h"

#include "ui/planner/design_mapping.h"

#include "plan/converters.h"
#include "plan/oscillators.h"
#include "plan/plan_text.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/emissions_panel.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/identify_panel.h"
#include "ui/planner/if_panel.h"
#include "ui/planner/levels_panel.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/search_panel.h"
#include "ui/planner/spectrum_panel.h"
#include "ui/planner/tuning_panel.h"
#include "ui/planner/windows_panel.h"

#include "ui/planner/chart_area.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>

namespace kalvo {

PanelTabs::PanelTabs(FileDialogs& files, MessageBoxes& messages, QWidget* parent)
    : QTabWidget(parent), m_levels(new LevelsPanel(files, messages, this)), m_windows(new WindowsPanel(this)),
      m_spectrum(new SpectrumPanel(this)), m_if(new IfPanel(files, this)),
      m_filters(new FiltersPanel(files, this)), m_responses(new ResponsesPanel(this)),
      m_tuning(new TuningPanel(this)), m_chain(new ChainPanel(this)), m_search(new SearchPanel(this)),
      m_emissions(new EmissionsPanel(this)), m_identify(new IdentifyPanel(this))
{
    setObjectName(QStringLiteral("plannerPanels"));
    // The view is captured and its model looked up at the moment of export, so the CSV holds what
    // the list shows then, not what it held when the entries were made.
    auto list = [](PlanTableView* view) { return [view] { return modelCsv(*view->model()); }; };
    auto named = [](const QString& name) { return [name] { return name; }; };
    // In the order settings and tests know them; the list beside groups them.
    m_entries = {
        {m_levels, tr("&Levels"), [this] { return m_levels->csv(); }, named(tr("Level table")), true,
         ChartArea::FixedLo},
        {m_windows, tr("W&indows"), [this] { return modelCsv(*m_windows->activeList()->model()); },
         [this] { return m_windows->activeListName(); }, false, ChartArea::FixedLo},
        {m_spectrum, tr("S&pectrum"), list(m_spectrum->list()), named(tr("Spectrum")), false,
         ChartArea::FixedLo},
        {m_if, tr("IF &Search"), list(m_if->zonesList()), named(tr("Clean IF zones")), true,
         ChartArea::FixedLo},
        {m_filters, tr("Fil&ters"), [this] { return m_filters->curves().csv(); },
         named(tr("Filter responses")), true, ChartArea::FixedLo},
        {m_responses, tr("Respo&nses"), list(m_responses->list()), named(tr("Spurious responses")), true,
         ChartArea::FixedLo},
        {m_tuning, tr("Tunin&g"), list(m_tuning->list()), named(tr("Tuning")), true,
         ChartArea::TuningResponses},
        {m_chain, tr("Chain"), list(m_chain->paths()), named(tr("Chain paths")), true, ChartArea::Chain},
        {m_search, tr("Search"), list(m_search->list()), named(tr("Ranked candidates")), false,
         ChartArea::FixedLo},
        {m_emissions, tr("Emissions"), list(m_emissions->list()), named(tr("Emissions")), true,
         ChartArea::FixedLo},
        {m_identify, tr("Identify"), list(m_identify->list()), named(tr("Spur candidates")), false,
         ChartArea::TuningResponses},
    };
    for (const Entry& entry : m_entries) {
        // Each panel scrolls, so the window fits a small screen or a large scale factor.
        auto* area = new QScrollArea(this);
        // The scroll area becomes the panel's parent here, taking over from the tab widget that
        // the constructor named.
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
    connect(m_emissions, &EmissionsPanel::changed, this, &PanelTabs::edited);
    connect(m_search, &SearchPanel::changed, this, &PanelTabs::edited);
    // This connection is made before attach() adds the search to the same signal, and slots run in
    // the order connected, so edited() goes out before the search starts.
    connect(m_if, &IfPanel::searchRequested, this, &PanelTabs::edited);
    // The tuning takes the middle of the selected zone: 69 to 71 sets an IF of 70. With no zone
    // selected the IF stays as it was and the Tuning panel says what to do.
    connect(m_tuning, &TuningPanel::ifZoneWanted, this, [this] {
        if (const std::optional<plan::CleanRange> zone = m_if->selectedZone())
            m_tuning->setIf((zone->from + zone->to) / 2);
        else
            m_tuning->showProblem(tr("Select a clean zone on the IF Search panel first."));
    });
    // A candidate taken from a search is an edit of the part it came from.
    connect(m_search, &SearchPanel::ifChosen, m_tuning, &TuningPanel::setIf);
    connect(m_search, &SearchPanel::losChosen, m_chain, &ChainPanel::setLos);
    connect(m_search, &SearchPanel::sampleRateChosen, m_chain, &ChainPanel::setSampleRate);
    connect(m_search, &SearchPanel::clockChosen, m_chain, &ChainPanel::setClockFrequency);
    // The tree must exist before the connection below, whose slot uses it. Adding the tabs has
    // already made the first one current, and connecting afterwards keeps that change from
    // reaching a tree not yet built.
    buildNavigation();
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        for (QTreeWidgetItem* item :
             m_nav->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->data(0, Qt::UserRole).toInt() == index && item->parent())
                m_nav->setCurrentItem(item);
        emit chartWanted(current().chart);
    });
}

// The tree is created as a child of the tabs' parent, so the tabs need a container of their own
// first. The tabs are returned, and their parentWidget() is the container that holds both.
PanelTabs* PanelTabs::besideTheirList(FileDialogs& files, MessageBoxes& messages, QWidget* parent)
{
    auto* side = new QWidget(parent);
    auto* layout = new QHBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new PanelTabs(files, messages, side);
    layout->addWidget(&tabs->navigation());
    layout->addWidget(tabs, 1);
    return tabs;
}

void PanelTabs::buildNavigation()
{
    tabBar()->hide();
    // A sibling of the tabs, not a child: it lies beside them in the container's layout.
    m_nav = new QTreeWidget(parentWidget());
    m_nav->setObjectName(QStringLiteral("plannerParts"));
    m_nav->setAccessibleName(tr("The design's parts and the views of the plan"));
    m_nav->header()->hide();
    m_nav->setRootIsDecorated(false);
    m_nav->setItemsExpandable(false);
    m_nav->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_nav->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("M")) * 14);
    // Two passes over the same entries, the design's parts first and the views second, so the
    // tree's order differs from the tab order. That is why each item carries its tab index.
    for (bool parts : {true, false}) {
        auto* group = new QTreeWidgetItem(m_nav, {parts ? tr("Design") : tr("Views")});
        // Headings are enabled but not selectable; they are there to group the items below them.
        group->setFlags(Qt::ItemIsEnabled);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            const Entry& entry = m_entries[k];
            if (entry.part != parts)
                continue;
            auto* item = new QTreeWidgetItem(group, {QString(entry.title).remove(u'&')});
            item->setData(0, Qt::UserRole, static_cast<int>(k));
            // The tab bar is hidden, so each panel's Alt key is a shortcut of the window's.
            const qsizetype amp = entry.title.indexOf(u'&');
            // The letter after the ampersand becomes the key: "Fil&ters" gives Alt+T. A title
            // without an ampersand, such as "Chain", gets no shortcut, and one that ends in it is
            // passed over. Two titles with the same letter would make the key ambiguous, and then
            // activated is not sent for either, so translations need distinct letters.
            if (amp >= 0 && amp + 1 < entry.title.size()) {
                auto* key =
                    new QShortcut(QKeySequence(QStringLiteral("Alt+") + entry.title.at(amp + 1)), this);
                key->setContext(Qt::WindowShortcut);
                // k is captured by value, since the shortcut fires long after the loop has ended.
                connect(key, &QShortcut::activated, this,
                        [this, k] { setCurrentIndex(static_cast<int>(k)); });
            }
        }
    }
    m_nav->expandAll();
    connect(m_nav, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item is null when the tree loses its current item, and a heading has no parent;
        // neither may change the tab.
        if (item && item->parent())
            setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });
}

const PanelTabs::Entry& PanelTabs::current() const
{
    // The tab index is -1 while there are no tabs, and the first entry then stands in for it.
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

// Each part starts with "; " so that the result can follow other text. With no filters and a drive
// of -10 it reads "; preselector none; IF filter none; drive -10 dBm".
QString PanelTabs::conditionsText()
{
    // What else decides the chart's verdicts, as typed, so an exported picture tells the whole story.
    auto typed = [](double v) { return QString::fromStdString(plan::typedText(v)); };
    const FiltersValue filters = m_filters->value();
    QString text = tr("; preselector %1; IF filter %2")
                       .arg(filters.pre.isEmpty() ? tr("none") : filters.pre,
                            filters.post.isEmpty() ? tr("none") : filters.post);
    // Sensitivity and drive are named only when their panel gives a value and the number is filled
    // in; otherwise their part is left out.
    if (const std::optional<ResponsesValue> responses = m_responses->value();
        responses && responses->sensitivity)
        text += tr("; sensitivity %1 dBm").arg(typed(*responses->sensitivity));
    if (const std::optional<LevelsValue> levels = m_levels->value(); levels && levels->drive)
        text += tr("; drive %1 dBm").arg(typed(*levels->drive));
    return text;
}

// Covers the open tab and six of the panels. The chain, the emissions and the search are not
// written here; design() adds them from their panels.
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
    // Changing the tab sends chartWanted through currentChanged, and here that happens before the
    // panels below have their restored values. An index outside the tabs is ignored by the tab
    // widget.
    setCurrentIndex(s.panel);
    m_levels->restoreFrom(s);
    m_windows->restoreFrom(s);
    m_if->restoreFrom(s);
    m_filters->restoreFrom(s);
    m_responses->restoreFrom(s);
    m_tuning->restoreFrom(s);
}

// A temporary settings object carries the panels' values to designFrom, so the design and the
// saved settings draw on the same saveTo. The emissions and the search part are filled in
// afterwards because the settings do not hold them.
plan::DesignDocument PanelTabs::design(const SpurInputs& inputs, plan::Unit unit) const
{
    PlannerSettings s;
    saveTo(s);
    plan::DesignDocument d = designFrom(s, inputs, m_chain->value(), unit);
    d.emissions = m_emissions->value();
    d.search = m_search->part();
    return d;
}

// Starts from the panels' present state, so whatever applyDesign leaves alone comes back unchanged
// instead of falling to a default.
void PanelTabs::showDesign(const plan::DesignDocument& design, const plan::LevelTable* table)
{
    PlannerSettings s;
    saveTo(s);
    applyDesign(design, s, table);
    restoreFrom(s);
    // A design without a chain leaves the Chain panel as it is, and the same goes for the search
    // below. The emissions are always replaced.
    if (design.chain)
        m_chain->setValue(*design.chain);
    m_emissions->setValue(design.emissions);
    if (design.search)
        m_search->setPart(*design.search);
}

// Names the first panel found with a mistake, in a fixed order, and gives an empty string when
// none of the ones asked has any. Several mistakes are thus reported one at a time.
QString PanelTabs::mistakenPanel() const
{
    if (!m_tuning->value())
        return tr("Tuning");
    if (m_emissions->hasMistake())
        return tr("Emissions");
    if (!m_search->part())
        return tr("Search");
    return {};
}

void PanelTabs::setUnit(plan::Unit unit)
{
    m_chain->setUnit(unit);
    m_emissions->setUnit(unit);
    m_spectrum->refresh();
}

void PanelTabs::searchIf(const PlannerState& state)
{
    std::optional<IfValue> value = m_if->value();
    if (!value)
        return;
    // Drive and the counting of unknown levels are set on the Levels panel and override what the
    // IF panel returned. If the Levels panel gives no value, the search goes on with the IF
    // panel's own.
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

// The slots keep a reference to the state, so it must live as long as these panels can send
// requests. A second call would connect everything again, and each request would then run twice.
void PanelTabs::attach(PlannerState& state)
{
    m_emissions->attach(state);
    m_spectrum->attach(state);
    connect(m_if, &IfPanel::searchRequested, this, [this, &state] { searchIf(state); });
    connect(m_search, &SearchPanel::searchRequested, this,
            [this, &state] { search(state, unitText(state.unit())); });
    connect(m_identify, &IdentifyPanel::identifyRequested, this, [this, &state] { identify(state); });
}

void PanelTabs::identify(const PlannerState& state)
{
    // The panel returns the request only in part; the IF, the side, the levels and the drive come
    // from the tuned plan below, so that the candidates are worked out for the receiver as
    // planned.
    std::optional<plan::IdentifyRequest> q = m_identify->value();
    if (!q)
        return;
    const auto tuned = state.tuning();
    if (!tuned) {
        m_identify->showProblem(tr("Plan a tuned receiver on the Tuning panel first."));
        return;
    }
    q->ifCentre = tuned->request.ifCentre;
    q->side = tuned->request.side;
    q->levels = tuned->request.levels.table;
    q->drive = tuned->request.levels.drive;
    // Runs directly in this call, unlike the searches, so the window waits for it. The request is
    // moved away and must not be used after this line.
    const plan::IdentifyOutcome found = plan::identifySpurs(std::move(*q));
    if (!found)
        m_identify->showProblem(QString::fromStdString(found.error().text));
    else
        m_identify->show(**found);
}

// Chooses the calculation by what the search varies. Each branch checks that the plan it needs
// exists, copies the request out of the state and passes a job to the Search panel's run(), which
// receives the result; a missing plan is reported on the panel and nothing is run.
void PanelTabs::search(const PlannerState& state, const QString& unit)
{
    const std::optional<SearchValue> value = m_search->value();
    if (!value)
        return;
    // A search takes milliseconds, a large chain's up to a couple of seconds (past that it is refused): in
    // the background either way, the window answering meanwhile.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The searches return different outcome types. This generic lambda brings them to one
    // SearchJob: the error as text, or the result wrapped as a SearchMap.
    auto answer = [](auto outcome) -> SearchJob {
        if (!outcome)
            return tl::unexpected(QString::fromStdString(outcome.error().text));
        return SearchMap(*outcome);
    };
    if (value->varies == SearchValue::Varies::TuningIf) {
        const auto tuned = state.tuning();
        if (!tuned) {
            m_search->showProblem(tr("Plan a tuned receiver on the Tuning panel first."));
            return;
        }
        plan::IfMapRequest q{tuned->request, value->from, value->to};
        // The job owns a copy of the request, since it runs after this function has returned and
        // the state may have been planned anew by then.
        m_search->run([q, answer] { return answer(plan::planIfMap(q)); }, cancel, *value, unit);
        return;
    }
    const auto chain = state.chain();
    if (!chain) {
        m_search->showProblem(tr("Plan a chain on the Chain panel first."));
        return;
    }
    // An ADC's sample rate or a clock's frequency: a map of one value, run like the others.
    auto valueMap = [&](bool clock, std::size_t index, auto question) {
        // Copied out of the chain so that the job needs nothing from the state; the job's own
        // capture list holds values only, although the outer lambda captures by reference.
        const double floor = chain->request.floor;
        m_search->run(
            [clock, index, floor, question]() -> SearchJob {
                auto map = question();
                if (!map)
                    return tl::unexpected(QString::fromStdString(map.error().text));
                return SearchMap(
                    std::make_shared<const ValueSearch>(ValueSearch{clock, index, std::move(*map), floor}));
            },
            cancel, *value, unit);
    };
    if (value->varies == SearchValue::Varies::ChainFs) {
        const auto& stages = chain->request.stages;
        // Finds the first ADC, the same one the Nyquist chart shows. Its distance from the
        // beginning is the stage index, so an ADC that stands third gives 2.
        const auto adc = std::find_if(stages.begin(), stages.end(), [](const plan::ChainStage& s) {
            return s.kind == plan::StageKind::Adc;
        });
        if (adc == stages.end()) {
            m_search->showProblem(tr("The chain has no ADC: give a stage the kind ADC on the Chain panel."));
            return;
        }
        const plan::ChainSampleRateRequest q{chain->request, static_cast<std::size_t>(adc - stages.begin()),
                                             value->from, value->to, 0};
        valueMap(false, q.stage, [q] { return plan::chainSampleRateMap(q); });
        return;
    }
    if (value->varies == SearchValue::Varies::ChainClock) {
        if (chain->request.clocks.empty()) {
            m_search->showProblem(tr("The chain has no clock: a plan file's \"clocks\" give it one."));
            return;
        }
        const plan::ChainClockSearchRequest q{chain->request, 0, value->from, value->to};
        valueMap(true, q.clock, [q] { return plan::chainClockMap(q); });
        return;
    }
    // Whatever the tests above did not take is treated as a search for the local oscillators, so a
    // new kind of search needs its own branch before this point.
    plan::LoSearchRequest q{chain->request, 0, value->from, value->to};
    // Set before the lambda copies the request; set later, the running search would hold a copy
    // without the flag and could not be told to stop.
    q.chain.cancel = cancel;
    m_search->run([q, answer] { return answer(plan::planLoSearch(q)); }, cancel, *value, unit);
}

} // namespace kalvo
