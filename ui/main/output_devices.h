// The printer and the clipboard as Print and Copy use them; tests hand in stand-ins.
#pragma once

#include "ui/main/window_capture.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kalvo {

enum class PageOrientation { Portrait = 1, Landscape = 2 };

// One document on a printer, in its default unit, the twip, measured from the printable area's corner.
class PrinterDocument {
public:
    virtual ~PrinterDocument() = default;
    virtual void setOrientation(PageOrientation orientation) = 0;
    virtual QSizeF printableSize() const = 0;
    virtual void drawPicture(const Picture& picture, const QRectF& target) = 0;
    // Sends the page; an empty text on success, otherwise what went wrong.
    virtual QString endDocument() = 0;
};

class Printers {
public:
    virtual ~Printers() = default;
    // A document on the system's default printer, or null with the reason in error.
    virtual std::unique_ptr<PrinterDocument> openDefault(QString& error) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setPicture(const Picture& picture) = 0;
};

// The title a print job carries in the print system's queue.
inline constexpr char kPrintJobTitle[] = "Kalvo spur chart";

// The system's default printer through the print system (CUPS), which answers each job.
class QtPrinters : public Printers {
public:
    std::unique_ptr<PrinterDocument> openDefault(QString& error) override;
};

class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setPicture(const Picture& picture) override;
};

// Draws the picture on the page, fitted: portrait for a picture at least as tall as wide, scaled to the
// full printable width or height (whichever binds), at 90 %, 900 twips from the left and 1200 from the
// top; where that would reach past the printable area it is shrunk just enough to lie inside it.
QRectF printImageFitted(PrinterDocument& printer, const Picture& picture);

} // namespace kalvo
