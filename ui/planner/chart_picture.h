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

    // Why the picture no longer shows the values given (a field with a mistake, a refusal, a plan still
    // running), or empty while it does. A stale picture stays, marked with the reason.
    void setStale(const QString& reason);
    bool stale() const { return !m_staleReason.isEmpty(); }
    const QString& staleReason() const { return m_staleReason; }

protected:
    // Shows the change of staleness (a widget's update()).
    virtual void redraw() = 0;
    // Veils the plot and says why it is stale; nothing while it is not.
    void drawStaleMark(QPainter& p, const QRectF& plot) const;

private:
    QString m_staleReason;
};

} // namespace kalvo
