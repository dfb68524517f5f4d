/*
 * Turns a save request into a file name: the filter text becomes labels, a usable start folder is
 * picked, the dialog runs and its answer is trimmed and checked for length. Nothing is written
 * here, and an empty name stands for every way of not getting one, so callers cannot tell a cancel
 * from a name that is too long.
 */
#include "listings/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kalvo {

bool asksToCreate(const QString& chosen, const QString& appendedSuffix)
{
    // With an empty suffix both tests look at the same file.
    return !QFileInfo::exists(chosen) && !QFileInfo::exists(chosen + appendedSuffix);
}

QString showSaveDialog(SaveFileDialog& dialog, QWidget* owner, const QString& filterSpec,
                       const QString& title, const QString& initialFolder, const QString& appendedSuffix)
{
    QString filters = filterSpec;
    // The closing bar gives the last entry a pattern part, even an empty one: "txt" becomes "txt|"
    // and splits into "txt" and "". Without it the loop below would find no pair and drop the
    // label.
    if (!filters.endsWith(QLatin1Char('|')))
        filters += QLatin1Char('|');
    const QStringList parts = filters.split(QLatin1Char('|'));
    // Entries are label, pattern pairs; a trailing label has no pattern.
    QStringList labels;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        labels.append(parts[i]);

    SaveDialogRequest request;
    request.owner = owner;
    request.fileTypes = labels;
    request.title = title;
    request.appendedSuffix = appendedSuffix;
    request.initialFolder = QFileInfo(initialFolder).isDir() ? initialFolder : QDir::homePath();
    const QString chosen = dialog.run(request).trimmed();
    // Measured after trimming; exactly 254 characters still pass.
    if (chosen.size() > request.maxNameLength)
        return {}; // the platform's name buffer holds 254 characters; longer names fail the dialog
    return chosen;
}

QString QtSaveFileDialog::run(const SaveDialogRequest& request)
{
    QFileDialog dialog(request.owner, request.title, request.initialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::WindowModal);
    QStringList filters;
    // Each label gets the pattern *, so choosing a file type hides no files.
    for (const QString& label : request.fileTypes)
        filters.append(label + QStringLiteral(" (*)"));
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString name = dialog.selectedFiles().constFirst();
    // The dialog's own replace question covers the name as chosen, without the suffix.
    if (asksToCreate(name, request.appendedSuffix)) {
        const auto answer =
            QMessageBox::question(request.owner, request.title,
                                  QObject::tr("%1\nThis file does not exist.\nCreate the file?")
                                      .arg(QDir::toNativeSeparators(name)));
        if (answer != QMessageBox::Yes)
            return {};
    }
    return name;
}

} // namespace kalvo
