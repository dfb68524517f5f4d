// The program's layer over the chart: the series numbers of the selection, the read-out, axis titles and
// marking. Line k of a result is series 2k - 1 here, as the list windows and the saved file number them.
#pragma once

#include "common/frequency_unit.h"
#include "ui/main/chart_component.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace kalvo {

// A QObject so the chart's signal reaches it only while it lives.
class ChartView : public QObject {
public:
    // readout shows the selected line's label (the main window's Selected_Spur).
    ChartView(ChartComponent& chart, std::function<void(const QString&)> readout);

    void initChart();
    void prepareForCalculation();
    void showResults(std::shared_ptr<const ResultSet> result);
    void onSeriesSelected(int series);
    void applyUnitTitles(FrequencyUnit unit);
    void markSeries(int series);
    void unmarkSeries(int series);

    int selectedSeries() const { return m_selectedSeries; }

private:
    ChartComponent& m_chart;
    std::function<void(const QString&)> m_readout;
    std::shared_ptr<const ResultSet> m_result;
    int m_selectedSeries = 0;
    int m_markedSeries = 1;
    bool m_chartDrawn = false;
};

} // namespace kalvo
