#include "ui/main/chart_view.h"

namespace kalvo {

ChartView::ChartView(ChartComponent& chart, std::function<void(const QString&)> readout)
    : m_chart(chart), m_readout(std::move(readout))
{
    m_chart.seriesSelected = [this](int series) { onSeriesSelected(series); };
}

void ChartView::initChart()
{
    m_chart.clearData();
    m_markedSeries = 1;
    m_chartDrawn = false;
    // The plot fills the whole chart area (6000 x 5820 twips).
    m_chart.setPlotRect(0, 0, 6020, 5800);
}

void ChartView::prepareForCalculation()
{
    if (m_chartDrawn)
        unmarkSeries(m_markedSeries);
    m_readout(QStringLiteral("NONE"));
}

void ChartView::showResults(std::shared_ptr<const ResultSet> result)
{
    m_result = std::move(result);
    m_chart.setData(ChartGrid(m_result));
    for (int k = 1; k <= m_result->lineCount(); ++k)
        m_chart.setSeriesLabel(2 * k - 1, QString::fromStdString(m_result->lineLabel(2 * k - 1)));
    m_markedSeries = 1;
    m_chartDrawn = true;
    m_selectedSeries = 0;
}

void ChartView::onSeriesSelected(int series)
{
    m_selectedSeries = series;
    m_markedSeries = series;
    m_readout(m_result ? QString::fromStdString(m_result->lineLabel(series)) : QString());
}

void ChartView::applyUnitTitles(FrequencyUnit unit)
{
    const bool ghz = unit == FrequencyUnit::GHz;
    m_chart.setAxisTitle(ChartComponent::Axis::X,
                         ghz ? QStringLiteral("Frequency In (GHz)") : QStringLiteral("Frequency In (MHz)"));
    m_chart.setAxisTitle(ChartComponent::Axis::Y,
                         ghz ? QStringLiteral("Frequency Out GHz") : QStringLiteral("Frequency Out MHz"));
}

void ChartView::markSeries(int series)
{
    m_chart.setSeriesMarkersShown(series, true);
    m_chart.setPointMarkerStyle(series, 2);
}

void ChartView::unmarkSeries(int series)
{
    m_chart.setSeriesMarkersShown(series, false);
}

} // namespace kalvo
