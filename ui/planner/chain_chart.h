// The chain's chart: every path's output against the input, and the frequencies each stage sees on the
// selected path with its filter over them.
#pragma once

#include "plan/chain.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/chart_text.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kalvo {

class ChartFrame;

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

} // namespace kalvo
