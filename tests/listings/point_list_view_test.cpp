// The list view over millions of rows: it asks only for the rows it shows, and keys, clicks, selection and
// copying work the same at row ten and row a million.
#include "listings/list_windows.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

using namespace kalvo;

namespace {

// A million rows that count how often they are read.
class CountingModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return 1'000'000; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles, such as font or colour, are asked for during painting too; leaving them
        // uncounted keeps reads close to the number of rows shown.
        if (role != Qt::DisplayRole)
            return {};
        ++reads;
        return QStringLiteral("row %1").arg(index.row());
    }
    // Mutable because data() is const and still has to count.
    mutable int reads = 0;
};

} // namespace

class PointListViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PointListView> m_view;
    // Not owned here: the view is its parent and deletes it.
    CountingModel* m_model = nullptr;
    QStringList m_copied;
    QStringList m_told;

    // Keys go to the view itself, while mouse events of a scrolling view belong to its viewport,
    // as in click().
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(m_view.get(), static_cast<Qt::Key>(key), modifiers);
    }
    void click(int visibleRow, Qt::KeyboardModifiers modifiers = {})
    {
        // Aims at the middle of the row. visibleRow counts from the top of the viewport, so after
        // scrolling, 0 is the first row on screen and not row 0 of the model.
        const int y = visibleRow * m_view->rowHeight() + m_view->rowHeight() / 2;
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, QPoint(10, y));
    }
    QString selection() const
    {
        const auto rows = m_view->selectedRows();
        return QStringLiteral("%1..%2").arg(rows.first).arg(rows.last);
    }

private slots:
    // Qt Test calls this before each test function, so a test starts with a new view and no
    // selection. The test object itself is shared, which is why both lists are cleared.
    void init()
    {
        m_view = std::make_unique<PointListView>(nullptr);
        m_model = new CountingModel;
        m_model->setParent(m_view.get());
        m_view->setModel(m_model);
        // Copied text and messages go into lists, where the tests can read them without the
        // clipboard or a dialog.
        m_view->copyText = [this](const QString& text) { m_copied.append(text); };
        m_view->tell = [this](const QString& text) { m_told.append(text); };
        m_copied.clear();
        m_told.clear();
        m_view->resize(300, 200);
        m_view->show();
        // Nothing is painted, and so no row is read, until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    void readsOnlyTheRowsOnScreen()
    {
        m_view->repaint();
        // The two extra rows allow for ones cut off at the top and bottom. The limit of three
        // times this number leaves room for repeated painting: at 20 pixels a row it is 36 reads,
        // against a million rows.
        const int onScreen = 200 / m_view->rowHeight() + 2;
        QVERIFY2(m_model->reads > 0 && m_model->reads <= 3 * onScreen,
                 qPrintable(QString::number(m_model->reads)));
        // The scroll range covers every row, so the last one can be reached.
        const int visible = m_view->viewport()->height() / m_view->rowHeight();
        // The scroll bar counts in rows. With 10 rows visible its maximum is 999990, which shows
        // rows 999990 to 999999.
        QCOMPARE(m_view->verticalScrollBar()->maximum(), 1'000'000 - visible);
        // Starts the count again so that the jump to the end is judged by its own reads.
        m_model->reads = 0;
        key(Qt::Key_End);
        QCOMPARE(m_view->firstVisibleRow(), 1'000'000 - visible);
        m_view->repaint();
        QVERIFY(m_model->reads <= 3 * onScreen);
    }

    void keysAndClicksMoveAndExtendTheSelection()
    {
        QCOMPARE(selection(), QStringLiteral("0..-1")); // nothing selected yet
        click(2);
        QCOMPARE(selection(), QStringLiteral("2..2"));
        click(5, Qt::ShiftModifier);
        QCOMPARE(selection(), QStringLiteral("2..5"));
        key(Qt::Key_Down);
        // Without Shift the selection shrinks to one row, moved on from row 5, where the last
        // click was.
        QCOMPARE(selection(), QStringLiteral("6..6"));
        key(Qt::Key_Up, Qt::ShiftModifier);
        key(Qt::Key_Up, Qt::ShiftModifier);
        // Row 6 stays as the fixed end while the current row goes up to 4.
        QCOMPARE(selection(), QStringLiteral("4..6"));
        key(Qt::Key_PageDown);
        const int page = m_view->viewport()->height() / m_view->rowHeight();
        // The page is counted from the current row 4, not from row 6 at the other end of the
        // selection.
        QCOMPARE(selection(), QStringLiteral("%1..%1").arg(4 + page));
        key(Qt::Key_Home);
        key(Qt::Key_Up); // stays on the first row
        QCOMPARE(selection(), QStringLiteral("0..0"));
        key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(selection(), QStringLiteral("0..999999"));
        QCOMPARE(m_view->firstVisibleRow(), m_view->verticalScrollBar()->maximum());
        // Leaves one row selected, so the next check cannot pass on the selection made by Shift
        // and End.
        click(0);
        key(Qt::Key_A, Qt::ControlModifier); // every row
        QCOMPARE(selection(), QStringLiteral("0..999999"));
    }

    void ctrlCCopiesTheSelectedRowsAsText()
    {
        key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY(m_copied.isEmpty()); // nothing selected, nothing copied
        click(1);
        click(3, Qt::ShiftModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        // The last row ends with a line break as well.
        QCOMPARE(m_copied, QStringList{QStringLiteral("row 1\nrow 2\nrow 3\n")});
        QVERIFY(m_told.isEmpty());
    }

    void aSelectionTooLargeToCopyIsRefusedWithAReason()
    {
        // The limit is lowered so that three rows already exceed it.
        m_view->maxCopiedRows = 2;
        click(1);
        click(3, Qt::ShiftModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY(m_copied.isEmpty());
        // A refusal gives one message and copies nothing, not even the first two rows.
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told.first().startsWith(QStringLiteral("3 rows are selected; at most 2 can be copied")),
                 qPrintable(m_told.first()));
    }
};

int main(int argc, char** argv)
{
    // Widgets need the application object to exist first. It is declared before the test object,
    // so it is also destroyed after it.
    QApplication app(argc, argv);
    PointListViewTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "point_list_view_test.moc"
