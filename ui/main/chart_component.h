// What the chart view asks of a chart, in the result's own terms: its lines, marked or not, and the line
// the user picks. The application uses Qt Charts; tests use a stand-in that records the calls.
#pragma once

#include "engine/result_set.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace kalvo {

enum class MarkerShape { None, Square };

// A chart and its widget share one lifetime: the chart owns the widget until a window places it, and the
// placed widget owns the chart.
class ChartComponent : public QObject {
    Q_OBJECT
public:
    enum class Axis { X, Y };

    QWidget* widget() const { return m_widget; }
    // Makes the widget a child of `parent`, and the chart a child of its widget.
    void placeIn(QWidget* parent)
    {
        m_widget->setParent(parent);
        setParent(m_unplaced.release());
    }

    virtual void clear() = 0;
    // Draws every line of the result (lines numbered from 1 in sweep order), with its label; the chart
    // keeps the result while its lines are shown.
    virtual void showLines(std::shared_ptr<const ResultSet> result) = 0;
    virtual void setAxisTitle(Axis axis, const QString& text) = 0;
    // Markers on the line's points (MarkerShape::None takes them away).
    virtual void setLineMarked(int line, MarkerShape shape) = 0;

signals:
    // The user picked this line.
    void lineSelected(int line);

protected:
    // The widget the chart draws in, set once by the implementation's constructor.
    void setWidget(std::unique_ptr<QWidget> widget)
    {
        m_widget = widget.get();
        m_unplaced = std::move(widget);
    }

private:
    QWidget* m_widget = nullptr;
    std::unique_ptr<QWidget> m_unplaced;
};

} // namespace kalvo
