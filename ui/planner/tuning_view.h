// The charts beside the fixed-LO chart: a tuned receiver against its tuned frequency (the interferers of
// each response, or their distance from the channel), and the fixed-LO chart normalised to the LO, which
// reads for any LO.
#pragma once

#include "common/frequency_unit.h"
#include "plan/fixed_lo_plan.h"
#include "plan/identify.h"
#include "plan/tuning.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/chart_text.h"
#include "ui/planner/zoom_range.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kalvo {

// What a selected row of the tuning list marks.
struct TuningMark {
    enum class Kind { Response, Birdie, Range };
    Kind kind = Kind::Response;
    std::size_t index = 0;
    friend bool operator==(const TuningMark&, const TuningMark&) = default;
};

class TuningChart : public QWidget, public ChartPicture {
    Q_OBJECT
public:
    enum class Mode { Responses, Distance };
    explicit TuningChart(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::TunePlan> plan, FrequencyUnit unit);
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setMarked(std::optional<TuningMark> mark);
    std::optional<TuningMark> marked() const { return m_marked; }
    const plan::TunePlan* plan() const { return m_plan.get(); }
    // The interferer axis's data range in the mode shown: every response and the preselector's window.
    std::pair<double, double> yRange() const;
    // A candidate of a measured spur drawn as its line m·IF + n·LO across the tuning; none: no line.
    void setCandidate(std::optional<plan::SpurCandidate> candidate);
    const std::optional<plan::SpurCandidate>& candidate() const { return m_candidate; }

    void render(QPainter& painter, const QRect& area, const QString& title = {}) const override;
    QSize pictureSize() const override { return size(); }
    QString titleText(const QString& tableName) const override;

signals:
    // A right-click on the chart: a spur at interferer `f` with the receiver tuned to `ft`, to identify.
    void spurPicked(double f, double ft);

protected:
    bool event(QEvent* event) override;
    void redraw() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    std::shared_ptr<const plan::TunePlan> m_plan;
    std::optional<plan::SpurCandidate> m_candidate;
    Mode m_mode = Mode::Responses;
    std::optional<TuningMark> m_marked;
    QString m_unit;
};

class NormalisedChart : public QWidget, public ChartPicture {
    Q_OBJECT
public:
    explicit NormalisedChart(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::FixedLoPlan> plan, FrequencyUnit unit);
    // How a product is drawn: strong where the plan counts it in the output band, at the level of its
    // strongest stretch there; faint elsewhere.
    struct Verdict {
        bool counted = false;
        plan::ProductLevel level;
    };
    Verdict verdict(const plan::Product& product) const;
    // What the pointer is over: M, N, the ratio and the frequency; empty away from every product.
    QString hoverText() const { return m_hover; }
    // The area shown, input/LO across and output/LO up (zoomed as the fixed-LO chart is), and where a point
    // of it is drawn.
    QRectF area() const;
    void showWhole();
    QPointF toPixel(double ratioIn, double ratioOut) const;

    void render(QPainter& painter, const QRect& area, const QString& title = {}) const override;
    QSize pictureSize() const override { return size(); }
    QString titleText(const QString& tableName) const override;

protected:
    void redraw() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plotRect(const QRect& area) const;
    QRectF wholeArea() const;
    void judge();
    std::vector<Verdict> m_verdicts; // one per product of the plan, in its order
    ZoomRange m_zoom;
    std::shared_ptr<const plan::FixedLoPlan> m_plan;
    QString m_unit;
    QString m_hover;
};

} // namespace kalvo
