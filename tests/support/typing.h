// What a user does with the keyboard, for the window tests and benchmarks: typing into a field (and
// pressing Return), typing into a table cell, writing a small file into a test's own folder.
#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

namespace kalvo::test {

// Replaces the field's text key by key.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Replaces the field's text and presses Return, as the main window's fields are used.
inline void enterInto(QLineEdit* field, const QString& text)
{
    typeInto(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Types into a table cell as a user does: its panel brought to the front, F2 on the cell, the text,
// Return. A cell that refuses the text keeps its value.
inline void typeIntoCell(QTableView* view, int row, int column, const QString& text)
{
    for (QWidget* w = view; w && w->parentWidget(); w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            stack->setCurrentWidget(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last cell's editor
    auto shownEditor = [view]() -> QLineEdit* {
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, column));
    if (!shownEditor())
        QTest::keyClick(view, Qt::Key_F2);
    QLineEdit* editor = shownEditor();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(); // the delegate commits on Return through a queued call
}

// A cell's text as the table shows it, and a list's row count.
inline QString cellText(const QAbstractItemView* list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}
inline int rowCount(const QAbstractItemView* list)
{
    return list->model()->rowCount();
}

// Writes `text` to `name` in `dir` and gives its path.
inline QString writeFile(const QDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

} // namespace kalvo::test
