#include "ui/planner/design_recovery.h"

#include "plan/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace kalvo {

DesignRecovery::DesignRecovery(QString path, PlatformServices services, std::function<bool()> dirty,
                               std::function<std::optional<plan::DesignDocument>()> current, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_services(std::move(services)), m_dirty(std::move(dirty)),
      m_current(std::move(current))
{
    if (m_path.isEmpty())
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &DesignRecovery::keep);
    m_timer->start();
}

void DesignRecovery::keep()
{
    if (m_path.isEmpty() || !m_dirty())
        return;
    const std::optional<plan::DesignDocument> design = m_current();
    if (!design)
        return;
    std::string text = plan::writeDesign(*design);
    if (text == m_written)
        return;
    // Written as a file of our own: a link planted at its name is replaced, never followed.
    const auto written = plan::writeOwnFile(QFile::encodeName(m_path).toStdString(), text);
    if (written) {
        m_written = std::move(text);
        m_failureSaid = false;
        return;
    }
    // Said once, not at every try: the next try may succeed, and the work itself is untouched.
    if (!m_failureSaid) {
        m_failureSaid = true;
        m_services.messages->showMessage(
            tr("Recover Unsaved Design"),
            tr("No copy of the unsaved design can be kept for recovery after a crash:\n%1\n"
               "Your work is not affected; save it to keep it.")
                .arg(QString::fromStdString(written.error().text())));
    }
}

void DesignRecovery::discard()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    m_written.clear();
}

std::optional<plan::DesignDocument> DesignRecovery::offer(QWidget*)
{
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return std::nullopt;
    const QString title = tr("Recover Unsaved Design");
    const auto design = plan::readDesignFile(QFile::encodeName(m_path).toStdString());
    if (!design) {
        const QString aside = m_path + QStringLiteral(".unreadable-") +
                              m_services.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QFile::rename(m_path, aside);
        m_services.messages->showMessage(
            title, tr("A copy of unsaved work was found but does not read; it was kept as %1.\n%2")
                       .arg(QDir::toNativeSeparators(aside), QString::fromStdString(design.error().text)));
        return std::nullopt;
    }
    const QString written = QFileInfo(m_path).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const bool take = m_services.messages->askYesNo(
        title, tr("The planner did not close cleanly. A copy of its unsaved design, written %1, was kept.\n"
                  "Recover it?")
                   .arg(written));
    if (!take) {
        discard();
        return std::nullopt;
    }
    return *design;
}

} // namespace kalvo
