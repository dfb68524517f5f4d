/*
 * Collects the bands, IF range, order and floor of a search, and shows the resulting plan as a
 * chart, a list of zones and a text of details. The Search button only emits searchRequested;
 * value() turns the inputs into an IfValue, and a plan comes back through show(). List rows,
 * m_plan->zones and m_plan->zoneLoRanges share one index, so a row number is enough to mark a zone
 * in the chart and to write its LO ranges. showProblems() keeps the error label and the chart's
 * stale mark in step.
 */
#include "ui/planner/if_panel.h"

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

IfPanel::IfPanel(FileDialogs& files, QWidget* parent) : QWidget(parent), m_files(files)
{
    auto* layout = new QVBoxLayout(this);
    auto* caption = panel::note(
        tr("Bands the receiver t&unes (low side: LO = f - IF; high: LO = f + IF; sum: LO = IF - f):"), this);
    layout->addWidget(caption);
    m_bands = new IfBandsModel(this);
    m_bandsView = new PlanTableView("ifBands", tr("Bands the receiver tunes"), this);
    m_bandsView->setModel(m_bands);
    m_bandsView->makeEditable();
    m_bandsView->setItemDelegateForColumn(IfBandsModel::Side, new SideDelegate(m_bandsView));
    m_bandsView->horizontalHeader()->setSectionResizeMode(IfBandsModel::TableFile, QHeaderView::Stretch);
    // The caption's mnemonic (the & in its text) moves the focus to its buddy, here the table.
    caption->setBuddy(m_bandsView);
    layout->addWidget(m_bandsView, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Band"), this);
    add->setObjectName(QStringLiteral("addBand"));
    auto* remove = new QPushButton(tr("&Remove Band"), this);
    remove->setObjectName(QStringLiteral("removeBand"));
    auto* browse = new QPushButton(tr("&Browse Table..."), this);
    browse->setObjectName(QStringLiteral("browseBandTable"));
    for (QPushButton* b : {add, remove, browse})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { m_bands->addBand({}); });
    connect(remove, &QPushButton::clicked, this,
            [this] { m_bands->removeBand(m_bandsView->currentIndex().row()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // Without a current row the first band is meant; the test below then stops the case of an
        // empty band list before a dialog opens.
        const int row = m_bandsView->currentIndex().isValid() ? m_bandsView->currentIndex().row() : 0;
        if (row >= m_bands->rowCount())
            return;
        if (const auto path = m_files.openFile(this, tr("Level Table of Band %1").arg(row + 1),
                                               tr("Level tables (*.txt *.csv *.dat);;All files (*)")))
            m_bands->setData(m_bands->index(row, IfBandsModel::TableFile), *path, Qt::EditRole);
    });

    auto* form = new QFormLayout;
    ifMin = new NumberField("ifMin", tr("IF fro&m:"), QStringLiteral("1"), form, this);
    ifMin->declare(plan::FieldId::IfMin);
    ifMax = new NumberField("ifMax", tr("IF t&o:"), QStringLiteral("300"), form, this);
    ifMax->declare(plan::FieldId::IfMax);
    order = new NumberField("ifOrder", tr("Or&der without a level:"), QString::number(plan::kDefaultIfOrder),
                            form, this);
    order->declare(plan::FieldId::Order);
    floor = new NumberField("ifFloor", tr("Floor wit&h a table (dB):"), QStringLiteral("99"), form, this);
    floor->declare(plan::FieldId::Floor);
    layout->addLayout(form);
    auto* search = new QPushButton(tr("Sear&ch"), this);
    search->setObjectName(QStringLiteral("ifSearch"));
    layout->addWidget(search);
    connect(search, &QPushButton::clicked, this, &IfPanel::searchRequested);
    m_error = panel::errorLabel(QStringLiteral("ifError"), this);
    layout->addWidget(m_error);
    // A refused cell edit goes the same way as a failed search, so it also marks the chart as
    // stale.
    connect(m_bands, &IfBandsModel::refused, this,
            [this](const QString& problem) { showProblems({problem}); });
    m_view = new IfZonesView(this);
    m_view->setObjectName(QStringLiteral("ifZonesView"));
    m_view->setAccessibleName(tr("Clean IF zones and what each band blocks"));
    layout->addWidget(m_view, 1);
    m_zones = new PlanRowsModel(
        {tr("IF from"), tr("IF to"), tr("Width"), tr("Closed below by"), tr("Closed above by")}, this);
    m_zonesView = new PlanTableView("ifZonesList", tr("Clean IF zones"), this);
    m_zonesView->setModel(m_zones);
    layout->addWidget(m_zonesView, 1);
    m_details = new QLabel(this);
    // Plain text, so that nothing in the details is taken for markup.
    m_details->setTextFormat(Qt::PlainText);
    m_details->setObjectName(QStringLiteral("ifZoneDetails"));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_details);
    // Connected after setModel(), because the view gets a new selection model with each model it
    // is given.
    connect(m_zonesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IfPanel::showZoneDetails);
}

