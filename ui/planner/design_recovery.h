// A copy of unsaved work beside the settings, so that a crash loses a few seconds of it at most: written
// while the design has unsaved changes (every few seconds, only when it changed), removed on a clean close,
// and offered on the next start after a crash. Each running planner keeps its own copy, held by a lock while
// it runs, and the copy names the document it belongs to.
#pragma once

#include "common/platform_services.h"
#include "plan/design_file.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kalvo {

class DesignRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 3000;

    // `folder` empty: nothing is kept. `dirty` tells whether there are unsaved changes; `current` gives the
    // design to keep (none while it cannot be made), `document` the file it is edited as (empty: none yet).
    DesignRecovery(QString folder, PlatformServices services, std::function<bool()> dirty,
                   std::function<std::optional<plan::DesignDocument>()> current,
                   std::function<QString()> document, QObject* parent);

    // Writes the copy now if there is unsaved work and it changed since the last copy.
    void keep();
    // A clean close, or the work saved: the copy goes.
    void discard();
    // The newest copy a planner left when it did not close cleanly (never one a running planner holds):
    // the user is asked, naming its document and when it was written, Yes (the default) recovering it.
    // One that does not read is put aside under another name and said, never deleted.
    std::optional<plan::RecoveryCopy> offer(QWidget* owner);
    // The copy offered and taken, once this planner's own copy holds the work: it goes.
    void forgetOffered();
    // This planner's own copy.
    const QString& path() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    PlatformServices m_services;
    std::function<bool()> m_dirty;
    std::function<std::optional<plan::DesignDocument>()> m_current;
    std::function<QString()> m_document;
    QTimer* m_timer = nullptr;
    std::string m_written;      // what the copy holds
    bool m_failureSaid = false; // a copy that cannot be written is said once
    QString m_offered;          // a crashed planner's copy, taken
};

} // namespace kalvo
