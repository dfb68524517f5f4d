/*
 * Edits a transmitter's emission settings and shows the plan made from them as a chart above a
 * list. An edit emits changed(), on which the handler set up in attach() reads the fields through
 * value() and passes a complete part to the planner state. The state answers with a plan for
 * show() or a problem for showProblem(). In the other direction setValue() fills the fields from a
 * design. List rows and the plan's emissions share one order, which is what lets a selected row
 * mark its emission in the chart.
 */
#include "ui/planner/emissions_panel.h"

#include "common/commit_watch.h"
#include "engine/input_parse.h"
#include "plan/plan_text.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/planner_state.h"

#include <QComboBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace kalvo {
namespace {

// The values are the positions of the items in the limit box: value() switches on its index and
// setValue() sets it, so the two lists must be reordered together.
enum LimitKind { BelowCarrier, Dbm, MaskFile };

QString typed(double v)
{
    return QString::fromStdString(plan::typedText(v));
}

QLineEdit* textRow(const char* name, const QString& label, const QString& placeholder, QFormLayout* form,
                   QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    // The buddy link lets a shortcut letter in the label move the focus to the field.
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    return edit;
}

} // namespace

EmissionsPanel::EmissionsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        panel::note(tr("A transmitter tuned across its outputs: the LO follows the tuned output, "
                       "and every other product is an emission, held after the output filter "
                       "against the limit."),
                    this));
    auto* form = new QFormLayout;
    m_from = new NumberField("emitFrom", tr("Output fro&m:"), QString(), form, this);
    m_to = new NumberField("emitTo", tr("Output t&o:"), QString(), form, this);
    m_if = new NumberField("emitIf", tr("IF (&x):"), QString(), form, this);
    m_side = new QComboBox(this);
    m_side->setObjectName(QStringLiteral("emitSide"));
    // In the order of plan::Side.
    m_side->addItems({tr("Low (LO = f - IF)"), tr("High (LO = f + IF)")});
    m_side->setCurrentIndex(1);
    auto* sideLabel = new QLabel(tr("Side of the LO:"), this);
    sideLabel->setBuddy(m_side);
    form->addRow(sideLabel, m_side);
    m_order = new NumberField("emitOrder", tr("Harmonic order:"), QStringLiteral("5"), form, this);
    m_order->declare(plan::FieldId::Order);
    m_power = new NumberField("emitPower", tr("Output power (dBm):"), QString(), form, this);
    m_outFilter = textRow("emitOutFilter", tr("Output filter:"),
                          tr("none; a filter description or Touchstone file"), form, this);
    m_inFilter = textRow("emitInFilter", tr("IF filter:"), tr("none; its loss at the IF lowers the drive"),
                         form, this);
    m_limitKind = new QComboBox(this);
    m_limitKind->setObjectName(QStringLiteral("emitLimitKind"));
    m_limitKind->addItems({tr("dB below the carrier"), tr("dBm"), tr("Mask file")});
    auto* kindLabel = new QLabel(tr("Limit in:"), this);
    kindLabel->setBuddy(m_limitKind);
    form->addRow(kindLabel, m_limitKind);
    m_limit = textRow("emitLimit", tr("Limit:"), tr("43+10log(P), -13, or a mask file"), form, this);
    m_rbw = new NumberField("emitRbw", tr("Reference bandwidth:"), QString(), form, this);
    m_bandwidth = new NumberField("emitBandwidth", tr("Signal bandwidth:"), QString(), form, this);
    m_rbw->edit->setPlaceholderText(tr("none"));
    m_bandwidth->edit->setPlaceholderText(tr("none: every emission a tone"));
    layout->addLayout(form);
    m_problem = panel::errorLabel(QStringLiteral("emitError"), this);
    layout->addWidget(m_problem);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_view = new EmissionsView(split);
    m_view->setObjectName(QStringLiteral("emissionsChart"));
    m_view->setAccessibleName(tr("Emissions: each emission's output against the tuned output"));
    auto* below = new QWidget(split);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    // The columns must stay in the order in which show() fills each row.
    m_rows = new PlanRowsModel({tr("M"), tr("N"), tr("Output from"), tr("Output to"), tr("Worst at"),
                                tr("dBc"), tr("dBm"), tr("Limit (dBm)"), tr("Margin (dB)"), tr("Name")},
                               this);
    m_list = panel::list("emissionsList", tr("Emissions, the least margin first"), m_rows, m_caption,
                         belowLayout, below, 1);
    layout->addWidget(split, 1);
    // Connected after the fields have their starting values, so that setting up the panel, such as
    // choosing the High side, emits no change.
    for (NumberField* field : {m_from, m_to, m_if, m_order, m_power, m_rbw, m_bandwidth})
        connect(field, &NumberField::edited, this, &EmissionsPanel::changed);
    for (QLineEdit* edit : {m_outFilter, m_inFilter, m_limit})
        watchCommits(edit, [this] { emit changed(); });
    for (QComboBox* box : {m_side, m_limitKind})
        connect(box, &QComboBox::currentIndexChanged, this, &EmissionsPanel::changed);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        // The row number serves as the emission's index in the plan, and -1 marks none.
        m_view->setMarked(rows.isEmpty() ? -1 : rows.front().row());
    });
}

