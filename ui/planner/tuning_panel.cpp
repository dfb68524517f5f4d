/*
 * Turns the typed text of a receiver's tuning into a TuningValue and lists the plan that comes
 * back. An edit emits changed; once attach has run, that hands value() to the state, whose
 * tuningChanged and tuningProblem signals drive show and showProblem. The table's rows and m_marks
 * are built in step, so a selected row's index finds the mark to emit. m_limits holds a pair of
 * order limits that no field displays, so value, saveTo and restoreFrom must each treat it along
 * with the fields.
 */
#include "ui/planner/tuning_panel.h"

#include "common/commit_watch.h"
#include "engine/input_parse.h"
#include "plan/fields.h"
#include "plan/plan_text.h"
#include "ui/planner/panel_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kalvo {
namespace {

// A level of kind Unknown leaves the cell empty, so that its suppression number is not taken for a
// known one.
QVariant levelCell(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? QVariant() : QVariant(level.suppression);
}

QString bound(const plan::Bound& b)
{
    return QString::fromStdString(plan::boundText(b, "band edge"));
}

} // namespace

// The connections to changed come after the defaults are set, so building the panel plans nothing;
// attach sends the first value itself.
TuningPanel::TuningPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    from = new NumberField("tuneFrom", tr("Tuned fro&m:"), QStringLiteral("88"), form, this);
    to = new NumberField("tuneTo", tr("Tuned t&o:"), QStringLiteral("108"), form, this);
    ifCentre = new NumberField("tuneIf", tr("IF centre (&x):"), QStringLiteral("10.7"), form, this);
    bandwidth =
        new NumberField("tuneBandwidth", tr("Channel &bandwidth:"), QStringLiteral("0.2"), form, this);
    bandwidth->declare(plan::FieldId::Bandwidth);
    guard = new NumberField("tuneGuard", tr("Guar&d:"), QStringLiteral("0"), form, this);
    order = new NumberField("tuneOrder", tr("Harmonic order (&k):"), QStringLiteral("5"), form, this);
    order->declare(plan::FieldId::Order);
    side = new QComboBox(this);
    side->setObjectName(QStringLiteral("tuneSide"));
    // In the order of plan::Side, so an item's index is its side.
    side->addItems({tr("Low (LO = f - IF)"), tr("High (LO = f + IF)"), tr("Sum (LO = IF - f)")});
    side->setCurrentIndex(1);
    auto* sideLabel = new QLabel(tr("Side of t&he LO:"), this);
    sideLabel->setBuddy(side);
    form->addRow(sideLabel, side);
    preselector = new QLineEdit(this);
    preselector->setObjectName(QStringLiteral("tunePreselector"));
    preselector->setPlaceholderText(
        tr("the tuning range; or fixed:F1:F2, tracking:W, a filter description or file"));
    preselector->setAccessibleName(tr("Preselector"));
    auto* preLabel = new QLabel(tr("P&reselector:"), this);
    preLabel->setBuddy(preselector);
    form->addRow(preLabel, preselector);
    layout->addLayout(form);
    auto* useZone = new QPushButton(tr("Use the selected IF &zone"), this);
    useZone->setObjectName(QStringLiteral("useIfZone"));
    layout->addWidget(useZone);
    m_problem = new QLabel(this);
    // Plain text, so that a message quoting input with < or & in it is shown as written and not
    // read as markup.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setObjectName(QStringLiteral("tuneError"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
    auto* caption = new QLabel(tr("Spur-free r&anges, birdies and responses (a row marks the chart):"), this);
    layout->addWidget(caption);
    // These eight headings fix the number and order of the cells that show pushes for each row.
    m_rows = new PlanRowsModel({tr("Kind"), tr("M"), tr("N"), tr("Tuned from"), tr("Tuned to"),
                                tr("Exact / closed by"), tr("dB below"), tr("Name")},
                               this);
    m_view = new PlanTableView("tuningList", tr("Spur-free ranges, birdies and responses"), this);
    m_view->setModel(m_rows);
    caption->setBuddy(m_view);
    layout->addWidget(m_view, 1);
    for (NumberField* field : {from, to, ifCentre, bandwidth, guard, order})
        connect(field, &NumberField::edited, this, &TuningPanel::changed);
    connect(side, &QComboBox::currentIndexChanged, this, &TuningPanel::changed);
    watchCommits(preselector, [this] { emit changed(); });
    connect(useZone, &QPushButton::clicked, this, &TuningPanel::ifZoneWanted);
    // Must follow setModel, which gives the view the selection model connected here; setting
    // another model later would leave this connection on the old one. An empty selection, or a row
    // with no entry in m_marks, emits nullopt, which takes the mark off.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_view->selectionModel()->selectedRows();
        if (rows.isEmpty() || rows.front().row() >= static_cast<int>(m_marks.size()))
            emit marked(std::nullopt);
        else
            emit marked(m_marks[static_cast<std::size_t>(rows.front().row())]);
    });
}

std::optional<TuningValue> TuningPanel::value()
{
    // The six fields are all read before any result is tested, so that each mistake can be shown
    // at once and not just the first.
    const auto r0 = from->read(false);
    const auto r1 = to->read(false);
    const auto x = ifCentre->read(false);
    const auto b = bandwidth->read(false, 0);
    const auto g = guard->read(false, 0);
    const auto k = order->read(false, 0);
    if (!r0 || !r1 || !x || !b || !g || !k)
        return std::nullopt;
    // From here on the name order means this whole number and hides the field, which has already
    // been read above.
    const int order = static_cast<int>(**k);
    // A design's separate limits hold while the order shown is their larger; another order is both.
    const bool separate = m_limits && std::max(m_limits->first, m_limits->second) == order;
    // With limits of 3 and 5, an order of 5 gives 3 and 5, while 7 gives 7 and 7. Going back to 5
    // brings 3 and 5 back, since m_limits is left as it is.
    return TuningValue{**r0,
                       **r1,
                       **x,
                       **b,
                       **g,
                       static_cast<plan::Side>(side->currentIndex()),
                       order,
                       separate ? m_limits->first : order,
                       separate ? m_limits->second : order,
                       preselector->text().trimmed()};
}

