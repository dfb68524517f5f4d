// The planner's one state: the values its panels edit and the main window's inputs go in, the plan value
// comes out. It is the only caller of the planning library; a refusal or an invalid value keeps the last
// good plan and marks it stale, with the reason.
#pragma once

#include "plan/chain.h"
#include "plan/design_file.h"
#include "plan/file_cache.h"
#include "plan/fixed_lo_plan.h"
#include "plan/if_plan.h"
#include "plan/plan_file.h"
#include "plan/responses.h"
#include "plan/tuning.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace kalvo {

// What the Levels panel edits.
struct LevelsValue {
    std::shared_ptr<const plan::LevelTable> table;
    std::optional<double> drive;
    double floor = plan::kNegligible;
    bool countUnknown = true;
    bool feedthrough = false;
};

// What the IF panel edits; table files are named, not read.
struct IfBandValue {
    plan::IfBand band; // without its table
    QString tableFile;
};
struct IfValue {
    std::vector<IfBandValue> bands;
    double ifMin = 0;
    double ifMax = 0;
    int order = plan::kDefaultIfOrder;
    double floor = plan::kNegligible;
    bool countUnknown = true;    // as the fixed-LO plan counts them
    std::optional<double> drive; // scales band tables that give Pin_ref
};

// What the Filters panel edits: the descriptions, empty for none.
struct FilterTexts {
    QString pre;
    QString post;
};

// What the Responses panel edits.
struct ResponseSettings {
    std::optional<double> sensitivity;
    std::optional<double> spanMin;
    std::optional<double> spanMax;
    QString mask; // a limit mask file named from the design's folder; empty: none
};

// What the Tuning panel edits; the preselector as its description.
struct TuningValue {
    double r0 = 0;
    double r1 = 0;
    double ifCentre = 0;
    double bandwidth = 0;
    double guard = 0;
    plan::Side side = plan::Side::High;
    int order = 0; // the larger of the two limits
    int mx = 0;
    int nx = 0;
    QString preselector;
};

// The results the planner shows, each with its own status and staleness.
enum class PlannerResult { FixedLo, Tuning, Chain };

// What the status line says of a result, and why its picture no longer shows the values given (empty while
// it does).
struct ResultStatus {
    QString text;
    QString staleReason;
};

// What the background chain job gives back: the plan, or why there is none in words.
using ChainJob = tl::expected<std::shared_ptr<const plan::ChainPlan>, QString>;

class PlannerState : public QObject {
    Q_OBJECT
public:
    explicit PlannerState(QObject* parent = nullptr);
    ~PlannerState() override;

    // Each value in turn; nothing is planned before the first inputs arrive. An empty optional is a value
    // that does not read (a field or cell with a mistake): the plan goes stale until it is mended.
    void setInputs(const SpurInputs& inputs);
    void setLevels(std::optional<LevelsValue> levels);
    void setBandwidth(std::optional<double> bandwidth);
    // Filters read in `unit` (a Touchstone file's frequencies are converted to it).
    void setFilters(const FilterTexts& texts);
    void setUnit(plan::Unit unit);
    plan::Unit unit() const { return m_unit; }
    void setResponseSettings(std::optional<ResponseSettings> settings);
    std::shared_ptr<const plan::ResponsePlan> responses() const { return m_responses; }
    // The tuned receiver, planned with the levels in use; none while a field has a mistake.
    void setTuning(std::optional<TuningValue> tuning);
    std::shared_ptr<const plan::TunePlan> tuning() const { return m_tuning; }
    // The transmitter, planned with the levels in use and the unit; none while a field has a mistake.
    void setEmissions(std::optional<plan::EmissionsPart> transmitter);
    std::shared_ptr<const plan::EmissionPlan> emissions() const { return m_emissions; }
    // The chain of the Chain panel, its files named relative to `directory` (the plan file's folder); none
    // while a field has a mistake. Planned in the background (a long chain takes seconds): the last chain
    // stays, marked as being replanned, and a new value cancels the running plan.
    void setChain(std::optional<plan::PlanDocument> chain, const QString& directory);
    // The design's folder, which its relative file names (a Touchstone filter's among them) start from.
    void setFolder(const QString& directory);
    // A file name of the design, taken from the design's folder unless absolute.
    QString inDesignFolder(const QString& name) const;
    std::shared_ptr<const plan::ChainPlan> chain() const { return m_chain; }
    bool chainRunning() const { return m_chainRunning; }
    // Stops the running chain plan; the last chain stays, marked stale.
    void cancelChain();
    std::shared_ptr<const plan::Filter> preFilter() const { return m_pre; }
    std::shared_ptr<const plan::Filter> postFilter() const { return m_request.outFilter; }

