/*
 * Fits a picture to a page and prints it on the default printer. openDefault asks CUPS for that
 * printer and returns a document with its page layout. printImageFitted then sets the orientation,
 * reads the printable size, works out the target rectangle and draws, and endDocument finishes the
 * PDF and submits it. Lengths cross the document interface in twips and become device dots in
 * drawPicture. A failure while drawing is kept in the document and comes back from endDocument.
 */
#include "ui/main/output_devices.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>

namespace kalvo {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kHiMetricPerInch = 2540.0;

// Unit conversions of the printer object, in single precision as the fitting is defined.
float twipsToHiMetric(float twips)
{
    // The arithmetic runs in double, as the constants are double, and the result is rounded to
    // float: 1440 twips give 2540.
    return static_cast<float>(twips * kHiMetricPerInch / kTwipsPerInch);
}
float hiMetricToTwips(float hiMetric)
{
    return static_cast<float>(hiMetric * kTwipsPerInch / kHiMetricPerInch);
}

// The page is drawn into a PDF in a temporary file and handed to the print system as one job, so that
// its answer (accepted, or refused with a reason) is known: Qt's own printing path does not report it.
class CupsPrinterDocument : public PrinterDocument {
public:
    CupsPrinterDocument(const QString& printerName, const QPageLayout& layout) : m_name(printerName)
    {
        m_pdf.setOutputFormat(QPrinter::PdfFormat);
        m_pdf.setPageLayout(layout);
        m_pdf.setDocName(QString::fromLatin1(kPrintJobTitle));
    }

    void setOrientation(PageOrientation orientation) override
    {
        m_pdf.setPageOrientation(orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
    }

    QSizeF printableSize() const override
    {
        const QRectF inches = m_pdf.pageRect(QPrinter::Inch);
        return inches.size() * kTwipsPerInch;
    }

    void drawPicture(const Picture& picture, const QRectF& target) override
    {
        // The first picture opens the file and starts the painter; a later one would go onto the
        // same page.
        if (!m_painter.isActive()) {
            // QTemporaryFile settles its unique name on opening, so this comes before fileName()
            // is read.
            if (!m_file.open()) {
                m_failure = QObject::tr("The page could not be prepared: %1").arg(m_file.errorString());
                return;
            }
            m_pdf.setOutputFileName(m_file.fileName());
            if (!m_painter.begin(&m_pdf)) {
                m_failure = QObject::tr("The page could not be prepared.");
                return;
            }
        }
        // Twips to dots: at 1200 dots per inch, 900 twips become 750.
        const double scale = m_pdf.resolution() / kTwipsPerInch;
        const QRectF device(target.x() * scale, target.y() * scale, target.width() * scale,
                            target.height() * scale);
        m_painter.drawImage(device, picture.image());
    }

    QString endDocument() override
    {
        // Ending the painter completes the PDF, which has to be whole before CUPS reads the file.
        if (m_painter.isActive())
            m_painter.end();
        if (!m_failure.isEmpty())
            return m_failure;
        const QByteArray name = m_name.toUtf8();
        const QByteArray file = QFile::encodeName(m_file.fileName());
        // The result is the job's number, and 0 means that no job was created.
        const int job =
            cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), kPrintJobTitle, 0, nullptr);
        if (job == 0)
            return QObject::tr("The printer \"%1\" did not accept the page: %2")
                .arg(m_name, QString::fromUtf8(cupsLastErrorString()));
        return {};
    }

private:
    QString m_name;
    QPrinter m_pdf{QPrinter::HighResolution};
    QTemporaryFile m_file{QDir::tempPath() + QStringLiteral("/kalvo-print-XXXXXX.pdf")};
    // Declared after m_pdf and so destroyed before it: a painter must not outlive its device.
    QPainter m_painter;
    QString m_failure;
};

} // namespace

std::unique_ptr<PrinterDocument> QtPrinters::openDefault(QString& error)
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) {
        error = QObject::tr("There is no default printer. Set one up in the system's printer settings, then "
                            "print again.");
        return nullptr;
    }
    // Copied first, because the name is freed together with dest.
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    // The page size and margins the printer's driver gives.
    const QPrinter printer(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    return std::make_unique<CupsPrinterDocument>(name, printer.pageLayout());
}

QRectF printImageFitted(PrinterDocument& printer, const Picture& picture)
{
    const std::int32_t height = picture.heightHiMetric();
    const std::int32_t width = picture.widthHiMetric();
    // This precedes printableSize, whose answer depends on how the page is turned.
    printer.setOrientation(height >= width ? PageOrientation::Portrait : PageOrientation::Landscape);
    const double ratio = static_cast<double>(picture.widthHiMetric()) / picture.heightHiMetric();
    const QSizeF printable = printer.printableSize();
    const float pageWidth = twipsToHiMetric(static_cast<float>(printable.width()));
    const float pageHeight = twipsToHiMetric(static_cast<float>(printable.height()));
    const float pageRatio = pageWidth / pageHeight;
    float fittedWidth = 0;
    float fittedHeight = 0;
    // A picture relatively wider than the page is bound by the width. On a page of 15120 by 11520
    // twips (ratio 1.3125), a picture of ratio 2 becomes 15120 by 7560.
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
    // A picture with that page's own ratio is 13608 by 10368 at 90 %, but 10320 twips remain below
    // the top offset: shrink is about 0.995, giving 13545 by 10320.
    if (shrink < 1.0 && shrink > 0) {
        drawnWidth *= shrink;
        drawnHeight *= shrink;
    }
    const QRectF target(left, top, drawnWidth, drawnHeight);
    printer.drawPicture(picture, target);
    return target;
}

} // namespace kalvo
