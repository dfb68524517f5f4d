/*
 * Plans what the planner shows from values handed in one at a time. A setter stores its value and
 * notes whether it could be read; for the fixed-LO plan it then calls replan, which on success
 * goes on to the responses, the tuning and the emissions, since these use the same levels. Tuning
 * and emissions also plan straight from their own setters. The chain goes its own way: it runs on
 * a worker thread, one job at a time, and chainFinished takes its result. A result is replaced
 * only by a newly planned one, so after a mistake or a refusal the last good one stays.
 */
#include "ui/planner/planner_state.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <map>

namespace kalvo {

PlannerState::PlannerState(QObject* parent) : QObject(parent)
{
    m_chainJob = new QFutureWatcher<ChainJob>(this);
    // Connected once, as each startChain gives this same watcher a new future. The signal arrives
    // through this object's event loop, so chainFinished may touch the members without a lock.
    connect(m_chainJob, &QFutureWatcher<ChainJob>::finished, this, &PlannerState::chainFinished);
}

PlannerState::~PlannerState()
{
    // A plan still running is told to stop and waited for: it must not outlive what it reports to.
    if (m_chainCancel)
        m_chainCancel->store(true);
    // Returns at once when no chain was ever started.
    m_chainJob->waitForFinished();
}

void PlannerState::setInputs(const SpurInputs& inputs)
{
    m_request.inputs = inputs;
    m_haveInputs = true;
    replan();
}

// With an empty optional the previous levels stay in m_request, and only the flag keeps replan
// from using them. Tuning and emissions test the same flag.
void PlannerState::setLevels(std::optional<LevelsValue> levels)
{
    m_levelsValid = levels.has_value();
    if (levels) {
        m_request.levels = {levels->table, levels->drive, levels->floor, levels->countUnknown};
        m_request.withFeedthrough = levels->feedthrough;
    }
    replan();
}

void PlannerState::setBandwidth(std::optional<double> bandwidth)
{
    m_bandwidthValid = bandwidth.has_value();
    if (bandwidth)
        m_request.bandwidth = *bandwidth;
    replan();
}

void PlannerState::setFilters(const FilterTexts& texts)
{
    m_filterTexts = texts;
    loadFilters();
    replan();
}

// The same number means another frequency in another unit, so both filters are read again before
// the plan is made.
void PlannerState::setUnit(plan::Unit unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    // A file's frequencies convert to the new unit; an analytic filter's are the user's own.
    loadFilters();
    replan();
}

void PlannerState::setFolder(const QString& directory)
{
    if (directory == m_chainDirectory)
        return;
    m_chainDirectory = directory;
    loadFilters();
    replan();
}

// With the folder "/plans/a", "if.s2p" becomes "/plans/a/if.s2p". An absolute name comes back as
// it is, and so does a relative one while no folder is set.
QString PlannerState::inDesignFolder(const QString& name) const
{
    return QDir::isRelativePath(name) && !m_chainDirectory.isEmpty() ? QDir(m_chainDirectory).filePath(name)
                                                                     : name;
}

// Reads both filters and takes them over as a pair: if either fails, the two in use stay and
// m_filtersValid stops replan. Both problems are reported each time, so an empty text clears an
// earlier message. The callers run replan afterwards; this method does not.
void PlannerState::loadFilters()
{
    auto load = [this](const QString& description, std::shared_ptr<const plan::Filter>& into) -> QString {
        if (description.isEmpty()) {
            into.reset();
            return {};
        }
        // A file's path in the system's encoding, as every other file the planner opens, and a relative one
        // named from the design's folder, as the tools name it.
        const bool isFile = !plan::isAnalyticFilterText(description.toStdString());
        QString named = description;
        if (isFile) {
            // The prefix is taken off before the folder is added and put back below: "file:if.s2p"
            // in "/plans/a" ends as "file:/plans/a/if.s2p". A bare name that is no analytic
            // description is taken as a file too.
            named = inDesignFolder(description.startsWith(QStringLiteral("file:")) ? description.mid(5)
                                                                                   : description);
        }
        const std::string text =
            isFile ? "file:" + QFile::encodeName(named).toStdString() : description.toStdString();
        auto filter = m_files->filter(text, m_unit);
        if (!filter)
            return QString::fromStdString(filter.error().text);
        into = *filter;
        return {};
    };
    // Loaded into copies, so that a good first filter is not put to use beside a second one that
    // failed.
    std::shared_ptr<const plan::Filter> pre = m_pre, post = m_request.outFilter;
    const QString preProblem = load(m_filterTexts.pre, pre);
    const QString postProblem = load(m_filterTexts.post, post);
    m_filtersValid = preProblem.isEmpty() && postProblem.isEmpty();
    if (m_filtersValid) {
        m_pre = pre;
        m_request.outFilter = post;
        emit filtersChanged(m_pre, m_request.outFilter);
    }
    emit filterProblems(preProblem, postProblem);
}

void PlannerState::setResponseSettings(std::optional<ResponseSettings> settings)
{
    m_responsesValid = settings.has_value();
    if (settings)
        m_responseSettings = *settings;
    replan();
}

// Runs only at the end of a successful replan, so inputs, levels, bandwidth and filters have been
// accepted by then. A mask that does not read, or a refusal, leaves the last responses in place
// and only reports the problem.
void PlannerState::planResponses()
{
    plan::ResponseRequest q;
    q.inputs = m_request.inputs;
    q.levels = m_request.levels;
    q.outMin = m_request.outMin;
    q.outMax = m_request.outMax;
    q.spanMin = m_responseSettings.spanMin;
    q.spanMax = m_responseSettings.spanMax;
    q.preFilter = m_pre;
    q.outFilter = m_request.outFilter;
    q.sensitivity = m_responseSettings.sensitivity;
    if (const QString mask = m_responseSettings.mask; !mask.isEmpty()) {
        // Read as the tools read it, from the design's folder, and again only when the file changes.
        auto loaded = m_files->mask(QFile::encodeName(inDesignFolder(mask)).toStdString());
        if (!loaded) {
            emit responsesProblem(QString::fromStdString(loaded.error().text));
            return;
        }
        q.mask = *loaded;
    }
    const plan::ResponseOutcome outcome = plan::planResponses(std::move(q));
    if (!outcome) {
        emit responsesProblem(QString::fromStdString(outcome.error().text));
        return;
    }
    m_responses = *outcome;
    emit responsesProblem(QString());
    emit responsesChanged(m_responses);
}

// Plans at once, without going through replan: a change here leaves the fixed-LO plan as it is.
void PlannerState::setTuning(std::optional<TuningValue> tuning)
{
    m_tuningValue = std::move(tuning);
    planTuning();
}

void PlannerState::setEmissions(std::optional<plan::EmissionsPart> transmitter)
{
    m_emissionsValue = std::move(transmitter);
    planEmissions();
}

// Called for a new transmitter and again from replan, because the levels are part of the request.
void PlannerState::planEmissions()
{
    if (!m_emissionsValue)
        return; // the panel shows its own mistake
    if (!m_levelsValid) {
        emit emissionsProblem(tr("A value on the Levels panel has a mistake; the list shows the last plan."));
        return;
    }
    // Its files are named from the plan's folder, as the chain's are.
    auto request = plan::emissionRequestOf(*m_emissionsValue, m_request.levels, m_unit,
                                           QFile::encodeName(m_chainDirectory).toStdString(), m_files.get());
    // A request that could not be built becomes an outcome holding the same error, so one branch
    // below reports both kinds of failure.
    const plan::EmissionOutcome outcome = request ? plan::planEmissions(std::move(*request))
                                                  : plan::EmissionOutcome(tl::unexpect, request.error());
    if (!outcome) {
        emit emissionsProblem(QString::fromStdString(outcome.error().text));
        return;
    }
    m_emissions = *outcome;
    emit emissionsProblem(QString());
    emit emissionsChanged(m_emissions);
}

// A value with a mistake stops the running plan and drops the waiting one, but the last readable
// value stays in m_chainValue. Values that arrive during a run overwrite each other: after three
// edits in one run, only the third is planned when the run ends.
void PlannerState::setChain(std::optional<plan::PlanDocument> chain, const QString& directory)
{
    m_chainMistake = !chain;
    if (!chain) {
        cancelChain();
        m_chainPending = false;
        showChainMistake();
        return;
    }
    m_chainValue = std::move(chain);
    m_chainDirectory = directory;
    // One plan runs at a time: a running one is stopped, and this value is planned when it has ended.
    if (m_chainRunning) {
        m_chainCancel->store(true);
        m_chainPending = true;
        return;
    }
    startChain();
}

// Called when nothing runs, or from chainFinished once the old job has ended. In the second case
// m_chainRunning is still true, so the running signal is not sent again.
void PlannerState::startChain()
{
    m_chainPending = false;
    // A new flag for each job: the old one may already be set and would stop the new plan at once.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_chainCancel = cancel;
    if (!m_chainRunning) {
        m_chainRunning = true;
        emit chainRunningChanged(true);
    }
    setResultStatus(PlannerResult::Chain, tr("Planning the chain..."), tr("the chain is being replanned"));
    // Its files are read there too: a large Touchstone file takes a moment.
    const std::string directory = QFile::encodeName(m_chainDirectory).toStdString();
    // The job gets copies and shared pointers, not the members, so the panels can hand in new
    // values while it works.
    m_chainJob->setFuture(
        QtConcurrent::run([document = *m_chainValue, directory, cancel, files = m_files]() -> ChainJob {
            // Nothing thrown may cross back into the window: a plan that outgrows memory is said.
            try {
                plan::PlanFileRequest request{document, directory};
                request.files = files;
                request.cancel = cancel;
                const plan::PlanFileOutcome outcome = plan::planFile(std::move(request));
                if (!outcome)
                    return tl::unexpected(QString::fromStdString(outcome.error().text));
                return *outcome;
            } catch (const std::bad_alloc&) {
                return tl::unexpected(tr("the chain needs more memory than there is; lower its path limit"));
            }
        }));
}

// Only asks the job to stop. The status and m_chainRunning change later, in chainFinished.
void PlannerState::cancelChain()
{
    if (m_chainRunning)
        m_chainCancel->store(true);
}

void PlannerState::chainFinished()
{
    const ChainJob job = m_chainJob->result();
    // Read before startChain below, which puts a new flag in its place.
    const bool cancelled = m_chainCancel->load();
    // A waiting value comes first: the ended job's result is dropped, even a complete one, as it
    // belongs to an older value. m_chainRunning stays true from one job to the next.
    if (m_chainPending) {
        startChain();
        return;
    }
    m_chainRunning = false;
    emit chainRunningChanged(false);
    if (cancelled && m_chainMistake) {
        showChainMistake(); // stopped for a value with a mistake: that is what to mend
        return;
    }
    if (cancelled) {
        setResultStatus(PlannerResult::Chain,
                        tr("The chain plan was cancelled; the chart shows the last chain planned."),
                        tr("the chain plan was cancelled"));
        return;
    }
    if (!job) {
        emit chainProblem(job.error());
        setResultStatus(PlannerResult::Chain,
                        tr("Chain not planned: %1. The chart shows the last chain planned.").arg(job.error()),
                        job.error());
        return;
    }
    // Stored before the signals go out, so a listener that calls chain() gets the new plan.
    m_chain = *job;
    emit chainChanged(m_chain);
    emit chainProblem(QString());
    const plan::ChainPlan& p = *m_chain;
    QString text = tr("Chain: %n path(s) listed", nullptr, static_cast<int>(p.paths.size()));
    // The plural form takes an int, so a larger count is held at INT_MAX instead of wrapping to a
    // wrong number.
    if (p.leftOut > 0)
        text += tr(", %n more past the limit", nullptr,
                   static_cast<int>(std::min<std::size_t>(p.leftOut, INT_MAX)));
    text += tr(", of %1 looked at.").arg(p.candidates);
    setResultStatus(PlannerResult::Chain, text, {});
}

void PlannerState::showChainMistake()
{
    setResultStatus(PlannerResult::Chain,
                    tr("A value on the Chain panel has a mistake; the chart shows the last chain planned."),
                    tr("a value on the Chain panel has a mistake"));
}

void PlannerState::setResultStatus(PlannerResult result, const QString& text, const QString& staleReason)
{
    // The enumerator is the index, so a new PlannerResult needs m_results to grow with it. An
    // unchanged status sends no signal.
    ResultStatus& status = m_results[static_cast<int>(result)];
    if (status.text == text && status.staleReason == staleReason)
        return;
    status = {text, staleReason};
    emit resultStatusChanged(result);
}

void PlannerState::planTuning()
{
    // With both panels at fault the Tuning panel is named; Levels is named only when the tuning
    // value itself reads.
    if (!m_tuningValue || !m_levelsValid) {
        const QString panel = m_tuningValue ? tr("Levels") : tr("Tuning");
        setResultStatus(
            PlannerResult::Tuning,
            tr("A value on the %1 panel has a mistake; the chart shows the last tuning planned.").arg(panel),
            tr("a value on the %1 panel has a mistake").arg(panel));
        return;
    }
    const TuningValue& v = *m_tuningValue;
    plan::TuneRequest q;
    q.r0 = v.r0;
    q.r1 = v.r1;
    q.ifCentre = v.ifCentre;
    q.bandwidth = v.bandwidth;
    q.guard = v.guard;
    q.side = v.side;
    // The two harmonic limits go in separately; order, the larger of them, is not passed on.
    q.mx = v.mx;
    q.nx = v.nx;
    q.levels = m_request.levels;
    if (!v.preselector.isEmpty()) {
        auto preselector = plan::parsePreselector(v.preselector.toStdString(), m_unit);
        if (!preselector) {
            const QString problem =
                tr("Preselector: %1").arg(QString::fromStdString(preselector.error().text));
            emit tuningProblem(problem);
            setResultStatus(PlannerResult::Tuning, tr("Tuning not planned: %1").arg(problem), problem);
            return;
        }
        q.preselector = *preselector;
    }
    const plan::TuneOutcome outcome = plan::planTune(std::move(q));
    if (!outcome) {
        const QString problem = QString::fromStdString(outcome.error().text);
        emit tuningProblem(problem);
        setResultStatus(PlannerResult::Tuning,
                        tr("Tuning not planned: %1. The chart shows the last tuning planned.").arg(problem),
                        problem);
        return;
    }
    m_tuning = *outcome;
    emit tuningProblem(QString());
    emit tuningChanged(m_tuning);
    const plan::TunePlan& t = *m_tuning;
    setResultStatus(PlannerResult::Tuning,
                    tr("Tuning: %1, %2 and %3 over the tuning range.")
                        .arg(tr("%n response(s)", nullptr, static_cast<int>(t.responses.size())),
                             tr("%n birdie(s)", nullptr, static_cast<int>(t.birdies.size())),
                             tr("%n clean range(s)", nullptr, static_cast<int>(t.ranges.size()))),
                    {});
}

// Every setter of a fixed-LO value ends here. Until setInputs has been called it does nothing, so
// the panels can be filled in any order at the start.
void PlannerState::replan()
{
    if (!m_haveInputs)
        return;
    if (!m_levelsValid || !m_bandwidthValid || !m_filtersValid || !m_responsesValid) {
        setStatus(tr("A value beside is not valid; the chart and lists show the last good plan."), true);
        setResultStatus(PlannerResult::FixedLo, m_status, tr("a value on a panel has a mistake"));
        // The tuned receiver uses the levels too.
        if (!m_levelsValid) {
            planTuning();
            planEmissions();
        }
        return;
    }
    const plan::FixedLoOutcome outcome = plan::planFixedLo(m_request);
    if (!outcome) {
        setStatus(tr("Not planned: %1. The chart and lists show the last good plan.")
                      .arg(QString::fromStdString(outcome.error().text)),
                  true);
        setResultStatus(PlannerResult::FixedLo, m_status,
                        tr("not planned: %1").arg(QString::fromStdString(outcome.error().text)));
        emit refused(outcome.error());
        return;
    }
    // Set before the status goes out, so a listener to statusChanged already finds the new plan in
    // plan().
    m_plan = *outcome;
    const plan::FixedLoPlan& p = *m_plan;
    int counted = 0;
    for (const plan::Segment& s : p.segments.segments)
        counted += s.counted ? 1 : 0;
    // 0 gives "no spur", 1 gives "1 spur" and 3 gives "3 spurs": zero takes the singular word.
    auto count = [](int n, const QString& one, const QString& many) {
        return n == 0 ? tr("no %1").arg(one) : n == 1 ? tr("1 %1").arg(one) : tr("%1 %2").arg(n).arg(many);
    };
    // One arg call with three texts fills the places in a single pass, so nothing inside an
    // inserted text is taken for a place.
    QString status =
        tr("%1 counted in the output band, %2, %3.")
            .arg(count(counted, tr("spur"), tr("spurs")),
                 count(static_cast<int>(p.windows.size()), tr("clean window"), tr("clean windows")),
                 count(static_cast<int>(p.crossings.size()), tr("crossing"), tr("crossings")));
    if (std::any_of(p.segments.segments.begin(), p.segments.segments.end(),
                    [](const plan::Segment& s) { return s.outsideFilterData; }))
        status += tr(" The IF filter's data do not reach every output; its end values are held there.");
    setStatus(status, false);
    setResultStatus(PlannerResult::FixedLo, status, {});
    emit planChanged(m_plan);
    planResponses();
    planTuning();
    planEmissions();
}

// Signals even when nothing changed, unlike setResultStatus.
void PlannerState::setStatus(const QString& text, bool stale)
{
    m_status = text;
    m_stale = stale;
    emit statusChanged(text, stale);
}

// Reads the last good plan, which may be older than the values now given; empty before the first
// plan.
std::vector<plan::SpectrumLine> PlannerState::spectrumAt(double fin) const
{
    return m_plan ? plan::spectrumAt(*m_plan, fin) : std::vector<plan::SpectrumLine>{};
}

tl::expected<plan::LevelTable, QString> PlannerState::readTable(const QString& path) const
{
    auto read = m_files->levelTable(QFile::encodeName(path).toStdString());
    if (!read)
        return tl::unexpected(QString::fromStdString(read.error().text));
    // The first star opens the result, the second the shared table: the caller gets a copy, and
    // changing it leaves the cached one alone.
    return **read;
}

// Works from its argument alone and hands the outcome back: no member changes and no signal is
// sent.
tl::expected<std::shared_ptr<const plan::IfPlan>, QStringList>
PlannerState::searchIf(const IfValue& value) const
{
    plan::IfSearchInputs in;
    in.ifMin = value.ifMin;
    in.ifMax = value.ifMax;
    in.order = value.order;
    in.floor = value.floor;
    in.countUnknown = value.countUnknown;
    in.drive = value.drive;
    QStringList problems;
    std::map<QString, std::shared_ptr<const plan::LevelTable>> tables;
    for (std::size_t k = 0; k < value.bands.size(); ++k) {
        plan::IfBand band = value.bands[k].band;
        const QString& path = value.bands[k].tableFile;
        if (!path.isEmpty()) {
            // Bands naming the same file share one table. After a failed read the entry stays
            // null, so the next band with that path tries again and gets its own numbered problem.
            auto& table = tables[path];
            if (!table) {
                auto read = m_files->levelTable(QFile::encodeName(path).toStdString());
                if (!read) {
                    problems << tr("band %1: %2").arg(k + 1).arg(QString::fromStdString(read.error().text));
                    continue;
                }
                table = *read;
            }
            band.table = table;
        }
        in.bands.push_back(std::move(band));
    }
    // Checked after the loop so that all unreadable tables are reported together. A band skipped
    // above is missing from in.bands, so planning must not go on from here.
    if (!problems.isEmpty())
        return tl::unexpected(problems);
    in.lanes = true; // the picture shows each band's own zones beside those clean for all
    plan::IfOutcome outcome = plan::planIf(std::move(in));
    if (!outcome) {
        // The plan's rule, in the panel's words where it has its own names for the fields.
        switch (outcome.error().kind) {
        case plan::Refusal::Kind::InvertedIfRange:
            return tl::unexpected(QStringList{tr("IF from is above IF to")});
        case plan::Refusal::Kind::NoBand:
            return tl::unexpected(QStringList{tr("add a band to search for")});
        default:
            return tl::unexpected(QStringList{QString::fromStdString(outcome.error().text)});
        }
    }
    return *outcome;
}

} // namespace kalvo
