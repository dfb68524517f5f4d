// The platform services every window uses, behind small interfaces of ours: message boxes, file dialogs,
// the clipboard, printers, a group of the settings and the clock. The program hands every window the Qt
// forms the same way; tests hand in stand-ins.
#pragma once

#include "common/picture.h"

#include <QDateTime>
#include <QMap>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kalvo {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Application-modal, one OK button, no icon; returns when dismissed.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes. Enter answers No, or Yes where `yesByDefault`.
    virtual bool askYesNo(const QString& title, const QString& text, bool yesByDefault) = 0;
    bool askYesNo(const QString& title, const QString& text) { return askYesNo(title, text, false); }
    // Unsaved work is about to go: save it first, drop it, or keep everything as it is.
    enum class UnsavedChoice { Save, Discard, Cancel };
    virtual UnsavedChoice askUnsaved(const QString& title, const QString& text) = 0;
};

// Owned by `owner`; with none, by the window the user is working in.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner) : m_owner(owner) {}
    void showMessage(const QString& title, const QString& text) override;
    using MessageBoxes::askYesNo;
    bool askYesNo(const QString& title, const QString& text, bool yesByDefault) override;
    UnsavedChoice askUnsaved(const QString& title, const QString& text) override;

private:
    QWidget* m_owner;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A file to read or write, or nothing when the user cancels. filter as QFileDialog takes it.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    // The size of a picture to export, or nothing when the user cancels.
    virtual std::optional<QSize> exportSize(QWidget* owner, QSize suggested) = 0;
};

// The name typed in a save dialog, with the suffix of the file type chosen appended when the name ends
// in none of the types offered ("plan" as PNG is "plan.png"; "plan.svg" stays, a type chosen by name).
// `filters` and `chosen` as QFileDialog gives them; a type without a suffix of its own ("*") adds none.
QString withChosenSuffix(const QString& path, const QString& filters, const QString& chosen);

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QSize> exportSize(QWidget* owner, QSize suggested) override;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setPicture(const Picture& picture) = 0;
    virtual void setText(const QString& text) = 0;
    // The text it holds, for Paste; empty when it holds none.
    virtual QString pasteText() const = 0;
};

class QtClipboard : public Clipboard {
public:
    void clear() override;
    // The image itself, plus PNG and BMP bytes, so any program can paste it whatever the platform offers.
    void setPicture(const Picture& picture) override;
    void setText(const QString& text) override;
    QString pasteText() const override;
};

enum class PageOrientation { Portrait = 1, Landscape = 2 };

// One document on a printer, in its default unit, the twip, measured from the printable area's corner.
class PrinterDocument {
public:
    virtual ~PrinterDocument() = default;
    virtual void setOrientation(PageOrientation orientation) = 0;
    virtual QSizeF printableSize() const = 0;
    virtual void drawPicture(const Picture& picture, const QRectF& target) = 0;
    // Sends the page; an empty text on success, otherwise what went wrong.
    virtual QString endDocument() = 0;
};

class Printers {
public:
    virtual ~Printers() = default;
    // A document on the system's default printer, or null with the reason in error.
    virtual std::unique_ptr<PrinterDocument> openDefault(QString& error) = 0;
};

// A window's own group of the program's settings: text values by key.
class SettingsGroup {
public:
    using Values = QMap<QString, QString>;
    virtual ~SettingsGroup() = default;
    virtual Values load() = 0;
    virtual void save(const Values& values) = 0;
    // The folder the group's settings are kept in, where a window may keep files of its own (a recovery
    // copy of unsaved work); empty where there is none.
    virtual QString folder() const { return {}; }
};

using Clock = std::function<QDateTime()>;

// What a window is handed; none of it owned. A window uses what it needs of it.
struct PlatformServices {
    MessageBoxes* messages = nullptr;
    FileDialogs* files = nullptr;
    Clipboard* clipboard = nullptr;
    Printers* printers = nullptr;
    SettingsGroup* settings = nullptr;
    Clock now = [] { return QDateTime::currentDateTime(); };
};

} // namespace kalvo
