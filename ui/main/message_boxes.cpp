#include "ui/main/message_boxes.h"

#include <QMessageBox>

namespace kalvo {

void QtMessageBoxes::showMessage(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace kalvo