void TuningPanel::setIf(double centre)
{
    // 17 significant digits let the text parse back to the very same double, at the cost of looks:
    // 10.7 is written as 10.699999999999999.
    ifCentre->edit->setText(QString::number(centre, 'g', 17));
}

// Needs a plan, as the pointer is followed without a test. A mark holds the index within its own
// list, not the row: with two ranges and three birdies, row 3 is birdie 1.
void TuningPanel::show(std::shared_ptr<const plan::TunePlan> plan)
{
    std::vector<QVariantList> rows;
    m_marks.clear();
    for (std::size_t i = 0; i < plan->ranges.size(); ++i) {
        const plan::CleanRange& r = plan->ranges[i];
        rows.push_back({tr("spur-free"), QVariant(), QVariant(), r.from, r.to,
                        QString(bound(r.below) + QStringLiteral(" .. ") + bound(r.above)), QVariant(),
                        QString()});
        m_marks.push_back({TuningMark::Kind::Range, i});
    }
    for (std::size_t i = 0; i < plan->birdies.size(); ++i) {
        const plan::Birdie& b = plan->birdies[i];
        // The sixth column serves two kinds: a range puts the text of its two bounds there, a
        // birdie its exact tuned frequency if it has one. A response leaves it empty.
        rows.push_back({tr("birdie"), b.product.m, b.product.n, b.ftMin, b.ftMax,
                        b.ftExact ? QVariant(*b.ftExact) : QVariant(), levelCell(b.level), QString()});
        m_marks.push_back({TuningMark::Kind::Birdie, i});
    }
    for (std::size_t i = 0; i < plan->responses.size(); ++i) {
        const plan::TunedResponse& r = plan->responses[i];
        rows.push_back({tr("response"), r.product.m, r.product.n, r.ftMin, r.ftMax, QVariant(),
                        levelCell(r.level), QString::fromUtf8(plan::responseNameText(r.name).data())});
        m_marks.push_back({TuningMark::Kind::Response, i});
    }
    // Set last, when m_marks already matches the new rows, so that a selection change during the
    // update looks up the new marks.
    m_rows->setRows(std::move(rows));
}

void TuningPanel::showProblem(const QString& problem)
{
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

// Keeps the text as typed rather than the parsed numbers, so that input with a mistake is kept
// too.
void TuningPanel::saveTo(PlannerSettings& s) const
{
    s.tuneFrom = from->edit->text();
    s.tuneTo = to->edit->text();
    s.tuneIf = ifCentre->edit->text();
    s.tuneBandwidth = bandwidth->edit->text();
    s.tuneGuard = guard->edit->text();
    s.tuneOrder = order->edit->text();
    s.tuneMx = m_limits ? QString::number(m_limits->first) : QString();
    s.tuneNx = m_limits ? QString::number(m_limits->second) : QString();
    // Stored by name, not by index, so reordering the sides does not change what saved settings
    // mean; restoreFrom reads the name back with parseSide.
    s.tuneSide = QLatin1String(plan::sideName(static_cast<plan::Side>(side->currentIndex())));
    s.tunePreselector = preselector->text();
}

void TuningPanel::restoreFrom(const PlannerSettings& s)
{
    // Before the fields, whose change plans the value.
    const std::optional<double> mx = parseWholeNumber(s.tuneMx.toStdString()),
                                nx = parseWholeNumber(s.tuneNx.toStdString());
    // The limits count only as a pair: if either does not parse, both are dropped and the order
    // shown serves for both.
    const auto limits =
        mx && nx ? std::optional(std::pair(static_cast<int>(*mx), static_cast<int>(*nx))) : std::nullopt;
    // Compared before m_limits is overwritten, or the change could no longer be seen.
    const bool limitsChanged = limits != m_limits;
    m_limits = limits;
    from->edit->setText(s.tuneFrom);
    to->edit->setText(s.tuneTo);
    ifCentre->edit->setText(s.tuneIf);
    bandwidth->edit->setText(s.tuneBandwidth);
    guard->edit->setText(s.tuneGuard);
    order->edit->setText(s.tuneOrder);
    // A side name that does not parse falls back to High, which is also the panel's default.
    side->setCurrentIndex(
        static_cast<int>(plan::parseSide(s.tuneSide.toStdString()).value_or(plan::Side::High)));
    preselector->setText(s.tunePreselector);
    // If the panel already shows order 5 and the settings add limits of 3 and 5, no text changes,
    // yet value() goes from 5 and 5 to 3 and 5. Sent last, so that it carries the fully restored
    // fields.
    if (limitsChanged)
        emit changed(); // the limits alone changed: no field said so
}

void TuningPanel::attach(PlannerState& state)
{
    // The state is the connection's context object, so the connection ends with either object and
    // the captured reference is not used after the state is gone.
    connect(this, &TuningPanel::changed, &state, [this, &state] { state.setTuning(value()); });
    connect(&state, &PlannerState::tuningChanged, this, &TuningPanel::show);
    connect(&state, &PlannerState::tuningProblem, this, &TuningPanel::showProblem);
    // Sent after the connections are made, so that the answer to this first value already reaches
    // show or showProblem.
    state.setTuning(value());
}

} // namespace kalvo
