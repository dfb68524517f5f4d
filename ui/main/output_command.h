// File > Print and Edit > Copy as one command: the results screen dressed for output, shown for a moment,
// captured as a picture, and sent to the default printer or the clipboard.
#pragma once

#include "common/platform_services.h"
#include "ui/main/chart_view.h"
#include "ui/main/main_form.h"
#include "ui/main/output_devices.h"
#include "ui/main/window_capture.h"

class QWidget;

namespace kalvo {

struct OutputServices {
    Printers* printers = nullptr;     // not owned
    Clipboard* clipboard = nullptr;   // not owned
    MessageBoxes* messages = nullptr; // not owned
    // How long the dressed window stays up before it is captured.
    int waitMs = 3000;
};

class OutputCommand {
public:
    enum class Target { Printer, Clipboard };

    // window: whose client area is captured; controls: its form, dressed while the picture is taken.
    OutputCommand(QWidget* window, const MainControls& controls, ChartView& chart, OutputServices services);

    void run(Target target);
    // True from the dressing of the window until it is restored.
    bool running() const { return m_running; }
    const Picture& lastPicture() const { return m_picture; }

private:
    QString print();

    QWidget* m_window;
    const MainControls& m_controls;
    ChartView& m_chart;
    OutputServices m_services;
    Picture m_picture;
    bool m_running = false;
};

} // namespace kalvo
