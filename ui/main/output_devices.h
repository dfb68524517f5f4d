// The system's printers through the print system, and the fitting of a picture to a page.
#pragma once

#include "common/platform_services.h"
#include "ui/main/window_capture.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kalvo {

// The title a print job carries in the print system's queue.
inline constexpr char kPrintJobTitle[] = "Kalvo spur chart";

// The system's default printer through the print system (CUPS), which answers each job.
class QtPrinters : public Printers {
public:
    std::unique_ptr<PrinterDocument> openDefault(QString& error) override;
};

// Draws the picture on the page, fitted: portrait for a picture at least as tall as wide, scaled to the
// full printable width or height (whichever binds), at 90 %, 900 twips from the left and 1200 from the
// top; where that would reach past the printable area it is shrunk just enough to lie inside it.
QRectF printImageFitted(PrinterDocument& printer, const Picture& picture);

} // namespace kalvo
