// A copy of unsaved work beside the settings, so that a crash loses a few seconds of it at most: written
// while the design has unsaved changes (every few seconds, only when it changed), removed on a clean close,
// and offered on the next start after a crash.
#pragma once

#include "common/platform_services.h"
#include "plan/design_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace kalvo {

class DesignRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 3000;

    // `path` empty: nothing is kept. `dirty` tells whether there are unsaved changes; `current` gives the
    // design to keep (none while it cannot be made).
    DesignRecovery(QString path, PlatformServices services, std::function<bool()> dirty,
                   std::function<std::optional<plan::DesignDocument>()> current, QObject* parent);

    // Writes the copy now if there is unsaved work and it changed since the last copy.
    void keep();
    // A clean close, or the work saved: the copy goes.
    void discard();
    // A copy left by a run that did not close cleanly: the user is asked (naming when it was written);
    // the design when they take it. One that does not read is put aside under another name and said, never
    // deleted.
    std::optional<plan::DesignDocument> offer(QWidget* owner);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    PlatformServices m_services;
    std::function<bool()> m_dirty;
    std::function<std::optional<plan::DesignDocument>()> m_current;
    QTimer* m_timer = nullptr;
    std::string m_written;      // what the copy holds
    bool m_failureSaid = false; // a copy that cannot be written is said once
};

} // namespace kalvo
