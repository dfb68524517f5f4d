// Fonts and background colours as the fixed forms give them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <initializer_list>

class QWidget;

namespace kalvo {

QFont fontOf(const QString& family, qreal points, bool bold = false);
QFont arial(qreal points, bool bold = false);

// What a screen reader says for a control labelled `label`: without the accelerator's '&' (a written
// "&&" stays one '&') and the label's closing ':'.
QString spokenName(const QString& label);

// Paints the widget's background roles in one colour: the field, the window and the button ground.
void setBackground(QWidget* widget, const QColor& colour,
                   std::initializer_list<QPalette::ColorRole> roles = {QPalette::Base, QPalette::Window,
                                                                       QPalette::Button});

} // namespace kalvo
