// The output spectrum at one input frequency: every product's output as a stem as tall as it is strong,
// over the shaded output band.
#pragma once

#include "plan/segments.h"

#include <QWidget>

#include <vector>

namespace kalvo {

struct SpectrumLine {
    plan::Product product;
    double fout = 0;
    plan::ProductLevel level;
    bool counted = false;
    bool wanted = false;
};

// The products' outputs (positive ones only) at input fin, strongest first.
std::vector<SpectrumLine> spectrumAt(const SpurInputs& inputs, const plan::SegmentResult& result,
                                     const plan::LevelSettings& levels, double fin);

class SpectrumView : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumView(QWidget* parent = nullptr);
    void setSpectrum(std::vector<SpectrumLine> lines, OutputBand band, double fin, const QString& unit);
    const std::vector<SpectrumLine>& lines() const { return m_lines; }
    void render(QPainter& painter, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SpectrumLine> m_lines;
    OutputBand m_band;
    double m_fin = 0;
    QString m_unit;
};

} // namespace kalvo
