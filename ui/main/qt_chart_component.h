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

    void clear() override;
    void showLines(std::shared_ptr<const ResultSet> result) override;
    void setAxisTitle(Axis axis, const QString& text) override;
    void setLineMarked(int line, MarkerShape shape) override;

    // The line nearest to a point of the view, within a few pixels.
    std::optional<int> lineNear(const QPointF& viewPos) const;
    QString hoverText(const QPointF& viewPos) const;
    QChart* chart() const { return m_chart; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    bool markersShown(int line) const;
    QString emptyText() const;

private:
    struct Line {
        QLineSeries* series = nullptr;
        QScatterSeries* markers = nullptr;
        QString label;
    };
    Line* lineAt(int line);
    void placeYTitle();
    void placeEmptyText();

    PickingChartView* m_view = nullptr;
    QMetaObject::Connection m_plotAreaFollower;
    QChart* m_chart = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    QGraphicsSimpleTextItem* m_yTitle = nullptr;
    QGraphicsSimpleTextItem* m_emptyText = nullptr; // shown instead of axes when nothing is in band
    std::shared_ptr<const ResultSet> m_result;
    std::vector<Line> m_lines;
};

} // namespace kalvo
