#include "ui/planner/planner_export.h"

#include "common/busy_cursor.h"
#include "common/checked_save.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/plan_tables.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <optional>

namespace kalvo {

void exportChart(const ChartPicture& chart, const QString& title, const PlatformServices& services,
                 QWidget* owner)
{
    const QString caption = QObject::tr("Export Chart");
    const auto path = services.files->saveFile(
        owner, caption, QObject::tr("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
    if (!path)
        return;
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg") &&
        suffix != QStringLiteral("pdf")) {
        services.messages->showMessage(caption,
                                       QObject::tr("Name the file with .png, .svg or .pdf at its end."));
        return;
    }
    const auto size = services.files->exportSize(owner, chart.pictureSize().expandedTo(QSize(800, 500)));
    if (!size)
        return;
    const QRect area(QPoint(0, 0), *size);
    // Drawing millions of pixels takes a moment: say so.
    std::optional<BusyCursor> busy;
    if (static_cast<qint64>(size->width()) * size->height() > 4'000'000)
        busy.emplace();
    const auto saved = saveChecked(*path, [&](QIODevice& file) {
        if (suffix == QStringLiteral("png")) {
            QImage image(*size, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            chart.render(painter, area, title);
            painter.end();
            return image.save(&file, "PNG");
        }
        if (suffix == QStringLiteral("svg")) {
            // 96 dots per inch both ways, so the drawing keeps the pixel size chosen.
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(*size);
            svg.setViewBox(area);
            svg.setResolution(96);
            svg.setTitle(QObject::tr("Kalvo spur plan"));
            svg.setDescription(title);
            QPainter painter(&svg);
            chart.render(painter, area, title);
            return painter.end();
        }
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(size->width() * 0.75, size->height() * 0.75), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setTitle(QObject::tr("Kalvo spur plan"));
        QPainter painter(&pdf);
        // The page is the chosen size in points at 96 dpi: draw in those pixels.
        painter.scale(pdf.width() / static_cast<double>(size->width()),
                      pdf.height() / static_cast<double>(size->height()));
        chart.render(painter, area, title);
        return painter.end();
    });
    if (!saved)
        services.messages->showMessage(
            caption, QObject::tr("The chart could not be written to %1: %2").arg(*path, saved.error()));
}

void exportCsv(const QByteArray& csv, const QString& what, const PlatformServices& services, QWidget* owner)
{
    const QString caption = QObject::tr("Export Table: %1").arg(what);
    const auto path =
        services.files->saveFile(owner, caption, QObject::tr("CSV files (*.csv);;All files (*)"));
    if (!path)
        return;
    if (const auto saved = saveChecked(*path, csv); !saved)
        services.messages->showMessage(
            caption, QObject::tr("The table could not be written to %1: %2").arg(*path, saved.error()));
}

void copyShown(const PlanTableView* list, const ChartPicture& chart, Clipboard& clipboard)
{
    if (list) {
        if (const QString text = list->selectedText(); !text.isEmpty()) {
            clipboard.setText(text);
            return;
        }
    }
    QImage image(chart.pictureSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    chart.render(painter, QRect(QPoint(0, 0), chart.pictureSize()));
    painter.end();
    clipboard.setPicture(Picture(image));
}

} // namespace kalvo
