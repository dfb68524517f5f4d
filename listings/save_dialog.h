// The save-file dialog: the platform dialog sits behind an interface so tests can answer it without
// blocking.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kalvo {

// One request to the platform's save dialog, after the filter list has been converted.
struct SaveDialogRequest {
    QWidget* owner = nullptr;
    QStringList fileTypes; // labels of the filter entries, in order
    QString title;
    QString initialFolder;
    int maxNameLength = 254;
    QString appendedSuffix; // what the caller adds to the chosen name before writing (".txt")
};

// Whether the dialog asks "Create the file?": only when neither the name nor the file actually written
// (the name plus the suffix) exists; an existing file gets the caller's replace question instead.
bool asksToCreate(const QString& chosen, const QString& appendedSuffix);

class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // The chosen name with its full path, or empty text when cancelled or failed.
    virtual QString run(const SaveDialogRequest& request) = 0;
};

// Modal, owned by its owner, asks before replacing an existing file and before creating a new one.
class QtSaveFileDialog : public SaveFileDialog {
public:
    QString run(const SaveDialogRequest& request) override;
};

// filterSpec lists label|pattern entries separated by '|'; "txt" is one entry labelled "txt" with no
// pattern. An initial folder that does not exist here (there is no drive C) falls back to the home folder.
QString showSaveDialog(SaveFileDialog& dialog, QWidget* owner, const QString& filterSpec,
                       const QString& title, const QString& initialFolder,
                       const QString& appendedSuffix = {});

} // namespace kalvo
