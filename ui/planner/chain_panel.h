// The Chain panel: a plan of up to three mixers edited as a plan file's value (input, stages as rows, output
// band, floor), its paths listed worst first, and the chain chart that draws the path selected.
#pragma once

#include "plan/chain.h"
#include "plan/plan_file.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/chart_text.h"
#include "ui/planner/plan_tables.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;

namespace kalvo {

class ChartFrame;
class NumberField;

// The stages as rows; every cell checked as it is typed, so the rows are always a plan file's stages.
class ChainStagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Kind, Harmonics and Interleave came last; the view shows Kind first.
    enum Column {
        Lo,
        Wanted,
        Mx,
        Nx,
        Levels,
        Gain,
        Filter,
        Kind,
        Harmonics,
        Interleave,
        Source,
        ColumnCount
    };
    explicit ChainStagesModel(QObject* parent);
    const std::vector<plan::PlanStage>& stages() const { return m_stages; }
    void setStages(std::vector<plan::PlanStage> stages);
    // False where the chain already has three stages.
    bool addStage();
    void removeStage(int row);
    // Moves a stage one place up (-1) or down (+1); false at an end.
    bool moveStage(int row, int step);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void refused(const QString& problem);

private:
    std::vector<plan::PlanStage> m_stages;
};

class ChainPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChainPanel(QWidget* parent);
    // The planner's one unit, which the chain's numbers and files are read in.
    void setUnit(plan::Unit unit);
    // A converter's sample rate (a candidate taken from a search): an edit of the chain.
    void setSampleRate(std::size_t stage, double fs);
    // A clock's frequency (a candidate taken from a search): an edit of the chain.
    void setClockFrequency(std::size_t clock, double f);
    // Every stage's LO, from the first (a candidate taken from a search): an edit of the chain.
    void setLos(const std::vector<double>& los);
    // The plan as a file would hold it, or none while a field has a mistake (shown beside it).
    std::optional<plan::PlanDocument> value();
    void setValue(const plan::PlanDocument& plan);
    void show(std::shared_ptr<const plan::ChainPlan> plan);
    // Why the chain was not planned; empty clears it.
    void showProblem(const QString& problem);
    PlanTableView* paths() const { return m_paths; }
    ChainStagesModel& stages() { return *m_stages; }

signals:
    void changed();
    // The path selected in the list, as an index into the plan's paths; none when nothing is selected.
    void pathSelected(std::optional<std::size_t> path);

private:
    plan::Unit m_unit = plan::Unit::MHz;
    std::vector<plan::ChainClock> m_clocks; // kept as the plan gives them: the panel has no rows for them
    std::optional<std::size_t> m_pathLimit; // likewise
    NumberField* inMin = nullptr;
    NumberField* inMax = nullptr;
    NumberField* drive = nullptr;
    QLineEdit* preselector = nullptr;
    NumberField* outMin = nullptr;
    NumberField* outMax = nullptr;
    NumberField* floor = nullptr;
    QComboBox* unknown = nullptr;
    QLabel* m_problem = nullptr;
    ChainStagesModel* m_stages = nullptr;
    PlanTableView* m_stagesView = nullptr;
    PlanRowsModel* m_rows = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    PlanTableView* m_paths = nullptr;
    std::shared_ptr<const plan::ChainPlan> m_plan;
};

// The plan a new window or File > New Plan starts from: a double conversion to be replaced by the user's.
plan::PlanDocument exampleChain();

} // namespace kalvo
