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
    enum Column { Lo, Wanted, Mx, Nx, Levels, Gain, Filter, ColumnCount };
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

// Output against input for the wanted path and every listed path, coloured by level, the output band
// shaded; under it, the frequencies each stage sees on the selected path with its filter over them.
class ChainChart : public QWidget, public ChartPicture {
    Q_OBJECT
public:
    explicit ChainChart(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::ChainPlan> plan, const QString& unit);
    void setSelected(std::optional<std::size_t> path);
    std::optional<std::size_t> selected() const { return m_selected; }
    void render(QPainter& painter, const QRect& area, const QString& title = {}) const override;
    QSize pictureSize() const override { return size(); }
    QString titleText(const QString& tableName) const override;

protected:
    bool event(QEvent* event) override;
    void redraw() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    void renderPaths(QPainter& p, const ChartFrame& frame, const QRectF& plot) const;
    void renderStages(QPainter& p, const QRectF& area) const;

    std::shared_ptr<const plan::ChainPlan> m_plan;
    std::optional<std::size_t> m_selected;
    QString m_unit;
};

class ChainPanel : public QWidget {
    Q_OBJECT
public:
    // The unit the chain's frequencies are in, as its list names it ("MHz").
    QString unitText() const;
    explicit ChainPanel(QWidget* parent);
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
    QComboBox* unit = nullptr;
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
