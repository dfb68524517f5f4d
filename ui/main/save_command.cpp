#include "ui/main/save_command.h"

#include "listings/spur_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace kalvo {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("kalvo::SaveCommand", text);
}

} // namespace

QString timeFormatWithSeconds(const QLocale& locale)
{
    // The long format carries the seconds with the locale's own separators; only its time zone goes.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

SaveCommand::SaveCommand(QWidget* owner, SaveServices services)
    : m_owner(owner), m_services(std::move(services))
{
}

void SaveCommand::run(const ResultSet& result)
{
    const QString title = QStringLiteral("Save Spur File");
    const QString chosen = showSaveDialog(*m_services.dialog, m_owner, QStringLiteral("txt"), title,
                                          QStringLiteral("c:\\"), QStringLiteral(".txt"));
    if (chosen.isEmpty())
        return;
    const QString path = chosen + QStringLiteral(".txt");
    // The name is written into the file's first line: a line break in it would split the heading.
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        m_services.messages->showMessage(
            title, tr("The file name contains a line break or another control character, which cannot be "
                      "written into the file's heading.\nChoose another name. Nothing was saved."));
        return;
    }
    // The dialog confirmed the name without ".txt"; the file actually written needs its own question.
    if (QFileInfo::exists(path) &&
        !m_services.messages->askYesNo(
            title, tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path))))
        return;

    const QLocale locale;
    const QDateTime now = m_services.now();
    const SpurFileHeading heading{path, locale.toString(now.date(), QLocale::ShortFormat),
                                  locale.toString(now.time(), timeFormatWithSeconds(locale))};

    // Past a moment of writing, a progress window with Cancel; cancelling keeps any old file.
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progressDialog;
    auto progress = [&](std::int64_t done, std::int64_t total) {
        if (!progressDialog && clock.elapsed() >= m_services.progressAfterMs) {
            progressDialog = std::make_unique<QProgressDialog>(
                tr("Saving %1").arg(QDir::toNativeSeparators(path)), tr("Cancel"), 0, 1000, m_owner);
            progressDialog->setObjectName(QStringLiteral("saveProgress"));
            progressDialog->setWindowModality(Qt::WindowModal);
            progressDialog->setAutoReset(false);
            progressDialog->show();
        }
        if (progressDialog) {
            progressDialog->setValue(static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1)));
            // The window is modal to the owner: only the dialog itself takes input here.
            QCoreApplication::processEvents();
            return !progressDialog->wasCanceled();
        }
        return true;
    };
    const SpurFileOutcome outcome = writeSpurFile(path, heading, result, locale.decimalPoint(), progress);
    progressDialog.reset();
    if (outcome.status == SpurFileOutcome::Status::Failed)
        m_services.messages->showMessage(title,
                                         tr("The file %1 could not be written:\n%2\nNothing was saved.")
                                             .arg(QDir::toNativeSeparators(path), outcome.error));
}

} // namespace kalvo
