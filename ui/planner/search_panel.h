// The Search panel: which frequency varies (the Tuning panel's IF, or the Chain's first LO with the second
// following), over what range, on what grid and with what least margin; the exact margin map drawn and the
// candidates ranked beside it; Use This puts the one selected into the design.
#pragma once

#include "plan/design_file.h"
#include "plan/if_map.h"
#include "plan/lo_search.h"
#include "ui/planner/margin_map_view.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_tables.h"

#include <QFutureWatcher>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace kalvo {

struct SearchValue {
    enum class Varies { TuningIf, ChainLo, ChainFs, ChainClock };
    Varies varies = Varies::TuningIf;
    double from = 0;
    double to = 0;
    plan::Ranking ranking;
};

// The sample rates of the chain's ADC at `index` (a stage, from 0), or the frequencies of its clock `index`,
// as a map.
struct ValueSearch {
    bool clock = false;
    std::size_t index = 0;
    std::vector<plan::MapPiece> pieces;
    double floor = 0;
};

// What a search run in the background gives back: its map, or why there is none in words.
using SearchMap = std::variant<std::shared_ptr<const plan::IfMap>, std::shared_ptr<const plan::LoMap>,
                               std::shared_ptr<const ValueSearch>>;
using SearchJob = tl::expected<SearchMap, QString>;

class SearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget* parent);
    // The search as typed, or none while a field has a mistake (shown beside it).
    std::optional<SearchValue> value();
    // A map found, in `unit` ("MHz"); a chain's also gives each stage's LO at a pick.
    void show(std::shared_ptr<const plan::IfMap> map, const SearchValue& value, const QString& unit);
    void show(std::shared_ptr<const plan::LoMap> map, const SearchValue& value, const QString& unit);
    void show(std::shared_ptr<const ValueSearch> map, const SearchValue& value, const QString& unit);
    // Why there is nothing to show (no tuned receiver, a chain of one mixer, a refusal).
    void showProblem(const QString& problem);
    // Runs `job` in the background (a chain's LO search can take seconds), the last map staying until it
    // ends; a new search or Cancel sets `cancel`, and a cancelled search shows nothing.
    void run(std::function<SearchJob()> job, std::shared_ptr<std::atomic<bool>> cancel,
             const SearchValue& value, const QString& unit);
    bool running() const { return m_running; }
    // The search as the design keeps it (none while a field has a mistake), and one shown.
    std::optional<plan::SearchPart> part();
    void setPart(const plan::SearchPart& part);
    PlanTableView* list() const { return m_list; }
    MarginMapView& map() { return *m_view; }

signals:
    void searchRequested();
    // A value of the search was committed.
    void changed();
    // The candidate selected, to be taken into the design: the IF, or every stage's LO.
    void ifChosen(double centre);
    void losChosen(std::vector<double> los);
    void sampleRateChosen(std::size_t stage, double fs);
    void clockChosen(std::size_t clock, double f);
    // A sample-rate map found (none: another kind of search shown since).
    void sampleRatesFound(const std::vector<plan::MapPiece>& pieces);

private:
    void showCandidates(const std::vector<plan::MapPiece>& pieces, const SearchValue& value);
    void useSelected();

    QComboBox* m_varies = nullptr;
    NumberField* m_from = nullptr;
    NumberField* m_to = nullptr;
    NumberField* m_step = nullptr;
    NumberField* m_minMargin = nullptr;
    QPushButton* m_use = nullptr;
    QLabel* m_problem = nullptr;
    MarginMapView* m_view = nullptr;
    PlanRowsModel* m_rows = nullptr;
    PlanTableView* m_list = nullptr;
    std::vector<plan::Candidate> m_candidates;
    std::vector<plan::MapPiece> m_pieces; // what the candidates point into
    std::shared_ptr<const plan::LoMap> m_loMap;
    std::shared_ptr<const ValueSearch> m_rateMap;
    QPushButton* m_cancel = nullptr;
    QFutureWatcher<SearchJob>* m_job = nullptr;
    std::shared_ptr<std::atomic<bool>> m_jobCancel;
    SearchValue m_jobValue;
    QString m_jobUnit;
    bool m_running = false;
    void finished();
};

} // namespace kalvo
