// What the chart view asks of a chart: the operations it drives and the one event it listens to.
// The application uses Qt Charts; tests use a stand-in that records the calls.
#pragma once

#include "engine/result_set.h"

#include <QString>

#include <functional>

class QWidget;

namespace kalvo {

class ChartComponent {
public:
    enum class Axis { X, Y };

    virtual ~ChartComponent() = default;
    virtual QWidget* widget() = 0;

    virtual void clearData() = 0;
    // In twips of the chart's own area.
    virtual void setPlotRect(float minX, float minY, float maxX, float maxY) = 0;
    virtual void setData(const ChartGrid& grid) = 0;
    virtual void setSeriesLabel(int series, const QString& text) = 0;
    virtual void setAxisTitle(Axis axis, const QString& text) = 0;
    virtual void setSeriesMarkersShown(int series, bool shown) = 0;
    virtual void setPointMarkerStyle(int series, int style) = 0;

    // Raised when the user picks a line; for line k the series number is 2k - 1.
    std::function<void(int series)> seriesSelected;
};

} // namespace kalvo
