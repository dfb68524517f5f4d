// The chart drawn with Qt Charts: one straight series per spur line (Fout is linear in Fin, so its end
// points draw the same picture as all of its points), picking by nearest line, hover read-out and zoom.
#pragma once

#include "ui/main/chart_component.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kalvo {

class PickingChartView;

class QtChartComponent : public ChartComponent {
public:
    QtChartComponent();
    ~QtChartComponent() override;

    QWidget* widget() override;
    void clearData() override;
    void setPlotRect(float minX, float minY, float maxX, float maxY) override;
    void setData(const ChartGrid& grid) override;
    void setSeriesLabel(int series, const QString& text) override;
    void setAxisTitle(Axis axis, const QString& text) override;
    void setSeriesMarkersShown(int series, bool shown) override;
    void setPointMarkerStyle(int series, int style) override;

    // The series number of the line nearest to a point of the view, within a few pixels.
    std::optional<int> seriesNear(const QPointF& viewPos) const;
    QString hoverText(const QPointF& viewPos) const;
    QChart* chart() const { return m_chart; }
    int seriesCount() const { return static_cast<int>(m_lines.size()); }
    bool markersShown(int series) const;
    QString emptyText() const;

private:
    struct Line {
        QLineSeries* series = nullptr;
        QScatterSeries* markers = nullptr;
        QString label;
    };
    Line* lineOf(int series);
    void placeYTitle();
    void placeEmptyText();

    QPointer<PickingChartView> m_view;
    QChart* m_chart = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    QGraphicsSimpleTextItem* m_yTitle = nullptr;
    QGraphicsSimpleTextItem* m_emptyText = nullptr; // shown instead of axes when nothing is in band
    std::optional<ChartGrid> m_grid;
    std::vector<Line> m_lines;
};

} // namespace kalvo
