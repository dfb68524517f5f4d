// The planner's tables as models, and the one view they are shown in: numbers travel as numbers, the screen
// shows ten digits, files and the clipboard seventeen, and Ctrl+C copies the selected rows of any list.
#pragma once

#include "plan/if_search.h"
#include "plan/level_table.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kalvo {

// The full-precision text of a cell, for files and the clipboard.
inline constexpr int kExportRole = Qt::UserRole + 1;
// What a sorted list orders by: numbers as numbers, an empty cell after every number.
inline constexpr int kSortRole = Qt::UserRole + 2;

// A read-only list: each cell a number (double) or a text.
class PlanRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PlanRowsModel(QStringList headers, QObject* parent);
    void setRows(std::vector<QVariantList> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    std::vector<QVariantList> m_rows;
};

// The level table as a 10 x 10 grid of dB values. A text that is not a number is refused (setData fails and
// `refused` tells why), so the grid never holds anything a table file could not.
class LevelGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSize = plan::kHighestUsedHarmonic + 1;
    explicit LevelGridModel(QObject* parent);
    void setTable(const plan::LevelTable& table);
    // The grid as a table: a row ends at its last filled cell; an empty cell before it is negligible.
    plan::LevelTable table() const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void refused(const QString& problem);

private:
    std::array<std::array<std::optional<double>, kSize>, kSize> m_cells{};
};

// The bands of an IF search: edges, channel, side and an optional table file, each checked as it is typed.
struct IfBandRow {
    double r0 = 88;
    double r1 = 108;
    double channel = 0.2;
    plan::Side side = plan::Side::High;
    QString tableFile;
};

class IfBandsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { From, To, Channel, Side, TableFile, ColumnCount };
    explicit IfBandsModel(QObject* parent);
    const std::vector<IfBandRow>& bands() const { return m_bands; }
    void setBands(std::vector<IfBandRow> bands);
    void addBand(const IfBandRow& band);
    void removeBand(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void refused(const QString& problem);

private:
    std::vector<IfBandRow> m_bands;
};

// "low" or "high" from a list rather than typed.
class SideDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// Every list and grid of the planner: rows selected whole (grids by cell), Tab moves on to the next
// control, Ctrl+C copies the selection as tab-separated lines at full precision under a header row, Delete
// clears editable cells.
class PlanTableView : public QTableView {
    Q_OBJECT
public:
    PlanTableView(const char* objectName, const QString& accessibleName, QWidget* parent);
    // The selected rows (a grid: the block of selected cells) under their columns' header, as tab-separated
    // lines; nothing with nothing selected.
    QString selectedText() const;
    // Cells selected one by one and used as a spreadsheet's (the level grid, the IF bands, the chain's
    // stages): arrows move between cells, typing or F2 opens the editor, Tab moves to the next cell and
    // leaves the table after the last, Paste fills a block from the current cell.
    void makeEditable();
    // Where Ctrl+C puts them: the window's clipboard service.
    void setCopyTarget(std::function<void(const QString&)> target) { m_copy = std::move(target); }
    // Where Ctrl+V takes text from.
    void setPasteSource(std::function<QString()> source) { m_paste = std::move(source); }
    // Lines of cells separated by tabs, commas or spaces, written from the current cell on; a first line
    // with a cell that is not a number (a copied header) is skipped, and what falls outside the table is
    // left out.
    void paste(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool editable() const { return editTriggers() != QAbstractItemView::NoEditTriggers; }

    std::function<void(const QString&)> m_copy;
    std::function<QString()> m_paste;
};

// Every row of a model as CSV lines, header first, at full precision.
QByteArray modelCsv(const QAbstractItemModel& model);

// What the screen shows of a number: ten significant digits.
QString shortNumber(double v);

} // namespace kalvo
