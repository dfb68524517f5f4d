/*
 * Shows blocking Qt message boxes over the owner window; each call builds its box on the stack and
 * returns once the user has answered.
 */
#include "ui/main/message_boxes.h"

#include <QMessageBox>

namespace kalvo {

void QtMessageBoxes::showMessage(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtMessageBoxes::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_owner);
    // Enter answers No, so agreeing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace kalvo
