// Stand-ins for the platform services of the main window: they record what the window asked of them.
#pragma once

#include "listings/open_file32.h"
#include "ui/main/chart_component.h"
#include "ui/main/message_boxes.h"
#include "ui/main/output_devices.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace kalvo::test {

class RecordingMessages : public MessageBoxes {
public:
    void showMessage(const QString& title, const QString& text) override
    {
        shown.append(title + QStringLiteral(": ") + text);
        // The message is recorded first, so the hook already finds it in the list. Calling an
        // empty std::function would throw, hence the test.
        if (onShow)
            onShow();
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        asked.append(title + QStringLiteral(": ") + text);
        return answer;
    }
    QStringList shown;
    QStringList asked;
    bool answer = true;
    std::function<void()> onShow; // runs while the box would be open
};

class RecordingChart : public ChartComponent {
public:
    QWidget* widget() override { return &m_widget; }
    void clearData() override { calls.append(QStringLiteral("clearData")); }
    void setPlotRect(float a, float b, float c, float d) override
    {
        calls.append(QStringLiteral("setPlotRect %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d));
    }
    void setData(const ChartGrid& grid) override
    {
        // Only the size is kept, not the values: 3 rows of 2 columns give "setData 3x2".
        calls.append(QStringLiteral("setData %1x%2").arg(grid.rowCount()).arg(grid.columnCount()));
    }
    void setSeriesLabel(int series, const QString& text) override
    {
        // The text is filled in last, so a "%1" inside it stays as it is.
        calls.append(QStringLiteral("setSeriesLabel %1 %2").arg(series).arg(text));
    }
    void setAxisTitle(Axis axis, const QString& text) override
    {
        calls.append(QStringLiteral("setAxisTitle %1 %2")
                         .arg(axis == Axis::X ? QStringLiteral("X") : QStringLiteral("Y"), text));
    }
    void setSeriesMarkersShown(int series, bool shown) override
    {
        calls.append(QStringLiteral("setSeriesMarkersShown %1 %2")
                         .arg(series)
                         .arg(shown ? QStringLiteral("on") : QStringLiteral("off")));
    }
    void setPointMarkerStyle(int series, int style) override
    {
        calls.append(QStringLiteral("setPointMarkerStyle %1 %2").arg(series).arg(style));
    }
    QStringList calls;

private:
    // Held by value, so a Qt parent given this widget must not be destroyed before the chart: it
    // would delete a member.
    QWidget m_widget;
};

class ScriptedSaveDialog : public SaveFileDialog {
public:
    QString run(const SaveDialogRequest& request) override
    {
        requests.append(request);
        return answer;
    }
    QString answer;
    QList<SaveDialogRequest> requests;
};

// A page of the given printable size (twips) that records the orientation and where the picture went.
class RecordingPrinterDocument : public PrinterDocument {
public:
    explicit RecordingPrinterDocument(QSizeF portrait, int* endedCount = nullptr)
        : m_portrait(portrait), m_endedCount(endedCount)
    {
    }
    void setOrientation(PageOrientation o) override { orientation = o; }
    QSizeF printableSize() const override
    {
        // Worked out at each call, so a later change of orientation counts: 11520 x 15120 upright
        // becomes 15120 x 11520 in landscape.
        return orientation == PageOrientation::Portrait ? m_portrait : m_portrait.transposed();
    }
    void drawPicture(const Picture& picture, const QRectF& target) override
    {
        // A second picture overwrites the first; only the last one drawn can be checked.
        drawnSize = picture.image().size();
        drawnAt = target;
    }
    QString endDocument() override
    {
        ended = true;
        // Counted even when an error is returned. The count lives outside because the document may
        // be gone when the test looks.
        if (m_endedCount)
            ++*m_endedCount;
        return endError;
    }
    PageOrientation orientation = PageOrientation::Portrait;
    QSize drawnSize;
    QRectF drawnAt;
    bool ended = false;
    QString endError;

private:
    QSizeF m_portrait;
    int* m_endedCount;
};

class RecordingPrinters : public Printers {
public:
    std::unique_ptr<PrinterDocument> openDefault(QString& error) override
    {
        if (!hasDefault) {
            error = QStringLiteral("There is no default printer.");
            return nullptr;
        }
        // At 1440 twips to the inch, 8 by 10.5 inches is 11520 by 15120.
        return std::make_unique<RecordingPrinterDocument>(QSizeF(8 * 1440, 10.5 * 1440), &documentsEnded);
    }
    bool hasDefault = true;
    int documentsEnded = 0;
};

class RecordingClipboard : public Clipboard {
public:
    void clear() override { events.append(QStringLiteral("clear")); }
    void setPicture(const Picture& picture) override
    {
        events.append(
            QStringLiteral("picture %1x%2").arg(picture.image().width()).arg(picture.image().height()));
    }
    QStringList events;
};

} // namespace kalvo::test