// Order, filters, bandwidths and the two boxes do not count: a panel holding only its starting
// order of 5 is still empty.
bool EmissionsPanel::empty() const
{
    for (NumberField* field : {m_from, m_to, m_if, m_power})
        if (!field->edit->text().trimmed().isEmpty())
            return false;
    return m_limit->text().trimmed().isEmpty();
}

// Gives nothing both for an empty panel and for a mistake; a caller that must tell them apart asks
// empty() as well. Reading also updates the problems shown at the fields, so this is more than a
// getter.
std::optional<plan::EmissionsPart> EmissionsPanel::value()
{
    if (empty()) { // no part; the fields that hold a value still say their mistakes
        for (NumberField* field : {m_from, m_to, m_if, m_power})
            field->showProblem({});
        m_order->read(false, 0);
        m_rbw->read(true);
        m_bandwidth->read(true);
        return std::nullopt;
    }
    // Every field is read before any result is tested, so that all mistakes show at once and not
    // just the first.
    const auto t0 = m_from->read(false), t1 = m_to->read(false), x = m_if->read(false);
    const auto k = m_order->read(false, 0), p = m_power->read(false);
    const auto rbw = m_rbw->read(true), b = m_bandwidth->read(true);
    // Each result is an optional within an optional: the outer one is missing when the field holds
    // a mistake, the inner one when a field that may be blank is blank. A blank reference or
    // signal bandwidth therefore passes here and reaches the part as no value.
    if (!t0 || !t1 || !x || !k || !p || !rbw || !b)
        return std::nullopt;
    plan::EmissionsPart e;
    e.t0 = **t0;
    e.t1 = **t1;
    e.ifCentre = **x;
    e.side = m_side->currentIndex() == 0 ? plan::Side::Low : plan::Side::High;
    // A design's separate limits hold while the order shown is their larger; another order is both.
    const int order = static_cast<int>(**k);
    // With limits 3 and 5 from a design, order 5 gives mx 3 and nx 5, while order 7 gives 7 for
    // both. The stored pair is kept through such an edit, so typing 5 again brings 3 and 5 back.
    const bool separate = m_limits && std::max(m_limits->first, m_limits->second) == order;
    e.mx = separate ? m_limits->first : order;
    e.nx = separate ? m_limits->second : order;
    e.powerDbm = **p;
    e.outFilter = m_outFilter->text().trimmed().toStdString();
    e.inFilter = m_inFilter->text().trimmed().toStdString();
    e.rbw = *rbw;
    e.bandwidth = *b;
    const QString limit = m_limit->text().trimmed();
    QString problem;
    // Only the member of the chosen kind is filled. setValue() relies on this, as it works out the
    // kind from which member holds something.
    switch (m_limitKind->currentIndex()) {
    case Dbm:
        if (const std::optional<double> v = parseWholeNumber(limit.toStdString()))
            e.limitDbm = *v;
        else
            problem = tr("The limit in dBm must be a number, not %1.").arg(panel::excerpt(limit));
        break;
    case MaskFile:
        e.limitMask = limit.toStdString();
        if (limit.isEmpty())
            problem = tr("Name the mask file of the limit.");
        break;
    default:
        e.limitDbc = limit.toStdString();
        // Parsed only as a check: the part keeps the text as typed, so "43+10log(P)" comes back in
        // that form when the design is shown again.
        if (!plan::parseRelativeLimit(e.limitDbc))
            problem = tr("The limit below the carrier must be a number or N+10log(P), not %1.")
                          .arg(panel::excerpt(limit));
        break;
    }
    // Called without a problem too, which clears and hides the message of an earlier read.
    showProblem(problem);
    if (!problem.isEmpty())
        return std::nullopt;
    return e;
}

