// File > Save as its own command: the save dialog, the replace question, the heading with the date and
// time, and the write with a progress window that can cancel it.
#pragma once

#include "common/platform_services.h"
#include "engine/result_set.h"
#include "listings/save_dialog.h"

#include <QDateTime>
#include <QLocale>

#include <functional>

class QWidget;

namespace kalvo {

// Where the date and time of a saved file's heading come from; tests pin it.
using Clock = std::function<QDateTime()>;

// The locale's time format with seconds, for a saved file's heading: its long format without the zone.
QString timeFormatWithSeconds(const QLocale& locale);

struct SaveServices {
    SaveFileDialog* dialog = nullptr; // not owned
    MessageBoxes* messages = nullptr; // not owned
    Clock now;
    // A save that takes longer than this shows a progress window with Cancel.
    int progressAfterMs = 1000;
};

class SaveCommand {
public:
    // owner: the window the dialog, the questions and the progress window belong to.
    SaveCommand(QWidget* owner, SaveServices services);

    // Asks for a name and writes the result there; every failure is told, and nothing half-written stays.
    void run(const ResultSet& result);

private:
    QWidget* m_owner;
    SaveServices m_services;
};

} // namespace kalvo
