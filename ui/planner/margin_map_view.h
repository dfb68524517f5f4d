// A search's margin map: the margin against the frequency varied, a step for each piece of the map (clean
// pieces shaded at the floor), the least margin wanted as a dashed line, and the candidate picked marked.
// Hovering reads out the piece and what limits it.
#pragma once

#include "plan/if_map.h"
#include "ui/planner/chart_text.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace kalvo {

struct MarginMap {
    std::vector<plan::MapPiece> pieces;
    double from = 0; // the range searched
    double to = 0;
    double floor = 0;
    QString axis; // "IF (MHz)", "LO 1 (MHz)"
};

class MarginMapView : public QWidget {
    Q_OBJECT
public:
    explicit MarginMapView(QWidget* parent = nullptr);
    void setMap(MarginMap map, std::optional<double> threshold);
    void setMarked(std::optional<double> at);
    const MarginMap& map() const { return m_map; }
    void render(QPainter& painter, const QRect& area) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    MarginMap m_map;
    std::optional<double> m_threshold;
    std::optional<double> m_marked;
};

} // namespace kalvo
