/*
 * Passes results, markers and axis titles on to a chart component and turns the user's picks into
 * a text readout. Series numbers are used here, line k being series 2k - 1, while the component
 * knows only lines, so picks and markers are converted on the way. showResults() keeps the shared
 * result because a later pick takes its label from it; without one the readout is empty.
 */
#include "ui/main/chart_view.h"

namespace kalvo {
namespace {

int lineOfSeries(int series)
{
    return (series + 1) / 2;
}

} // namespace

ChartView::ChartView(ChartComponent& chart, std::function<void(const QString&)> readout)
    : m_chart(chart), m_readout(std::move(readout))
{
    connect(&m_chart, &ChartComponent::lineSelected, this,
            [this](int line) { onSeriesSelected(2 * line - 1); });
}

void ChartView::initChart()
{
    m_chart.clear();
    m_markedSeries = 1;
    m_chartDrawn = false;
}

void ChartView::prepareForCalculation()
{
    // Before the first showResults(), or after initChart(), there is no drawn line to unmark.
    if (m_chartDrawn)
        unmarkSeries(m_markedSeries);
    m_readout(QStringLiteral("NONE"));
}

void ChartView::showResults(std::shared_ptr<const ResultSet> result)
{
    m_result = std::move(result);
    m_chart.showLines(m_result);
    m_markedSeries = 1;
    m_chartDrawn = true;
    m_selectedSeries = 0;
}

void ChartView::onSeriesSelected(int series)
{
    m_selectedSeries = series;
    m_markedSeries = series;
    // Line k is series 2k - 1; the other series numbers carry no label.
    const int line = (series + 1) / 2;
    const bool labelled = m_result && series >= 1 && series % 2 == 1 && line <= m_result->lineCount();
    m_readout(labelled
                  ? QString::fromStdString(formatLineLabel(m_result->line(line).m, m_result->line(line).n))
                  : QString());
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
    m_chart.setLineMarked(lineOfSeries(series), MarkerShape::Square);
}

void ChartView::unmarkSeries(int series)
{
    m_chart.setLineMarked(lineOfSeries(series), MarkerShape::None);
}

} // namespace kalvo
