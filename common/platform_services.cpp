/*
 * Carries out message boxes, file dialogs and clipboard access with Qt's own widgets. Each dialog
 * runs modally inside the call, so the caller gets the finished answer, and a cancelled file or
 * size dialog comes back as an empty optional. A path to save also passes through the suffix
 * logic, which reads the same filter text the dialog was given. Nothing is remembered between
 * calls except the message boxes' owner.
 */
#include "common/platform_services.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>

namespace kalvo {
namespace {

QWidget* ownerOr(QWidget* owner)
{
    // Looked up at each call, so the box belongs to the window active at that moment. With no
    // active window this is null and the box has no parent.
    return owner ? owner : QApplication::activeWindow();
}

} // namespace

void QtMessageBoxes::showMessage(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, ownerOr(m_owner));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtMessageBoxes::askYesNo(const QString& title, const QString& text, bool yesByDefault)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, ownerOr(m_owner));
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

MessageBoxes::UnsavedChoice QtMessageBoxes::askUnsaved(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, ownerOr(m_owner));
    box.setDefaultButton(QMessageBox::Save);
    // Escape and closing the box both count as Cancel, and so does any unexpected result below:
    // work is dropped only on an explicit Discard.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChoice::Save;
    case QMessageBox::Discard:
        return UnsavedChoice::Discard;
    default:
        return UnsavedChoice::Cancel;
    }
}

std::optional<QString> QtFileDialogs::openFile(QWidget* owner, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(owner, title, QString(), filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

namespace {

// The suffixes a filter entry names: "PNG image (*.png *.PNG)" gives png; "(*)" gives none.
QStringList suffixesOf(const QString& entry)
{
    QStringList suffixes;
    // The last pair of brackets holds the patterns, so a description may have its own: "Picture
    // (colour) (*.png)" still gives png.
    const qsizetype open = entry.lastIndexOf(u'(');
    const qsizetype close = entry.lastIndexOf(u')');
    if (open < 0 || close < open)
        return suffixes;
    // Patterns with a second star, such as "*.*", name no definite suffix and are skipped. "*.png
    // *.PNG" gives png twice, which does no harm: the caller matches any entry or takes the first.
    for (const QString& pattern : entry.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts))
        if (pattern.startsWith(QStringLiteral("*.")) && pattern.size() > 2 && pattern.indexOf(u'*', 1) < 0)
            suffixes << pattern.mid(2).toLower();
    return suffixes;
}

} // namespace

QString withChosenSuffix(const QString& path, const QString& filters, const QString& chosen)
{
    // Lower case is for comparing only; the path returned keeps the user's spelling. The size test
    // below wants something before the dot, so ".png" alone does not count as having a suffix and
    // becomes ".png.png" when PNG is chosen.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1).toLower();
    for (const QString& entry : filters.split(QStringLiteral(";;")))
        for (const QString& suffix : suffixesOf(entry))
            if (name.endsWith(u'.' + suffix) && name.size() > suffix.size() + 1)
                return path;
    const QStringList own = suffixesOf(chosen);
    // Only suffixes on offer count: "plan.v2" saved as PNG becomes "plan.v2.png". The first suffix
    // of the chosen type is the one added.
    return own.isEmpty() || name.isEmpty() ? path : path + u'.' + own.front();
}

std::optional<QString> QtFileDialogs::saveFile(QWidget* owner, const QString& title, const QString& filter)
{
    QString chosen;
    const QString path = QFileDialog::getSaveFileName(owner, title, QString(), filter, &chosen);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(withChosenSuffix(path, filter, chosen));
}

std::optional<QSize> QtFileDialogs::exportSize(QWidget* owner, QSize suggested)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QObject::tr("Export Size"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    for (QSpinBox* box : {width, height}) {
        // Set before the values: a spin box starts with a maximum of 99 and would cut a larger
        // suggestion down. A suggestion outside the range is moved to its nearest end, so 50 opens
        // as 100.
        box->setRange(100, 10000);
        box->setSuffix(QObject::tr(" px"));
    }
    width->setValue(suggested.width());
    height->setValue(suggested.height());
    form->addRow(QObject::tr("&Width:"), width);
    form->addRow(QObject::tr("&Height:"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

void QtClipboard::setPicture(const Picture& picture)
{
    // Not deleted here: the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setImageData(picture.image());
    for (const char* format : {"png", "bmp"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.image().save(&buffer, format);
        data->setData(QStringLiteral("image/") + QLatin1String(format), bytes);
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtClipboard::pasteText() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace kalvo
