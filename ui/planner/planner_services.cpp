/*
 * Asks the user for file paths and an export size, and shows errors, in modal Qt dialogs. Each
 * call blocks until the dialog closes, and a cancelled question comes back as an empty optional.
 * The calls share no state.
 */
#include "ui/planner/planner_services.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

namespace kalvo {

std::optional<QString> QtPlannerDialogs::openFile(QWidget* owner, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(owner, title, QString(), filter);
    // Qt reports a cancel as an empty string, which becomes none here.
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtPlannerDialogs::saveFile(QWidget* owner, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getSaveFileName(owner, title, QString(), filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QSize> QtPlannerDialogs::exportSize(QWidget* owner, QSize suggested)
{
    // Lives on the stack and owns the widgets below, so they go with it on return.
    QDialog dialog(owner);
    dialog.setWindowTitle(QObject::tr("Export Size"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    for (QSpinBox* box : {width, height}) {
        // Must come before setValue, which clamps to the range: under the default 0 to 99, a width
        // of 1200 would end up as 100.
        box->setRange(100, 10000);
        box->setSuffix(QObject::tr(" px"));
    }
    width->setValue(suggested.width());
    height->setValue(suggested.height());
    form->addRow(QObject::tr("Width:"), width);
    form->addRow(QObject::tr("Height:"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Escape and closing the window also count as a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

void QtPlannerDialogs::showError(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox::warning(owner, title, text);
}

} // namespace kalvo
