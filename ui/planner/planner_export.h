// File > Export Chart and Export Table as commands: ask, write through the checked writer, and say what
// failed. A large picture shows the busy cursor while it is drawn.
#pragma once

#include "common/platform_services.h"
#include "plan/design_report.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QPainter;
class QRect;
class QWidget;

namespace kalvo {

class ChartPicture;

// PNG, SVG or PDF by the name's ending, at a size the user picks; `title` heads the picture.
void exportChart(const ChartPicture& chart, const QString& title, const PlatformServices& services,
                 QWidget* owner);

class ChartArea;
class PanelTabs;
class PlanTableView;

// Draws a part's chart of the report into a rectangle of a painter.
using ReportChart = std::function<void(plan::DesignPart, QPainter&, const QRect&)>;

// File > Export Report: the design (saved at `planPath`, or not yet) with `charts`, to a file the user
// names, through the checked writer; what failed said. An HTML page holds the charts as inline SVG; a PDF
// lays the same page out on A4 with the charts as pictures.
void exportReport(const plan::DesignDocument& design, const QString& planPath, const ReportChart& charts,
                  const PlatformServices& services, QWidget* owner);

// Each part's chart for the report, drawn as the planner draws it.
ReportChart reportCharts(ChartArea& charts, PanelTabs& tabs);

// Edit > Copy: the rows selected in `list` (the list with the focus, if any) under a header row, or else the
// chart shown as a picture.
void copyShown(const PlanTableView* list, const ChartPicture& chart, Clipboard& clipboard);

// The CSV of the list named `what` ("Clean inputs"), which the dialog's title names.
void exportCsv(const QByteArray& csv, const QString& what, const PlatformServices& services, QWidget* owner);

} // namespace kalvo
