// Stand-ins for the platform services of the main window: they record what the window asked of them.
#pragma once

#include "common/platform_services.h"
#include "listings/save_dialog.h"
#include "ui/main/chart_component.h"
#include "ui/main/main_window.h"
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
        if (onShow)
            onShow();
    }
    using MessageBoxes::askYesNo;
    bool askYesNo(const QString& title, const QString& text, bool yesByDefault) override
    {
        asked.append(title + QStringLiteral(": ") + text);
        askedYesByDefault.append(yesByDefault);
        return answer;
    }
    UnsavedChoice askUnsaved(const QString& title, const QString& text) override
    {
        asked.append(title + QStringLiteral(": ") + text);
        return unsavedAnswer.value_or(answer ? UnsavedChoice::Discard : UnsavedChoice::Cancel);
    }
    QStringList shown;
    QStringList asked;
    QList<bool> askedYesByDefault; // for each Yes/No question, whether Enter answers Yes
    bool answer = true;
    std::optional<UnsavedChoice> unsavedAnswer; // unset: Discard for a yes, Cancel for a no
    std::function<void()> onShow;               // runs while the box would be open
};

class RecordingChart : public ChartComponent {
public:
    RecordingChart() { setWidget(std::make_unique<QWidget>()); }
    void clear() override { calls.append(QStringLiteral("clear")); }
    void showLines(std::shared_ptr<const ResultSet> result) override
    {
        // The grid the chart control was once handed: a row per point of the longest line, two columns a
        // line and one more.
        calls.append(QStringLiteral("showLines %1x%2")
                         .arg(result->maxLinePoints() + 1)
                         .arg(2 * result->lineCount() + 1));
    }
    void setAxisTitle(Axis axis, const QString& text) override
    {
        calls.append(QStringLiteral("setAxisTitle %1 %2")
                         .arg(axis == Axis::X ? QStringLiteral("X") : QStringLiteral("Y"), text));
    }
    void setLineMarked(int line, MarkerShape shape) override
    {
        calls.append(
            QStringLiteral("setLineMarked %1 %2")
                .arg(line)
                .arg(shape == MarkerShape::Square ? QStringLiteral("square") : QStringLiteral("none")));
    }
    QStringList calls;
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
        return orientation == PageOrientation::Portrait ? m_portrait : m_portrait.transposed();
    }
    void drawPicture(const Picture& picture, const QRectF& target) override
    {
        drawnSize = picture.image().size();
        drawnAt = target;
    }
    QString endDocument() override
    {
        ended = true;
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
    void setText(const QString& copied) override
    {
        events.append(QStringLiteral("text"));
        text = copied;
    }
    QString pasteText() const override { return pasted.isNull() ? text : pasted; }
    QStringList events;
    QString text;   // the last text put there
    QString pasted; // what Paste takes, when not the last text put there
};

// The services a window test starts from: these messages and a recording chart, left in `chart` when asked.
inline MainWindowServices recordingServices(RecordingMessages& messages, RecordingChart** chart = nullptr)
{
    MainWindowServices services;
    services.platform.messages = &messages;
    auto recording = std::make_unique<RecordingChart>();
    if (chart)
        *chart = recording.get();
    services.chart = std::move(recording);
    return services;
}

// A main window over the services, loaded and shown as the program shows it.
inline std::unique_ptr<MainWindow> openMainWindow(MainWindowServices services)
{
    auto window = std::make_unique<MainWindow>(std::move(services));
    window->load();
    window->show();
    return window;
}

// Picks a line the way a click on the chart does: through the chart's own signal.
inline void pickLine(const MainWindow& window, int line)
{
    emit window.findChild<ChartComponent*>()->lineSelected(line);
}

} // namespace kalvo::test
