/*
 * Shows what a fixed-LO plan leaves usable, in three tables filled from one shared plan, and takes
 * the channel bandwidth that goes into planning. An edited bandwidth is passed to the planner
 * state, and plans come back through planChanged to setPlan, which refills all three tables. Row r
 * of a table stands for element r of the matching vector in m_plan, so a selection is turned back
 * into frequencies by its index. The stretch found leaves through the highlight signal, as inputs
 * or as outputs.
 */
#include "ui/planner/windows_panel.h"

#include "common/checked_save.h"
#include "common/commit_watch.h"
#include "common/widget_style.h"
#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/fields.h"
#include "plan/plan_text.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/spectrum_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kalvo {

WindowsPanel::WindowsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bandwidthField =
        new NumberField("bandwidth", tr("Channel &bandwidth:"), QStringLiteral("0.1"), form, this);
    bandwidthField->declare(plan::FieldId::Bandwidth);
    layout->addLayout(form);
    connect(bandwidthField, &NumberField::edited, this, &WindowsPanel::bandwidthChanged);
    m_windows = new PlanRowsModel(
        {tr("Centre from"), tr("Centre to"), tr("Width"), tr("Closed below by"), tr("Closed above by")},
        this);
    m_inputs =
        new PlanRowsModel({tr("Fin from"), tr("Fin to"), tr("Closed below by"), tr("Closed above by")}, this);
    m_crossings = new PlanRowsModel(
        {tr("M"), tr("N"), tr("Fin from"), tr("Fin to"), tr("Fin exact"), tr("dB below")}, this);
    m_windowsView =
        panel::list("windowsList", tr("Cle&an output windows (channel centres no counted spur reaches):"),
                    m_windows, m_windowsCaption, layout, this, 2);
    m_inputsView =
        panel::list("inputsList", tr("Clean inp&uts (the wanted output in the band, no counted spur):"),
                    m_inputs, m_inputsCaption, layout, this, 1);
    m_crossingsView = panel::list("crossingsList",
                                  tr("Co-channel cr&ossings (within half a channel of the wanted output):"),
                                  m_crossings, m_crossingsCaption, layout, this, 1);
    // The output windows are active from the start, so activeList has a view to return before any
    // row is selected.
    m_active = m_windowsView;
    // Each lambda copies its own view pointer, so selected knows which list changed. The
    // connection is to the selection model the view has now; setting another model on the view
    // would replace it and leave this handler unheard.
    for (PlanTableView* view : {m_windowsView, m_inputsView, m_crossingsView})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view] { selected(view); });
}

std::optional<double> WindowsPanel::bandwidth()
{
    // A read that yields no value becomes nullopt, which attach hands to the state as it is.
    const auto v = bandwidthField->read(false, 0);
    return v ? std::optional<double>(**v) : std::nullopt;
}

void WindowsPanel::setPlan(std::shared_ptr<const plan::FixedLoPlan> shown)
{
    // Stored before the tables are refilled, so a selection change raised meanwhile is checked
    // against the new plan. The pointer must not be null, as it is dereferenced at once.
    m_plan = std::move(shown);
    const plan::FixedLoPlan& plan = *m_plan;
    std::vector<QVariantList> rows;
    // The width is that of the centres alone: centres from 100 to 110 give 10, whatever the
    // bandwidth.
    for (const plan::CleanRange& w : plan.windows)
        rows.push_back({w.from, w.to, w.to - w.from, panel::bound(w.below, "band edge"),
                        panel::bound(w.above, "band edge")});
    m_windows->setRows(std::move(rows));
    rows = {};
    for (const plan::CleanRange& r : plan.cleanInputs)
        rows.push_back(
            {r.from, r.to, panel::bound(r.below, "input edge"), panel::bound(r.above, "input edge")});
    m_inputs->setRows(std::move(rows));
    rows = {};
    // A crossing with no exact input frequency gets an empty text cell, so the level stays in its
    // own column.
    for (const plan::Crossing& c : plan.crossings)
        rows.push_back({c.product.m, c.product.n, c.finMin, c.finMax,
                        c.finExact ? QVariant(*c.finExact) : QVariant(QString()), panel::levelCell(c.level)});
    m_crossings->setRows(std::move(rows));
    // These captions repeat the texts given to panel::list in the constructor, so both copies have
    // to change together.
    panel::setCaption(m_windowsCaption,
                      tr("Cle&an output windows (channel centres no counted spur reaches):"),
                      plan.windows.empty(), tr("No clean window."));
    panel::setCaption(m_inputsCaption, tr("Clean inp&uts (the wanted output in the band, no counted spur):"),
                      plan.cleanInputs.empty(), tr("No clean input."));
    panel::setCaption(m_crossingsCaption,
                      tr("Co-channel cr&ossings (within half a channel of the wanted output):"),
                      plan.crossings.empty(), tr("No crossing."));
    // A mark left from the previous plan may match no row of this one, so it is cleared.
    emit highlight(std::nullopt, std::nullopt);
}

QString WindowsPanel::activeListName() const
{
    return m_active == m_windowsView  ? tr("Clean output windows")
           : m_active == m_inputsView ? tr("Clean inputs")
                                      : tr("Co-channel crossings");
}

void WindowsPanel::saveTo(PlannerSettings& s) const
{
    // The text is kept as typed, not as a parsed number, so an entry that does not read as one is
    // stored too.
    s.bandwidth = bandwidthField->edit->text();
}

void WindowsPanel::restoreFrom(const PlannerSettings& s)
{
    bandwidthField->edit->setText(s.bandwidth);
}

void WindowsPanel::selected(PlanTableView* list)
{
    m_active = list;
    const QModelIndex current = list->selectionModel()->currentIndex();
    const auto r = static_cast<std::size_t>(current.row());
    // A row can stay current after it is deselected, so a valid index is not enough. Without a
    // current index row() is -1 and r wraps to a huge value, but this test returns before r is
    // used.
    if (!m_plan || !current.isValid() || !list->selectionModel()->isRowSelected(current.row(), {})) {
        emit highlight(std::nullopt, std::nullopt);
        return;
    }
    const plan::FixedLoPlan& p = *m_plan;
    if (list == m_windowsView && r < p.windows.size()) {
        // Window limits are channel centres, and a channel reaches half its bandwidth past them:
        // centres 100 to 110 with a bandwidth of 4 mark 98 to 112.
        const double half = p.request.bandwidth / 2;
        emit highlight(std::nullopt, std::pair{p.windows[r].from - half, p.windows[r].to + half});
    } else if (list == m_inputsView && r < p.cleanInputs.size()) {
        emit highlight(std::pair{p.cleanInputs[r].from, p.cleanInputs[r].to}, std::nullopt);
    } else if (list == m_crossingsView && r < p.crossings.size()) {
        emit highlight(std::pair{p.crossings[r].finMin, p.crossings[r].finMax}, std::nullopt);
    }
}

void WindowsPanel::attach(PlannerState& state)
{
    connect(this, &WindowsPanel::bandwidthChanged, &state,
            [this, &state] { state.setBandwidth(bandwidth()); });
    connect(&state, &PlannerState::planChanged, this, &WindowsPanel::setPlan);
    // The first value is sent after both connections are made, so a plan emitted in answer reaches
    // setPlan.
    state.setBandwidth(bandwidth());
}

} // namespace kalvo
