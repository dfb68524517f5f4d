// What File > Export Chart and Copy draw: whichever of the planner's charts is shown.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace kalvo {

class ChartPicture {
public:
    virtual ~ChartPicture() = default;
    // Into any paint device (screen, image, SVG, PDF); a title, when given, heads the picture.
    virtual void render(QPainter& painter, const QRect& area, const QString& title = {}) const = 0;
    // The size it is shown at, from which an export starts.
    virtual QSize pictureSize() const = 0;
    // The conditions of what it shows, in one line, for an export's title.
    virtual QString titleText(const QString& tableName) const = 0;
};

} // namespace kalvo
