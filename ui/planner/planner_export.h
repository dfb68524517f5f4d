// File > Export Chart and Export Table as commands: ask, write through the checked writer, and say what
// failed. A large picture shows the busy cursor while it is drawn.
#pragma once

#include "common/platform_services.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace kalvo {

class ChartPicture;

// PNG, SVG or PDF by the name's ending, at a size the user picks; `title` heads the picture.
void exportChart(const ChartPicture& chart, const QString& title, const PlatformServices& services,
                 QWidget* owner);

class PlanTableView;

// Edit > Copy: the rows selected in `list` (the list with the focus, if any) under a header row, or else the
// chart shown as a picture.
void copyShown(const PlanTableView* list, const ChartPicture& chart, Clipboard& clipboard);

// The CSV of the list named `what` ("Clean inputs"), which the dialog's title names.
void exportCsv(const QByteArray& csv, const QString& what, const PlatformServices& services, QWidget* owner);

} // namespace kalvo
