/*
 * Turns the typed range, grid and least margin into a SearchValue, runs a search job off the
 * window's thread and shows the map it returns. A run passes from run() through the future watcher
 * to finished(), which picks the show() overload by map type. Each overload sets m_loMap and
 * m_rateMap, draws the map and hands its pieces to showCandidates(). useSelected() later reads
 * those two pointers to decide which signal carries the pick, so at most one of them may be set.
 * The cancel flag is shared with the job, and finished() checks it before it shows a result.
 */
#include "ui/planner/search_panel.h"

#include "plan/plan_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace kalvo {

// Builds the form, buttons, map and list, then wires them. The fields get their starting texts
// before they are connected, so construction does not announce a change.
SearchPanel::SearchPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        panel::note(tr("The margin at each value is the weakest response (or chain path) there, "
                       "below the wanted; its edges are solved exactly, so no range is too "
                       "narrow to show."),
                    this));
    auto* form = new QFormLayout;
    m_varies = new QComboBox(this);
    m_varies->setObjectName(QStringLiteral("searchVaries"));
    // The items must stay in the order of SearchValue::Varies, because value() casts the index
    // straight to it: index 2, the ADC's sample rate, becomes ChainFs.
    m_varies->addItems({tr("The tuned receiver's IF (Tuning panel)"),
                        tr("The chain's first LO, the second following (Chain panel)"),
                        tr("The chain's first ADC's sample rate (Chain panel)"),
                        tr("The chain's first clock's frequency (its harmonics out of every band)")});
    auto* variesCaption = new QLabel(tr("What varies:"), this);
    variesCaption->setBuddy(m_varies);
    form->addRow(variesCaption, m_varies);
    m_from = new NumberField("searchFrom", tr("From:"), QStringLiteral("1"), form, this);
    m_to = new NumberField("searchTo", tr("To:"), QStringLiteral("300"), form, this);
    m_step = new NumberField("searchStep", tr("Grid step:"), QString(), form, this);
    m_step->edit->setPlaceholderText(tr("none: each candidate's centre"));
    m_minMargin = new NumberField("searchMinMargin", tr("Least margin (dB):"), QString(), form, this);
    m_minMargin->edit->setPlaceholderText(tr("none: every piece ranks"));
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(tr("Search"), this);
    run->setObjectName(QStringLiteral("searchRun"));
    m_use = new QPushButton(tr("Use This"), this);
    m_use->setObjectName(QStringLiteral("searchUse"));
    m_use->setEnabled(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("searchCancel"));
    m_cancel->setEnabled(false);
    buttons->addWidget(run);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_use);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_problem = panel::errorLabel(QStringLiteral("searchError"), this);
    layout->addWidget(m_problem);
    m_view = new MarginMapView(this);
    m_view->setObjectName(QStringLiteral("marginMap"));
    m_view->setAccessibleName(tr("Margin map: the margin against the frequency varied"));
    layout->addWidget(m_view, 1);
    m_rows = new PlanRowsModel(
        {tr("Rank"), tr("From"), tr("To"), tr("Margin (dB)"), tr("Limited by"), tr("Pick")}, this);
    m_list = new PlanTableView("searchRanked", tr("Ranked candidates"), this);
    // The model goes in before selectionModel() is used below, since setting a model gives the
    // view its selection model.
    m_list->setModel(m_rows);
    layout->addWidget(m_list, 1);
    connect(run, &QPushButton::clicked, this, &SearchPanel::searchRequested);
    for (NumberField* field : {m_from, m_to, m_step, m_minMargin})
        connect(field, &NumberField::edited, this, &SearchPanel::changed);
    connect(m_varies, &QComboBox::currentIndexChanged, this, &SearchPanel::changed);
    m_job = new QFutureWatcher<SearchJob>(this);
    connect(m_job, &QFutureWatcher<SearchJob>::finished, this, &SearchPanel::finished);
    // Only raises the flag: the button and the message change in finished(), once the job has
    // really ended.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_jobCancel)
            m_jobCancel->store(true);
    });
    connect(m_use, &QPushButton::clicked, this, &SearchPanel::useSelected);
    // The selected row number is used as an index into m_candidates, so the list must keep the
    // rows in ranking order. The bound check covers a selection reported while the list is being
    // refilled, when the candidates have already been replaced.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        const bool one = rows.size() == 1 && static_cast<std::size_t>(rows[0].row()) < m_candidates.size();
        m_use->setEnabled(one);
        m_view->setMarked(one ? std::optional(m_candidates[static_cast<std::size_t>(rows[0].row())].pick)
                              : std::nullopt);
    });
}

