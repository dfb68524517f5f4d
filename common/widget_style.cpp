/*
 * Builds fonts, recolours widgets and turns control labels into plain text for a screen reader.
 */
#include "common/widget_style.h"

#include <QWidget>

namespace kalvo {

QFont fontOf(const QString& family, qreal points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont arial(qreal points, bool bold)
{
    return fontOf(QStringLiteral("Arial"), points, bold);
}

void setBackground(QWidget* widget, const QColor& colour, std::initializer_list<QPalette::ColorRole> roles)
{
    // Works on a copy of the current palette, so roles not listed keep their colours.
    QPalette p = widget->palette();
    for (QPalette::ColorRole role : roles)
        p.setColor(role, colour);
    widget->setPalette(p);
}

QString spokenName(const QString& label)
{
    QString out;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == u'&') {
            // The second '&' of a pair is kept and skipped over: "Save && E&xit:" gives "Save &
            // Exit".
            if (i + 1 < label.size() && label[i + 1] == u'&')
                out += label[++i];
            continue;
        }
        out += label[i];
    }
    // Trimmed first, so that a colon followed by spaces is still found at the end.
    out = out.trimmed();
    if (out.endsWith(u':'))
        out.chop(1);
    return out;
}

} // namespace kalvo
