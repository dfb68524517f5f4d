// The planner's chart of Fout against Fin: every product as its exact segment, coloured by its level,
// over the shaded output band, with zoom, a read-out that stays while the pointer rests, and pinning.
#pragma once

#include "ui/planner/chart_picture.h"
#include "ui/planner/zoom_range.h"

#include "common/frequency_unit.h"
#include "plan/fixed_lo_plan.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace kalvo {

// What the chart draws for one product; tests read these instead of pixels.
struct ChartItem {
    plan::Segment segment;
    QColor colour;
    bool faint = false;  // not counted (under the floor, negligible, or an ignored unknown)
    bool marker = false; // a one-point segment, drawn as a marker
};

inline constexpr double kLevelScaleTop = 90; // dB: the weak end of the colour scale

// The level colours as a small horizontal key from 0 dB to 90+ dB starting at `at` (its left, mid-height),
// labelled inside `bounds`; gives the box it took.
QRectF drawLevelKey(QPainter& p, const QRectF& bounds, QPointF at);

// A scale that reads without telling red from green: strong spurs dark violet, through blue and green, to
// weak ones pale yellow; unknown grey.
QColor levelColour(const plan::ProductLevel& level);

class PlanChart : public QWidget, public ChartPicture {
    Q_OBJECT
public:
    explicit PlanChart(QWidget* parent = nullptr);

    // hideUncounted: products that do not count are left out instead of drawn faint.
    // The view is kept while the inputs stay the same (a level change), and shows the whole chart when they
    // change.
    void setPlan(std::shared_ptr<const plan::FixedLoPlan> plan, bool hideUncounted, FrequencyUnit unit);
    void setHideUncounted(bool hide);
    bool hideUncounted() const { return m_hide; }
    void setUnit(FrequencyUnit unit);
    const std::vector<ChartItem>& items() const { return m_items; }
    const std::vector<plan::Crossing>& crossings() const { return shown().crossings; }
    // A stretch to emphasise (a selected window, input range or crossing), in data coordinates; an empty
    // side spans the whole axis.
    void setHighlight(std::optional<std::pair<double, double>> inputs,
                      std::optional<std::pair<double, double>> outputs);
    std::optional<std::pair<double, double>> highlightedInputs() const { return m_highlightInputs; }
    void showWhole();
    QRectF viewRange() const { return m_zoom.view(); }
    std::optional<plan::Product> pinned() const { return m_pinned; }
    // Draws the chart into any paint device: the screen, an image, SVG or PDF; text and margins scale with
    // the area. A title, when given, heads the picture (the plan's conditions, for an export).
    void render(QPainter& painter, const QRect& area, const QString& title = {}) const override;
    QSize pictureSize() const override { return size(); }
    // The plan's conditions in one line: LO, band, Mx/Nx, table, drive, floor.
    QString titleText(const QString& tableName) const override;

signals:
    // A click: the input frequency under the pointer, rounded to what the chart can resolve.
    void inputPicked(double fin);
    void productPinned(const QString& details);

protected:
    void redraw() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plotArea(const QRect& area) const;
    void drawLegend(QPainter& p, const QRectF& plot, double textHeight) const;
    void rebuild();
    double resolved(double fin) const;
    QPointF toPixel(const QRectF& plot, double fin, double fout) const;
    QPointF toData(const QRectF& plot, QPointF pixel) const;
    const ChartItem* itemNear(QPointF pixel) const;
    void zoom(double factor, QPointF centre);
    QString readOut(const ChartItem& item, double fin) const;

    const plan::FixedLoPlan& shown() const;
    const SpurInputs& inputs() const { return shown().request.inputs; }
    const plan::SegmentResult& result() const { return shown().segments; }

    std::shared_ptr<const plan::FixedLoPlan> m_plan;
    std::vector<ChartItem> m_items;
    bool m_hide = false;
    QString m_unit = QStringLiteral("GHz");
    ZoomRange m_zoom; // x: Fin, y: Fout
    std::optional<std::pair<double, double>> m_highlightInputs;
    std::optional<std::pair<double, double>> m_highlightOutputs;
    std::optional<plan::Product> m_pinned;
    std::optional<QPointF> m_hover; // pixel
};

} // namespace kalvo
