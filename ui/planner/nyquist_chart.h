// The Nyquist chart of a chain's first ADC: what reaches it along the input axis with the zone edges
// j·fs/2, the wanted band and each counted harmonic of it where it lies, and under them where each folds in
// the first zone.
#pragma once

#include "plan/chain.h"
#include "plan/if_map.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/chart_text.h"

#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace kalvo {

class ChartFrame;

class NyquistChart : public QWidget, public ChartPicture {
    Q_OBJECT
public:
    explicit NyquistChart(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::ChainPlan> plan, const QString& unit);
    // The clean sample-rate zones of a search, drawn as the sample rates they allow; none: no search.
    void setSampleRates(std::vector<plan::MapPiece> pieces);
    const std::vector<plan::MapPiece>& sampleRates() const { return m_rates; }
    void render(QPainter& painter, const QRect& area, const QString& title = {}) const override;
    QSize pictureSize() const override { return size(); }
    QString titleText(const QString& tableName) const override;

    // What the chart draws, worked out from the plan alone: the ADC's stage, the wanted band that reaches
    // it, and each harmonic band with its fold and level.
    struct Band {
        int k = 1;
        double from = 0;
        double to = 0;
        double foldFrom = 0;
        double foldTo = 0;
        plan::ProductLevel level;
    };
    struct Picture {
        int stage = -1; // none: no ADC in the chain
        double fs = 0;
        std::vector<Band> bands; // the wanted first
    };
    static Picture pictureOf(const plan::ChainPlan& plan);
    // Where the last render put the first zone's plot ([0, fs/2] across it) and each band's fold in it.
    struct Drawn {
        QRectF zone;
        std::vector<QRectF> folds;
    };
    const Drawn& drawn() const { return m_drawn; }

protected:
    bool event(QEvent* event) override;
    void redraw() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame;
    mutable Drawn m_drawn;
    std::shared_ptr<const plan::ChainPlan> m_plan;
    Picture m_picture;
    std::vector<plan::MapPiece> m_rates;
    QString m_unit;
};

} // namespace kalvo