    const SpurInputs& inputs() const { return m_request.inputs; }
    // The last good plan (null before the first), and whether it still shows the values given.
    std::shared_ptr<const plan::FixedLoPlan> plan() const { return m_plan; }
    bool stale() const { return m_stale; }
    QString status() const { return m_status; }
    const ResultStatus& status(PlannerResult result) const { return m_results[static_cast<int>(result)]; }

    std::vector<plan::SpectrumLine> spectrumAt(double fin) const;
    // The files the planner reads (filters, level tables, the chain's), each read again only when it
    // changes on disk.
    const plan::FileCache& files() const { return *m_files; }
    // A level table file, or why it does not read (in the command line's words).
    tl::expected<plan::LevelTable, QString> readTable(const QString& path) const;
    // An IF search: the plan, or each problem (a table file that does not read, a refusal) in words.
    tl::expected<std::shared_ptr<const plan::IfPlan>, QStringList> searchIf(const IfValue& value) const;

signals:
    void planChanged(std::shared_ptr<const plan::FixedLoPlan> plan);
    // The status line's text; `stale` when the plan shown is not that of the values given.
    void statusChanged(const QString& text, bool stale);
    // The values given were refused, and why (after statusChanged).
    void refused(const plan::Refusal& refusal);
    // Each filter's problem in words (empty when it reads), after a change of filters or unit.
    void filterProblems(const QString& pre, const QString& post);
    void filtersChanged(std::shared_ptr<const plan::Filter> pre, std::shared_ptr<const plan::Filter> post);
    void responsesChanged(std::shared_ptr<const plan::ResponsePlan> plan);
    // Why the responses were not planned (empty when they were).
    void responsesProblem(const QString& text);
    void tuningChanged(std::shared_ptr<const plan::TunePlan> plan);
    // Why the tuned receiver was not planned (empty when it was).
    void tuningProblem(const QString& text);
    void emissionsChanged(std::shared_ptr<const plan::EmissionPlan> plan);
    // Why the transmitter was not planned (empty when it was).
    void emissionsProblem(const QString& text);
    void chainChanged(std::shared_ptr<const plan::ChainPlan> plan);
    // Why the chain was not planned (empty when it was).
    void chainProblem(const QString& text);
    // A result's status or staleness changed (see status(result)).
    void resultStatusChanged(PlannerResult result);
    // A chain plan started or ended in the background.
    void chainRunningChanged(bool running);

private:
    void replan();
    void planResponses();
    void planTuning();
    void planEmissions();
    void loadFilters();
    void setStatus(const QString& text, bool stale);
    void setResultStatus(PlannerResult result, const QString& text, const QString& staleReason);
    void startChain();
    void showChainMistake();
    void chainFinished();

    plan::FixedLoRequest m_request;
    bool m_haveInputs = false;
    bool m_levelsValid = true;
    bool m_bandwidthValid = true;
    bool m_filtersValid = true;
    bool m_responsesValid = true;
    FilterTexts m_filterTexts;
    plan::Unit m_unit = plan::Unit::GHz;
    std::shared_ptr<const plan::Filter> m_pre;
    ResponseSettings m_responseSettings;
    std::shared_ptr<const plan::ResponsePlan> m_responses;
    std::optional<TuningValue> m_tuningValue;
    std::shared_ptr<const plan::TunePlan> m_tuning;
    std::optional<plan::EmissionsPart> m_emissionsValue;
    std::shared_ptr<const plan::EmissionPlan> m_emissions;
    std::shared_ptr<const plan::ChainPlan> m_chain;
    std::shared_ptr<const plan::FixedLoPlan> m_plan;
    bool m_stale = false;
    QString m_status;
    ResultStatus m_results[3];
    std::shared_ptr<plan::FileCache> m_files = std::make_shared<plan::FileCache>();
    QFutureWatcher<ChainJob>* m_chainJob = nullptr;
    std::shared_ptr<std::atomic<bool>> m_chainCancel;
    bool m_chainRunning = false;
    bool m_chainPending = false; // a value arrived while a cancelled plan was still ending
    bool m_chainMistake = false; // the last value had a mistake
    std::optional<plan::PlanDocument> m_chainValue;
    QString m_chainDirectory;
};

} // namespace kalvo
