#include "ui/main/output_command.h"

#include "ui/main/output_dressing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

namespace kalvo {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("kalvo::OutputCommand", text);
}

} // namespace

OutputCommand::OutputCommand(QWidget* window, const MainControls& controls, ChartView& chart,
                             OutputServices services)
    : m_window(window), m_controls(controls), m_chart(chart), m_services(services)
{
}

void OutputCommand::run(Target target)
{
    QString failure;
    {
        const QScopedValueRollback running(m_running, true);
        if (target == Target::Clipboard)
            m_services.clipboard->clear();
        if (m_chart.selectedSeries() != 0)
            m_chart.markSeries(m_chart.selectedSeries());
        // No focus frame or caret in the picture; the field gets its focus back afterwards.
        const QPointer<QWidget> focused = m_controls.client->focusWidget();
        if (focused)
            focused->clearFocus();
        {
            const OutputDressing dressed(m_controls);
            m_controls.client->repaint();

            // The dressed window stays up for the wait, with the event loop running: repaints complete
            // and a line can still be picked. QTimer runs on a monotonic clock, so midnight does not
            // matter.
            QEventLoop wait;
            QTimer::singleShot(m_services.waitMs, &wait, &QEventLoop::quit);
            wait.exec();

            m_picture = captureClientImage(m_window);
            if (m_picture.isNull()) {
                failure = tr("The window could not be captured: there is not enough memory for its picture.");
            } else {
                QLabel* shown = m_controls.capturedPicture;
                shown->setPixmap(QPixmap::fromImage(m_picture.image()));
                shown->resize(shown->pixmap().deviceIndependentSize().toSize());
                if (target == Target::Printer)
                    failure = print();
                else
                    m_services.clipboard->setPicture(m_picture);
            }
            // The line picked last, which may be a new one picked during the wait.
            if (m_chart.selectedSeries() != 0)
                m_chart.unmarkSeries(m_chart.selectedSeries());
        }
        if (focused)
            focused->setFocus();
    }
    if (!failure.isEmpty())
        m_services.messages->showMessage(target == Target::Printer ? tr("Print") : tr("Copy"), failure);
}

QString OutputCommand::print()
{
    QString error;
    std::unique_ptr<PrinterDocument> printer = m_services.printers->openDefault(error);
    if (!printer)
        return error;
    printImageFitted(*printer, m_picture);
    error = printer->endDocument();
    return error.isEmpty() ? QString() : error + tr("\nNothing was printed.");
}

} // namespace kalvo
