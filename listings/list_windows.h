// The two list windows: "View All Spurs" (every point) and "View SPS" (the single-point spurs). Rows are
// rendered when the view asks for them, so twelve million points open as fast as ten.
#pragma once

#include "engine/result_set.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace kalvo {

// Rows of the point table as TAB-joined text; either every row or a chosen list of rows.
class PointRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    PointRowsModel(std::shared_ptr<const ResultSet> result, std::vector<std::int64_t> rows, QObject* parent);
    // Every row of the point table.
    PointRowsModel(std::shared_ptr<const ResultSet> result, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const ResultSet> m_result;
    std::vector<std::int64_t> m_rows; // empty with m_allRows: row i is point-table row i
    bool m_allRows = false;
    std::string m_decimalSeparator; // converted once, not for every row painted
};

// A list of uniform rows that asks its model only for the rows on screen: opening it costs the same for
// ten rows as for twelve million (a QListView lays out every row first). One contiguous run of rows is
// selected (click, Shift with a click or the keys, Ctrl+A); Ctrl+C copies it as text.
class PointListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct RowRange {
        int first = 0;
        int last = -1; // first > last: nothing selected
        int count() const { return last - first + 1; }
    };

    explicit PointListView(QWidget* parent);
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }
    void setTabStops(QList<qreal> stops) { m_stops = std::move(stops); }
    // The width of the widest row; wider than the view, it scrolls sideways.
    void setContentWidth(int pixels);
    // Makes the row current and scrolls to it; extend keeps the selection's other end where it was.
    void setCurrentRow(int row, bool extend = false);
    RowRange selectedRows() const;
    // The selected rows' texts, one line each.
    QString selectedText() const;
    int rowHeight() const;
    int firstVisibleRow() const;
    // Ctrl+C: copies the selection through copyText, or says through tell why it cannot.
    void copySelection();
    // Where the copied text goes (the system clipboard) and where a refusal is told (a message box);
    // tests hand in their own.
    std::function<void(const QString&)> copyText;
    std::function<void(const QString&)> tell;
    // Past this many rows the text would take hundreds of megabytes: the saved file is the way to take
    // the whole table.
    int maxCopiedRows = 1'000'000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateScrollRange();
    int visibleRows() const;
    int rowCount() const;

    QAbstractItemModel* m_model = nullptr;
    QList<qreal> m_stops;
    int m_current = -1;
    int m_anchor = -1; // the selection's fixed end
    int m_contentWidth = 0;
};

// The heading over the four columns, the same in both windows.
inline constexpr char kListHeading[] = "Fx              Fif              Mx            Nx";

class ListWindow : public QWidget {
    Q_OBJECT
public:
    // Which list: every point ("View All Spurs", view_all) or the single-point spurs ("View SPS", Form1).
    enum class Kind { AllSpurs, SinglePointSpurs };
    ListWindow(Kind kind, std::shared_ptr<const ResultSet> result);

    PointListView* list() const { return m_list; }
    QAbstractItemModel* model() const;

private:
    QLineEdit* m_heading;
    PointListView* m_list;
};

} // namespace kalvo
