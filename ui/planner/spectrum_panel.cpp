/*
 * Joins a typed input frequency to the planner's state and shows the products at that input as a
 * chart and a list. Once attach() has been called, a new plan or an edited input leads to
 * refresh(), which asks the state for the spectrum and passes it to show(). Before that, refresh()
 * does nothing.
 */
#include "ui/planner/spectrum_panel.h"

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

SpectrumPanel::SpectrumPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    inputField =
        new NumberField("spectrumInput", tr("Inp&ut frequency (or click the chart):"), QString(), form, this);
    inputField->edit->setPlaceholderText(tr("the middle of the input band"));
    layout->addLayout(form);
    connect(inputField, &NumberField::edited, this, &SpectrumPanel::inputChanged);
    m_view = new SpectrumView(this);
    m_view->setObjectName(QStringLiteral("spectrumView"));
    m_view->setAccessibleName(tr("Output spectrum at the input"));
    layout->addWidget(m_view, 2);
    m_list = new PlanRowsModel({tr("M"), tr("N"), tr("Fout"), tr("dB below"), tr("Counted")}, this);
    m_listView = new PlanTableView("spectrumList", tr("Products at the input"), this);
    m_listView->setModel(m_list);
    layout->addWidget(m_listView, 1);
}

// The outer optional is empty on a mistake, the inner when the field is blank.
std::optional<std::optional<double>> SpectrumPanel::input()
{
    return inputField->read(true);
}

// Writes the fewest digits that read back as the same double, so the text loses nothing.
void SpectrumPanel::setInput(double fin)
{
    inputField->edit->setText(QString::number(fin, 'g', QLocale::FloatingPointShortest));
}

void SpectrumPanel::show(std::vector<plan::SpectrumLine> lines, OutputBand band, double fin,
                         FrequencyUnit unit)
{
    std::vector<QVariantList> rows;
    for (const plan::SpectrumLine& l : lines)
        rows.push_back({l.product.m, l.product.n, l.fout,
                        l.wanted ? QVariant(tr("wanted")) : panel::levelCell(l.level),
                        l.counted ? tr("yes") : tr("no")});
    // The rows are built before the lines are moved into the view, which leaves `lines` unusable.
    m_list->setRows(std::move(rows));
    m_view->setSpectrum(std::move(lines), band, fin, unitText(unit));
}

// The state is held by plain pointer and not owned, so it must outlive its use here. The last call
// shows a plan that already exists.
void SpectrumPanel::attach(const PlannerState& state)
{
    m_state = &state;
    connect(&state, &PlannerState::planChanged, this, &SpectrumPanel::refresh);
    connect(this, &SpectrumPanel::inputChanged, this, &SpectrumPanel::refresh);
    refresh();
}

void SpectrumPanel::refresh()
{
    const auto plan = m_state ? m_state->plan() : nullptr;
    const auto fin = input();
    // Without a plan or a readable input the last spectrum stays on show.
    if (!plan || !fin)
        return;
    const SpurInputs& in = plan->request.inputs;
    // A blank field over an input band of 100 to 200 gives 150.
    const double at = fin->value_or((in.fsmin + in.fsmax) / 2);
    show(m_state->spectrumAt(at), plan->segments.band, at, m_state->unit());
}

} // namespace kalvo