// read() gives two layers: the outer is empty on a mistake, the inner when the field is blank. All
// four fields are read before the first test, so each can show its own mistake at the same time.
std::optional<SearchValue> SearchPanel::value()
{
    SearchValue v;
    v.varies = static_cast<SearchValue::Varies>(m_varies->currentIndex());
    const auto from = m_from->read(false);
    const auto to = m_to->read(false);
    const auto step = m_step->read(true);
    const auto margin = m_minMargin->read(true);
    if (!from || !to || !step || !margin)
        return std::nullopt;
    // Written as a negated comparison so that a NaN is refused too. Equal ends pass, which makes a
    // search of a single value.
    if (!(**from <= **to)) {
        m_to->showProblem(tr("the range's end must not lie below its start"));
        return std::nullopt;
    }
    // From 1 to 300 a step may be at most 299. When the ends are equal no step fits, so the field
    // must then be blank.
    if (*step && !(**step > 0 && **step <= **to - **from)) {
        m_step->showProblem(tr("a step above 0 and no larger than the range, or none"));
        return std::nullopt;
    }
    v.from = **from;
    v.to = **to;
    v.ranking.step = *step;
    v.ranking.minMargin = *margin;
    return v;
}

// Goes through value(), so a mistake is shown at its field here as well, and a search that cannot
// run is not given to the design.
std::optional<plan::SearchPart> SearchPanel::part()
{
    const std::optional<SearchValue> v = value();
    if (!v)
        return std::nullopt;
    // The two lists of what varies are in the same order.
    return plan::SearchPart{static_cast<plan::SearchPart::Varies>(v->varies), v->from, v->to, v->ranking.step,
                            v->ranking.minMargin};
}

// An absent step or margin becomes blank text, which value() reads back as none, so the optional
// values survive the round trip.
void SearchPanel::setPart(const plan::SearchPart& part)
{
    auto text = [](const std::optional<double>& v) {
        return v ? QString::fromStdString(plan::typedText(*v)) : QString();
    };
    m_varies->setCurrentIndex(static_cast<int>(part.varies));
    m_from->edit->setText(text(part.from));
    m_to->edit->setText(text(part.to));
    m_step->edit->setText(text(part.step));
    m_minMargin->edit->setText(text(part.minMargin));
}

// Clearing both kept maps is what makes useSelected() treat a pick as an IF. The empty list tells
// listeners that sample rates found earlier no longer apply.
void SearchPanel::show(std::shared_ptr<const plan::IfMap> map, const SearchValue& value, const QString& unit)
{
    m_loMap.reset();
    m_rateMap.reset();
    emit sampleRatesFound({});
    m_view->setMap(
        {map->pieces, value.from, value.to, map->request.receiver.levels.floor, tr("IF (%1)").arg(unit)},
        value.ranking.minMargin);
    showCandidates(map->pieces, value);
}

// The map is kept because a candidate holds only the first LO; useSelected() asks the map for the
// LOs of all stages at that pick.
void SearchPanel::show(std::shared_ptr<const plan::LoMap> map, const SearchValue& value, const QString& unit)
{
    m_loMap = map;
    m_rateMap.reset();
    emit sampleRatesFound({});
    m_view->setMap({map->pieces, value.from, value.to, map->request.chain.floor, tr("LO 1 (%1)").arg(unit)},
                   value.ranking.minMargin);
    showCandidates(map->pieces, value);
}

// Serves ADC rates and clock frequencies alike. The index counts from 0 and the caption from 1, so
// index 0 reads as stage 1. A clock's map sends an empty list, since its pieces are not sample
// rates.
void SearchPanel::show(std::shared_ptr<const ValueSearch> map, const SearchValue& value, const QString& unit)
{
    m_loMap.reset();
    m_rateMap = map;
    m_view->setMap({map->pieces, value.from, value.to, map->floor,
                    map->clock ? tr("Clock %1 (%2)").arg(map->index + 1).arg(unit)
                               : tr("Sample rate of stage %1 (%2)").arg(map->index + 1).arg(unit)},
                   value.ranking.minMargin);
    showCandidates(map->pieces, value);
    emit sampleRatesFound(map->clock ? std::vector<plan::MapPiece>() : map->pieces);
}

