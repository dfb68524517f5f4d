/*
 * Writes the planner's charts, tables and report to files the user names, and puts selected rows
 * or a chart on the clipboard. The file commands keep one order: ask for the name, stop quietly
 * when none comes back, produce the content through saveChecked(), and show a message when that
 * fails. Charts are drawn by render calls into a painter, so one drawing serves bitmap, SVG and
 * PDF and only the device and its scale differ. The report is built as HTML first, with its charts
 * fetched through a callback, and is then saved as it is or laid out as a PDF.
 */
#include "ui/planner/planner_export.h"

#include "common/busy_cursor.h"
#include "common/checked_save.h"
#include "ui/planner/chain_chart.h"
#include "ui/planner/chart_area.h"
#include "ui/planner/chart_picture.h"
#include "ui/planner/emissions_panel.h"
#include "ui/planner/if_panel.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/panel_tabs.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/tuning_view.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QUrl>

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
    // Lower case, so "Plan.PNG" is taken too. The name is judged before the size is asked for, so
    // a refused name costs no second dialog. No ending is added here: a bare "plan" is refused.
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg") &&
        suffix != QStringLiteral("pdf")) {
        services.messages->showMessage(caption,
                                       QObject::tr("Name the file with .png, .svg or .pdf at its end."));
        return;
    }
    // The size offered is at least 800 x 500, each side by itself: a chart shown at 600 x 700 is
    // offered as 800 x 700.
    const auto size = services.files->exportSize(owner, chart.pictureSize().expandedTo(QSize(800, 500)));
    if (!size)
        return;
    const QRect area(QPoint(0, 0), *size);
    // Drawing millions of pixels takes a moment: say so.
    std::optional<BusyCursor> busy;
    // Widened before multiplying, since the product can pass the range of int: 50000 x 50000 is
    // 2,500,000,000. Exactly 4 million pixels, such as 2000 x 2000, still counts as quick.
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
            // The generator writes its output when the painter ends, so this has to happen while
            // `file` is open; the result tells whether the drawing could be finished.
            return painter.end();
        }
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        // A point is 1/72 inch and a pixel here 1/96 inch, so a pixel is 0.75 point: 800 x 500
        // pixels make a page of 600 x 375 points.
        pdf.setPageSize(QPageSize(QSizeF(size->width() * 0.75, size->height() * 0.75), QPageSize::Point));
        // With no margins the drawing area is the whole page; the scale below is worked out from
        // that area.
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

namespace {

// `draw` into an SVG of `size`, as text to put inside a page (the XML prolog left out).
std::string svgOf(QSize size, const std::function<void(QPainter&, const QRect&)>& draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(96);
    QPainter painter(&svg);
    draw(painter, QRect(QPoint(0, 0), size));
    // The generator writes the document when the painter ends; read any earlier, the buffer would
    // lack it.
    painter.end();
    const QByteArray text = buffer.data();
    // indexOf() gives -1 when there is no root element, and then the whole text is kept.
    const qsizetype start = text.indexOf("<svg");
    return (start < 0 ? text : text.mid(start)).toStdString() + "\n";
}

// The SVG uses this size in pixels as it is; the bitmap for the PDF doubles it to 1800 x 1120.
const QSize kReportChart(900, 560);

} // namespace

void exportReport(const plan::DesignDocument& design, const QString& planPath, const ReportChart& charts,
                  const PlatformServices& services, QWidget* owner)
{
    const QString caption = QObject::tr("Export Report");
    const std::optional<QString> chosen =
        services.files->saveFile(owner, caption, QObject::tr("HTML page (*.html);;PDF document (*.pdf)"));
    if (!chosen)
        return;
    // A bare name gets an ending: "plan" becomes "plan.html". A name such as "plan.v2" already has
    // one, v2, and is refused below.
    const QString path = QFileInfo(*chosen).suffix().isEmpty() ? *chosen + QStringLiteral(".html") : *chosen;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QStringLiteral("pdf");
    if (!pdf && suffix != QStringLiteral("html") && suffix != QStringLiteral("htm")) {
        services.messages->showMessage(caption, QObject::tr("Name the file with .html or .pdf at its end."));
        return;
    }
    const QString title = planPath.isEmpty() ? QObject::tr("New design") : QFileInfo(planPath).fileName();
    const std::string folder = planPath.isEmpty() ? std::string() : QFileInfo(planPath).path().toStdString();
    QTextDocument paper; // the PDF's page, its charts kept as its pictures
    plan::ReportRequest request{plan::DesignRequest{design, folder}, title.toStdString(),
                                services.now().toString(QStringLiteral("yyyy-MM-dd hh:mm")).toStdString()};
    // Gives designReport() the text that stands for a part's chart: the drawing itself for HTML,
    // an image tag for PDF. It captures locals by reference, `paper` among them, so `request` must
    // not be used once this function has returned.
    request.chart = [&](plan::DesignPart part, const plan::DesignAnswer&) {
        const auto draw = [&](QPainter& p, const QRect& r) { charts(part, p, r); };
        if (!pdf)
            return svgOf(kReportChart, draw);
        // Twice the size, so the picture stays sharp when printed.
        QImage image(kReportChart * 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(2, 2);
        draw(painter, QRect(QPoint(0, 0), kReportChart));
        painter.end();
        // This name joins the two halves: the picture is stored in `paper` under it, and the tag
        // returned below asks for it.
        const QString name = QStringLiteral("chart-%1").arg(QLatin1String(plan::designPartName(part).data()));
        paper.addResource(QTextDocument::ImageResource, QUrl(name), image);
        return QStringLiteral("<img src=\"%1\" width=\"640\">").arg(name).toStdString();
    };
    const BusyCursor busy;
    // Built before any file is opened, so a design that does not plan leaves an existing file at
    // `path` alone.
    const auto html = plan::designReport(request);
    if (!html) {
        services.messages->showMessage(
            caption,
            QObject::tr("The design does not plan: %1").arg(QString::fromStdString(html.error().text)));
        return;
    }
    const auto saved =
        !pdf ? saveChecked(path, QByteArray::fromStdString(*html)) : saveChecked(path, [&](QIODevice& file) {
            paper.setHtml(QString::fromStdString(*html));
            QPdfWriter writer(&file);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setTitle(title);
            writer.setCreator(QStringLiteral("Kalvo"));
            paper.print(&writer);
            return true;
        });
    if (!saved)
        services.messages->showMessage(
            caption, QObject::tr("The report could not be written to %1: %2. Nothing there was changed.")
                         .arg(QDir::toNativeSeparators(path), saved.error()));
}

// The returned function holds references, so `charts` and `tabs` must outlive it.
ReportChart reportCharts(ChartArea& charts, PanelTabs& tabs)
{
    return [&charts, &tabs](plan::DesignPart part, QPainter& p, const QRect& r) {
        switch (part) {
        case plan::DesignPart::Chain:
            charts.chain().render(p, r);
            return;
        case plan::DesignPart::Responses:
            tabs.responses().map().render(p, r);
            return;
        case plan::DesignPart::Tuning:
            charts.tuning().render(p, r);
            return;
        case plan::DesignPart::IfSearch:
            tabs.ifSearch().zonesView().render(p, r);
            return;
        case plan::DesignPart::Emissions:
            tabs.emissions().chart().render(p, r);
            return;
        }
    };
}

} // namespace kalvo