std::optional<IfValue> IfPanel::value()
{
    IfValue v;
    QStringList problems;
    // The four fields are read before the first test, so that each gets its check even when an
    // earlier one fails. read() gives an optional in an optional: the outer one is empty on a
    // mistake, the inner one holds the number, hence the double dereference below.
    const auto from = ifMin->read(false);
    const auto to = ifMax->read(false);
    const auto k = order->read(false);
    const auto fl = floor->read(false);
    // The order's rule is checked while a double (read()): 1e308 must never reach the conversion to int.
    if (!k)
        problems << order->error->text();
    if (!from || !to || !k || !fl || !problems.isEmpty()) {
        // Only the order adds its own text to the label. With a bad floor alone, `problems` is
        // still empty and the general sentence is shown; with a bad order and a bad floor, just
        // the order's text is.
        showProblems(problems.isEmpty() ? QStringList{tr("A value above is not valid.")} : problems);
        return std::nullopt;
    }
    v.ifMin = **from;
    v.ifMax = **to;
    v.order = static_cast<int>(**k);
    v.floor = **fl;
    // The last member of the inner part is left null here; the band carries the path of its table
    // file beside it instead.
    for (const IfBandRow& row : m_bands->bands())
        v.bands.push_back({{row.r0, row.r1, row.channel, row.side, nullptr}, row.tableFile});
    return v;
}

void IfPanel::saveTo(PlannerSettings& s) const
{
    // The fields are saved as typed rather than as numbers, so a half-finished or mistaken entry
    // comes back unchanged in restoreFrom().
    s.ifBands = m_bands->bands();
    s.ifMin = ifMin->edit->text();
    s.ifMax = ifMax->edit->text();
    s.ifOrder = order->edit->text();
    s.ifFloor = floor->edit->text();
}

void IfPanel::restoreFrom(const PlannerSettings& s)
{
    m_bands->setBands(s.ifBands);
    ifMin->edit->setText(s.ifMin);
    ifMax->edit->setText(s.ifMax);
    order->edit->setText(s.ifOrder);
    floor->edit->setText(s.ifFloor);
    // This puts the text in the error label and marks the chart stale until show() or an empty
    // showProblems() clears both.
    if (!s.dropped.isEmpty())
        showProblems({s.dropped});
}

// An empty list is the way to clear: it empties and hides the label and takes the stale mark off
// the chart.
void IfPanel::showProblems(const QStringList& problems)
{
    m_error->setText(problems.join(u'\n'));
    m_error->setVisible(!problems.isEmpty());
    m_view->setStale(!problems.isEmpty());
}

// The plan must not be null, as it is dereferenced at once. This name hides QWidget::show() for
// callers that hold an IfPanel.
void IfPanel::show(std::shared_ptr<const plan::IfPlan> plan)
{
    showProblems({});
    // Replaced before the rows, since showZoneDetails() and selectedZone() look a row number up in
    // m_plan.
    m_plan = std::move(plan);
    std::vector<QVariantList> rows;
    for (const plan::CleanRange& z : m_plan->zones)
        rows.push_back({z.from, z.to, z.to - z.from, panel::bound(z.below, "IF limit"),
                        panel::bound(z.above, "IF limit")});
    m_zones->setRows(std::move(rows));
    // This also drops the zone selected in the chart, whose index belonged to the previous plan.
    m_view->setPlan(m_plan);
    // Written last, so it replaces whatever the change of rows may have put there.
    m_details->setText(m_plan->zones.empty() ? tr("No clean IF in this range.")
                                             : tr("Select a zone for its LO ranges."));
}

// Goes by the list's current row, as showZoneDetails() does, and returns a copy that stays valid
// after the next plan arrives. No plan, no current row or a row past the zones gives nullopt.
std::optional<plan::CleanRange> IfPanel::selectedZone() const
{
    const QModelIndex current = m_zonesView->selectionModel()->currentIndex();
    if (!m_plan || !current.isValid() || current.row() >= static_cast<int>(m_plan->zones.size()))
        return std::nullopt;
    return m_plan->zones[static_cast<std::size_t>(current.row())];
}

void IfPanel::showZoneDetails()
{
    const QModelIndex current = m_zonesView->selectionModel()->currentIndex();
    // The details keep their text in this case; only the mark in the chart is removed.
    if (!m_plan || !current.isValid() || current.row() >= static_cast<int>(m_plan->zones.size())) {
        m_view->setSelectedZone(std::nullopt);
        return;
    }
    m_view->setSelectedZone(current.row());
    const plan::CleanRange& z = m_plan->zones[static_cast<std::size_t>(current.row())];
    // A zone from 45 to 47 gives centre 46 and width 2.
    const double centre = (z.from + z.to) / 2;
    QStringList lines{tr("IF centre %1, width %2.").arg(shortNumber(centre), shortNumber(z.to - z.from))};
    // The outer index is the zone, the inner one the band, so the plan must hold one entry here
    // for each zone. Bands are numbered from 1 in the text, matching the lanes of the chart.
    const auto& ranges = m_plan->zoneLoRanges[static_cast<std::size_t>(current.row())];
    for (std::size_t b = 0; b < ranges.size(); ++b) {
        const plan::LoRange& lo = ranges[b];
        lines << tr("Band %1: LO from %2 to %3").arg(b + 1).arg(shortNumber(lo.from), shortNumber(lo.to));
    }
    m_details->setText(lines.join(u'\n'));
}

} // namespace kalvo
