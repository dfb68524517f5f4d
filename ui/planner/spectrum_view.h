// The output spectrum at one input frequency: every product's output as a stem as tall as it is strong,
// over the shaded output band.
#pragma once

#include "plan/fixed_lo_plan.h"
#include "ui/planner/chart_text.h"

#include <QWidget>

#include <vector>

namespace kalvo {

using plan::SpectrumLine;

class SpectrumView : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumView(QWidget* parent = nullptr);
    void setSpectrum(std::vector<SpectrumLine> lines, OutputBand band, double fin, const QString& unit);
    const std::vector<SpectrumLine>& lines() const { return m_lines; }
    void render(QPainter& painter, const QRect& area) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    std::vector<SpectrumLine> m_lines;
    OutputBand m_band;
    double m_fin = 0;
    QString m_unit;
};

} // namespace kalvo