void EmissionsPanel::setValue(const std::optional<plan::EmissionsPart>& part)
{
    // Without a part, the side, order, filters and limit take the defaults of a fresh part, while
    // the required numbers are blanked below so that zeros do not look like entries.
    const plan::EmissionsPart e = part.value_or(plan::EmissionsPart{});
    // Before the fields, whose change plans the value.
    m_limits.reset();
    // The order field shows only the larger of the two, so unequal limits are remembered here for
    // value() to restore.
    if (part && e.mx != e.nx)
        m_limits = std::pair(e.mx, e.nx);
    m_from->edit->setText(part ? typed(e.t0) : QString());
    m_to->edit->setText(part ? typed(e.t1) : QString());
    m_if->edit->setText(part ? typed(e.ifCentre) : QString());
    m_side->setCurrentIndex(e.side == plan::Side::Low ? 0 : 1);
    m_order->edit->setText(QString::number(std::max(e.mx, e.nx)));
    m_power->edit->setText(part ? typed(e.powerDbm) : QString());
    m_outFilter->setText(QString::fromStdString(e.outFilter));
    m_inFilter->setText(QString::fromStdString(e.inFilter));
    m_rbw->edit->setText(e.rbw ? typed(*e.rbw) : QString());
    m_bandwidth->edit->setText(e.bandwidth ? typed(*e.bandwidth) : QString());
    // The dBm limit is looked at first, then the mask, and the limit below the carrier is what
    // remains. The text set next follows the same precedence, so the kind and the text always
    // belong together.
    m_limitKind->setCurrentIndex(e.limitDbm ? Dbm : !e.limitMask.empty() ? MaskFile : BelowCarrier);
    m_limit->setText(e.limitDbm ? typed(*e.limitDbm)
                                : QString::fromStdString(e.limitMask.empty() ? e.limitDbc : e.limitMask));
    if (!part)
        show(nullptr);
}

// Accepts a null plan, which empties the list and the chart and asks for the transmitter's values.
void EmissionsPanel::show(std::shared_ptr<const plan::EmissionPlan> plan)
{
    std::vector<QVariantList> rows;
    if (plan)
        for (const plan::Emission& e : plan->emissions) {
            // A missing level or margin becomes an invalid variant and not a 0, which would read
            // as a real figure.
            auto optional = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); };
            rows.push_back({e.product.m, e.product.n, e.foutMin, e.foutMax, e.ftAtWorst, optional(e.levelDbc),
                            optional(e.levelDbm), e.limitDbm, optional(e.margin),
                            QString::fromUtf8(plan::emissionNameText(e.name).data())});
        }
    // Noted before the rows are moved into the model, after which the vector can no longer be
    // asked.
    const bool none = rows.empty();
    m_rows->setRows(std::move(rows));
    panel::setCaption(m_caption, tr("Emissions, the least margin first"), none,
                      plan ? tr("No emission counts.")
                           : tr("Fill in the transmitter to plan its emissions."));
    // The plan is moved only here, in the last step, because the caption above still tests it.
    m_view->setPlan(std::move(plan), m_unit);
}

void EmissionsPanel::showProblem(const QString& problem)
{
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

void EmissionsPanel::attach(PlannerState& state)
{
    // The state is the connection's context object, so the handler, which holds it by reference,
    // is disconnected when the state is destroyed.
    connect(this, &EmissionsPanel::changed, &state, [this, &state] {
        const std::optional<plan::EmissionsPart> part = value();
        // Three outcomes: a complete part is planned, an empty panel clears the results, and a
        // mistake does neither, so the last plan stays on view beside the problem.
        if (part)
            state.setEmissions(part);
        else if (empty())
            show(nullptr);
    });
    connect(&state, &PlannerState::emissionsChanged, this, &EmissionsPanel::show);
    connect(&state, &PlannerState::emissionsProblem, this, &EmissionsPanel::showProblem);
}

} // namespace kalvo
