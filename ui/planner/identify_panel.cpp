/*
 * Takes measured spurs as pairs of frequency and tuning, typed or picked on a chart, and lists the
 * candidates found for them. The Identify button, Return in the spur line and addSpur() lead to
 * the same signal, identifyRequested, which carries no data: value() supplies the request, or
 * shows the mistake and gives none. Results come back through show(), which keeps m_candidates row
 * for row with the list, so that a selected row can be sent on as candidateChosen.
 */
#include "ui/planner/identify_panel.h"

#include "engine/input_parse.h"
#include "ui/planner/panel_parts.h"

#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvo {

IdentifyPanel::IdentifyPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        panel::note(tr("Spurs measured with the receiver of the Tuning panel tuned to FT, typed as "
                       "F@FT and apart by commas: every m·IF + n·LO that lands on each one, the "
                       "lowest order first."),
                    this));
    auto* form = new QFormLayout;
    m_spurs = new QLineEdit(this);
    m_spurs->setObjectName(QStringLiteral("identifySpurs"));
    m_spurs->setPlaceholderText(tr("17.000@28.000, 16.850@28.150"));
    auto* spursLabel = new QLabel(tr("Measured spurs:"), this);
    spursLabel->setBuddy(m_spurs);
    form->addRow(spursLabel, m_spurs);
    m_order = new NumberField("identifyOrder", tr("Highest coefficient:"), QStringLiteral("9"), form, this);
    m_order->declare(plan::FieldId::Order);
    m_tolerance = new NumberField("identifyTolerance", tr("Tolerance:"), QStringLiteral("0.005"), form, this);
    layout->addLayout(form);
    auto* run = new QPushButton(tr("Identify"), this);
    run->setObjectName(QStringLiteral("identifyRun"));
    layout->addWidget(run, 0, Qt::AlignLeft);
    m_problem = panel::errorLabel(QStringLiteral("identifyError"), this);
    layout->addWidget(m_problem);
    m_rows = new PlanRowsModel({tr("M"), tr("N"), tr("Order"), tr("Predicted (dB)"), tr("Name")}, this);
    m_list = panel::list("identifyList", tr("Candidates, the lowest order first"), m_rows, m_caption, layout,
                         this, 1);
    // A mistake is said when the field is committed, not only when Identify is pressed.
    for (NumberField* field : {m_order, m_tolerance})
        connect(field, &NumberField::edited, this, [field] { field->read(false, 0); });
    connect(run, &QPushButton::clicked, this, &IdentifyPanel::identifyRequested);
    connect(m_spurs, &QLineEdit::returnPressed, this, &IdentifyPanel::identifyRequested);
    // With no row or several selected, the size of m_candidates stands in as an index past the
    // end, which the bounds test below turns into nullopt. The same test covers a row beyond the
    // stored candidates.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        const auto row = rows.size() == 1 ? static_cast<std::size_t>(rows[0].row()) : m_candidates.size();
        emit candidateChosen(row < m_candidates.size() ? std::optional(m_candidates[row]) : std::nullopt);
    });
}

void IdentifyPanel::addSpur(double f, double at)
{
    QString text = m_spurs->text().trimmed();
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    // As many digits as tell the point apart on the chart; the tolerance covers the rest.
    text += QStringLiteral("%1@%2").arg(QString::number(f, 'g', 7), QString::number(at, 'g', 7));
    m_spurs->setText(text);
    emit identifyRequested();
}

std::optional<plan::IdentifyRequest> IdentifyPanel::value()
{
    plan::IdentifyRequest q;
    // Both fields are read before either is tested, so that mistakes in both show at once.
    const auto order = m_order->read(false, 0);
    const auto tolerance = m_tolerance->read(false, 0);
    if (!order || !tolerance)
        return std::nullopt;
    q.order = static_cast<int>(**order);
    q.tolerance = **tolerance;
    for (const QString& item : m_spurs->text().split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u'@');
        const std::optional<double> f = parseWholeNumber(parts.front().trimmed().toStdString());
        const std::optional<double> at =
            parts.size() == 2 ? parseWholeNumber(parts.back().trimmed().toStdString()) : std::nullopt;
        if (!f || !at) {
            showProblem(tr("A measured spur is F@FT, its frequency and the tuning, not %1.")
                            .arg(panel::excerpt(item.trimmed())));
            return std::nullopt;
        }
        q.spurs.push_back({*f, *at});
    }
    if (q.spurs.empty()) {
        showProblem(tr("Type a measured spur as F@FT."));
        return std::nullopt;
    }
    return q;
}

void IdentifyPanel::show(const plan::Identification& found)
{
    std::vector<QVariantList> rows;
    // An unknown level goes in as an empty QVariant, so that it can't be taken for a suppression
    // of 0 dB.
    for (const plan::SpurCandidate& c : found.candidates)
        rows.push_back({c.m, c.n[0], c.order,
                        c.level.kind == plan::LevelKind::Unknown ? QVariant() : QVariant(c.level.suppression),
                        QString::fromStdString(c.name)});
    // Read here because the rows are moved into the model below.
    const bool none = rows.empty();
    // Replaced before the rows are, since the selection handler uses a row number as an index into
    // m_candidates.
    m_candidates = found.candidates;
    m_rows->setRows(std::move(rows));
    // Sent by hand: a model reset clears the selection without emitting selectionChanged, and a
    // listener would keep the candidate of the previous result.
    emit candidateChosen(std::nullopt);
    panel::setCaption(m_caption, tr("Candidates, the lowest order first"), none,
                      tr("No combination fits every spur: widen the tolerance or raise the order."));
    showProblem({});
}

void IdentifyPanel::showProblem(const QString& problem)
{
    panel::say(m_problem, problem);
}

} // namespace kalvo
