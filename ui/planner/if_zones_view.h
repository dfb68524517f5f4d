// The IF axis of an IF search: the clean zones shaded, and under them one lane per band with the stretches
// that band blocks.
#pragma once

#include "plan/if_search.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace kalvo {

struct IfPicture {
    double ifMin = 0;
    double ifMax = 1;
    std::vector<plan::CleanRange> zones;                // clean for every band
    std::vector<std::vector<plan::CleanRange>> perBand; // clean for each band on its own
};

// The search, and each band's own clean zones for the lanes.
IfPicture searchIfPicture(const plan::IfSearchInputs& inputs);

QColor bandColour(int band);

class IfZonesView : public QWidget {
    Q_OBJECT
public:
    explicit IfZonesView(QWidget* parent = nullptr);
    void setPicture(IfPicture picture);
    const IfPicture& picture() const { return m_picture; }
    void setSelectedZone(std::optional<int> zone);
    void render(QPainter& painter, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IfPicture m_picture;
    std::optional<int> m_selected;
};

} // namespace kalvo
