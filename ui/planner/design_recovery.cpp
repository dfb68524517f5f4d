#include "ui/planner/design_recovery.h"

#include "plan/text_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace kalvo {
namespace {

const QString kPrefix = QStringLiteral("Kalvo_V1-planner-recovery");

// Whether the planner that wrote `copy` is gone: its lock is free, or it had none (an older copy).
bool abandoned(const QString& copy)
{
    const QString lock = copy + QStringLiteral(".lock");
    if (!QFileInfo::exists(lock))
        return true;
    QLockFile probe(lock);
    probe.setStaleLockTime(0); // a lock is stale only when its owner is gone
    if (!probe.tryLock(0))
        return false;
    probe.unlock(); // removes the stale lock file with it
    return true;
}

} // namespace

DesignRecovery::DesignRecovery(QString folder, PlatformServices services, std::function<bool()> dirty,
                               std::function<std::optional<plan::DesignDocument>()> current,
                               std::function<QString()> document, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_services(std::move(services)),
      m_dirty(std::move(dirty)), m_current(std::move(current)), m_document(std::move(document))
{
    if (m_folder.isEmpty())
        return;
    // One copy for each running planner: two never write over each other, and a running one's is never
    // taken for a crash.
    const QString name = QStringLiteral("%1-%2-%3.json")
                             .arg(kPrefix)
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch());
    m_path = QDir(m_folder).filePath(name);
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        m_lock.reset(); // the copy is kept all the same; it is only not told apart from a crash's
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
    std::string text = plan::writeRecoveryCopy({*design, QFile::encodeName(m_document()).toStdString()});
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

void DesignRecovery::forgetOffered()
{
    if (!m_offered.isEmpty())
        QFile::remove(m_offered);
    m_offered.clear();
}

std::optional<plan::RecoveryCopy> DesignRecovery::offer(QWidget*)
{
    if (m_folder.isEmpty())
        return std::nullopt;
    // A lock left by a planner that crashed before it kept any copy goes with it.
    for (const QFileInfo& lock :
         QDir(m_folder).entryInfoList({kPrefix + QStringLiteral("*.json.lock")}, QDir::Files))
        if (const QString copy = lock.absoluteFilePath().chopped(5); !QFileInfo::exists(copy))
            abandoned(copy);
    // The newest copy no running planner holds.
    QFileInfoList copies =
        QDir(m_folder).entryInfoList({kPrefix + QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [this](const QFileInfo& c) {
                                    return c.absoluteFilePath() == QFileInfo(m_path).absoluteFilePath() ||
                                           !abandoned(c.absoluteFilePath());
                                }),
                 copies.end());
    if (copies.isEmpty())
        return std::nullopt;
    const QString copy = copies.front().absoluteFilePath();
    const QString title = tr("Recover Unsaved Design");
    const auto text = plan::readTextFile(QFile::encodeName(copy).toStdString());
    const auto read =
        text ? plan::parseRecoveryCopy(*text)
             : tl::expected<plan::RecoveryCopy, plan::Refusal>(
                   tl::unexpect, plan::Refusal{plan::Refusal::Kind::Unreadable, -1, text.error().text()});
    if (!read) {
        const QString aside = copy + QStringLiteral(".unreadable-") +
                              m_services.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QFile::rename(copy, aside);
        m_services.messages->showMessage(
            title, tr("A copy of unsaved work was found but does not read; it was kept as %1.\n%2")
                       .arg(QDir::toNativeSeparators(aside), QString::fromStdString(read.error().text)));
        return std::nullopt;
    }
    const QString written = copies.front().lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString document = QFile::decodeName(read->document.c_str());
    const QString what =
        document.isEmpty() ? tr("a design not yet saved") : QDir::toNativeSeparators(document);
    const bool take = m_services.messages->askYesNo(
        title,
        tr("The planner did not close cleanly while %1 was edited. A copy of its unsaved design, written %2, "
           "was kept.\nRecover it?")
            .arg(what, written),
        true);
    if (!take) {
        QFile::remove(copy);
        return std::nullopt;
    }
    m_offered = copy;
    return *read;
}

} // namespace kalvo