// Clears the message line first, which also removes "Searching..." after a run.
void SearchPanel::showCandidates(const std::vector<plan::MapPiece>& pieces, const SearchValue& value)
{
    panel::say(m_problem, {});
    // The candidates point into m_pieces, so the copy is made before ranking and the ranking uses
    // the copy, not the argument. Changing m_pieces later without ranking again would leave those
    // pointers dangling.
    m_pieces = pieces;
    m_candidates = plan::rankedCandidates(m_pieces, value.ranking);
    std::vector<QVariantList> rows;
    int rank = 0;
    for (const plan::Candidate& c : m_candidates)
        rows.push_back({++rank, c.piece->from, c.piece->to, c.piece->margin,
                        QString::fromStdString(plan::limiterText(*c.piece)), c.pick});
    m_rows->setRows(std::move(rows));
    // Use This waits for a new selection, so a pick from the previous list cannot be taken over.
    m_use->setEnabled(false);
}

void SearchPanel::showProblem(const QString& problem)
{
    panel::say(m_problem, problem);
}

// Called from the window's thread, it starts the job and returns, unless an earlier one still
// runs. The job must watch the same flag that is passed as `cancel`, or neither Cancel nor a newer
// search can stop it early.
void SearchPanel::run(std::function<SearchJob()> job, std::shared_ptr<std::atomic<bool>> cancel,
                      const SearchValue& value, const QString& unit)
{
    // The old flag is raised before the wait and before m_jobCancel is replaced; otherwise the
    // wait would last as long as the whole old search.
    if (m_jobCancel)
        m_jobCancel->store(true); // the running one's answer is no longer wanted
    if (m_running)
        m_job->waitForFinished(); // cancelled, it ends at once
    m_jobCancel = std::move(cancel);
    // The value and unit are kept as they were at the start, so fields edited during the search do
    // not alter how its map is labelled or ranked.
    m_jobValue = value;
    m_jobUnit = unit;
    m_running = true;
    m_cancel->setEnabled(true);
    panel::say(m_problem, tr("Searching..."));
    m_job->setFuture(QtConcurrent::run([job = std::move(job)]() -> SearchJob {
        // Nothing thrown may cross back into the window: a search that outgrows memory is said.
        try {
            return job();
        } catch (const std::bad_alloc&) {
            return tl::unexpected(tr("The search needs more memory than there is; narrow the range or lower "
                                     "the orders."));
        }
    }));
}

// Called through the watcher in the panel's own thread, so it may touch the widgets.
void SearchPanel::finished()
{
    m_running = false;
    m_cancel->setEnabled(false);
    const SearchJob result = m_job->result();
    // The flag is tested before the result, because a job may still return a map or an error after
    // Cancel; either is dropped and the old map stays.
    if (m_jobCancel && m_jobCancel->load()) {
        showProblem(tr("The search was cancelled; the map shown is the last one found."));
        return;
    }
    if (!result) {
        showProblem(result.error());
        return;
    }
    // The variant's type selects the show() overload, so a new kind of map needs an overload of
    // its own to compile.
    std::visit([this](const auto& map) { show(map, m_jobValue, m_jobUnit); }, *result);
}

// The rate map is asked first, then the LO map; with neither set, the pick is an IF.
void SearchPanel::useSelected()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.size() != 1 || static_cast<std::size_t>(rows[0].row()) >= m_candidates.size())
        return;
    const double pick = m_candidates[static_cast<std::size_t>(rows[0].row())].pick;
    if (m_rateMap) {
        if (m_rateMap->clock)
            emit clockChosen(m_rateMap->index, pick);
        else
            emit sampleRateChosen(m_rateMap->index, pick);
        return;
    }
    if (!m_loMap) {
        emit ifChosen(pick);
        return;
    }
    const auto los = m_loMap->losAt(pick);
    // Passes on one LO per stage of the chain and drops whatever follows, so losAt() must give at
    // least that many.
    emit losChosen(std::vector<double>(
        los.begin(), los.begin() + static_cast<std::ptrdiff_t>(m_loMap->request.chain.stages.size())));
}

} // namespace kalvo
