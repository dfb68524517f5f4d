#include "ui/main/output_devices.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace kalvo {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kHiMetricPerInch = 2540.0;

// Unit conversions of the printer object, in single precision as the fitting is defined.
float twipsToHiMetric(float twips)
{
    return static_cast<float>(twips * kHiMetricPerInch / kTwipsPerInch);
}
float hiMetricToTwips(float hiMetric)
{
    return static_cast<float>(hiMetric * kTwipsPerInch / kHiMetricPerInch);
}

class QtPrinterDocument : public PrinterDocument {
public:
    explicit QtPrinterDocument(const QPrinterInfo& info) : m_printer(info, QPrinter::HighResolution) {}

    void setOrientation(PageOrientation orientation) override
    {
        m_printer.setPageOrientation(orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
    }

    QSizeF printableSize() const override
    {
        const QRectF inches = m_printer.pageRect(QPrinter::Inch);
        return inches.size() * kTwipsPerInch;
    }

    void drawPicture(const Picture& picture, const QRectF& target) override
    {
        if (!m_painter.isActive() && !m_painter.begin(&m_printer)) {
            m_failed = true;
            return;
        }
        const double scale = m_printer.resolution() / kTwipsPerInch;
        const QRectF device(target.x() * scale, target.y() * scale, target.width() * scale,
                            target.height() * scale);
        m_painter.drawImage(device, picture.image());
    }

    QString endDocument() override
    {
        if (m_painter.isActive())
            m_painter.end();
        if (m_failed || m_printer.printerState() == QPrinter::Error)
            return QObject::tr("The printer \"%1\" did not accept the page.").arg(m_printer.printerName());
        return {};
    }

private:
    QPrinter m_printer;
    QPainter m_painter;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<PrinterDocument> QtPrinters::openDefault(QString& error)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        error = QObject::tr("There is no default printer. Set one up in the system's printer settings, then "
                            "print again.");
        return nullptr;
    }
    return std::make_unique<QtPrinterDocument>(info);
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

void QtClipboard::setPicture(const Picture& picture)
{
    // The image itself, plus PNG and BMP bytes, so any program can paste it whatever the platform offers.
    auto* data = new QMimeData;
    data->setImageData(picture.image());
    for (const char* format : {"png", "bmp"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.image().save(&buffer, format);
        data->setData(QStringLiteral("image/") + QLatin1String(format), bytes);
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QRectF printImageFitted(PrinterDocument& printer, const Picture& picture)
{
    const std::int32_t height = picture.heightHiMetric();
    const std::int32_t width = picture.widthHiMetric();
    printer.setOrientation(height >= width ? PageOrientation::Portrait : PageOrientation::Landscape);
    const double ratio = static_cast<double>(picture.widthHiMetric()) / picture.heightHiMetric();
    const QSizeF printable = printer.printableSize();
    const float pageWidth = twipsToHiMetric(static_cast<float>(printable.width()));
    const float pageHeight = twipsToHiMetric(static_cast<float>(printable.height()));
    const float pageRatio = pageWidth / pageHeight;
    float fittedWidth = 0;
    float fittedHeight = 0;
    if (ratio >= pageRatio) {
        fittedWidth = hiMetricToTwips(pageWidth);
        fittedHeight = hiMetricToTwips(static_cast<float>(pageWidth / ratio));
    } else {
        fittedHeight = hiMetricToTwips(pageHeight);
        fittedWidth = hiMetricToTwips(static_cast<float>(pageHeight * ratio));
    }
    constexpr double left = 900;
    constexpr double top = 1200;
    double drawnWidth = 0.9 * fittedWidth;
    double drawnHeight = 0.9 * fittedHeight;
    // The offsets can push a fitted picture past the printable area: shrink it, keeping its proportions.
    const double shrink =
        std::min({1.0, (printable.width() - left) / drawnWidth, (printable.height() - top) / drawnHeight});
    if (shrink < 1.0 && shrink > 0) {
        drawnWidth *= shrink;
        drawnHeight *= shrink;
    }
    const QRectF target(left, top, drawnWidth, drawnHeight);
    printer.drawPicture(picture, target);
    return target;
}

} // namespace kalvo
