/*
 * Holds the planner's tables: models for result rows, the level grid and the IF bands, the view
 * that shows and edits them, and a CSV writer. Each model gives a cell in two forms, a readable
 * one for display and, under kExportRole, one at full precision that copying and modelCsv use.
 * Typed, pasted and deleted cells alike go through the model's setData, which checks the text and
 * emits refused() when it cannot take it. paste relies on that: it fills the block with the
 * model's signals blocked, announces one change, then repeats the refused cells aloud.
 */
#include "ui/planner/plan_tables.h"

#include "common/widget_style.h"
#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/plan_text.h"
#include "ui/planner/plan_chart.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kalvo {
namespace {

// Doubles go out at full precision, where the display rounds them; anything else leaves as its
// plain text.
QString exportText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::fromStdString(plan::fullPrecision(v.toDouble()));
    return v.toString();
}

std::optional<double> readCell(const QString& text)
{
    return parseWholeNumber(text.trimmed().toStdString());
}

// Typed or pasted text goes through this before it is put into a message.
QString visible(const QString& text)
{
    return QString::fromStdString(quotedExcerpt(text.toStdString()));
}

} // namespace

QString shortNumber(double v)
{
    // Ten significant digits hide the last bits of the arithmetic: 0.30000000000000004 shows as
    // 0.3. For reading only; exports take exportText.
    return QString::number(v, 'g', 10);
}

PlanRowsModel::PlanRowsModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void PlanRowsModel::setRows(std::vector<QVariantList> rows)
{
    // A reset drops the views' selection and current cell, as rows before and after need not
    // match.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PlanRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell. A table has none, so the answer is 0; the
    // other models here do the same.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PlanRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant PlanRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariantList& row = m_rows[static_cast<std::size_t>(index.row())];
    // A row may be shorter than the headers; its missing cells are null and show as empty text.
    const QVariant v = index.column() < row.size() ? row[index.column()] : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return v.typeId() == QMetaType::Double ? shortNumber(v.toDouble()) : v.toString();
    case kExportRole:
        return exportText(v);
    case kSortRole:
        // An empty cell sorts as infinity, so it comes after the finite numbers in ascending
        // order. Other values go out as they are, so that numbers compare as numbers and not as
        // text.
        return v.isNull() ? QVariant(HUGE_VAL) : v;
    case Qt::TextAlignmentRole: {
        const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int;
        return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    default:
        return {};
    }
}

QVariant PlanRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < m_headers.size())
        return m_headers[section];
    return {};
}

LevelGridModel::LevelGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void LevelGridModel::setTable(const plan::LevelTable& table)
{
    beginResetModel();
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j) {
            // An unknown cell inside a row (a plan's null, a file's "?") is kept as such: NaN, shown "?".
            const bool inside = static_cast<std::size_t>(i) < table.rows.size() &&
                                static_cast<std::size_t>(j) < table.rows[static_cast<std::size_t>(i)].size();
            m_cells[i][j] =
                inside && std::isnan(table.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)])
                    ? std::optional(std::numeric_limits<double>::quiet_NaN())
                    : table.at(i, j);
        }
    endResetModel();
}

// Turns the fixed grid back into rows that end at their last filled cell. With only column 1
// filled, with -30, a row becomes two values: kNegligible, then -30.
plan::LevelTable LevelGridModel::table() const
{
    plan::LevelTable table;
    for (int i = 0; i < kSize; ++i) {
        // Stays -1 for a row with no filled cell, so the loop below adds nothing and the row is
        // empty. A NaN cell counts as filled.
        int last = -1;
        for (int j = 0; j < kSize; ++j)
            if (m_cells[i][j])
                last = j;
        std::vector<double> row;
        for (int j = 0; j <= last; ++j)
            // An empty cell inside a row is negligible; a "?" cell (NaN) stays unknown.
            row.push_back(m_cells[i][j].value_or(plan::kNegligible));
        table.rows.push_back(std::move(row));
    }
    // Trailing empty rows are no part of the table.
    while (!table.rows.empty() && table.rows.back().empty())
        table.rows.pop_back();
    return table;
}

int LevelGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSize;
}

int LevelGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSize;
}

QVariant LevelGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const std::optional<double>& cell = m_cells[index.row()][index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (cell && std::isnan(*cell))
            return QStringLiteral("?");
        // The shortest text that reads back as the same double, so opening and closing an editor
        // does not alter the value.
        return cell ? QString::number(*cell, 'g', QLocale::FloatingPointShortest) : QString();
    case kExportRole:
        if (cell && std::isnan(*cell))
            return QStringLiteral("?");
        return cell ? QString::fromStdString(plan::fullPrecision(*cell)) : QString();
    case Qt::BackgroundRole:
        // A heat map in the chart's colours.
        if (cell && *cell < plan::kNegligible)
            return levelColour({plan::LevelKind::Known, *cell}).lighter(175);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Empty text clears the cell, "?" or "-" makes it unknown, and anything else has to read as a
// number. Refused text leaves the cell as it was and returns false, which paste uses to collect
// such cells.
bool LevelGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString().trimmed();
    std::optional<double> cell;
    if (text == QStringLiteral("?") || text == QStringLiteral("-")) {
        cell = std::numeric_limits<double>::quiet_NaN(); // unknown, as a table file writes it
    } else if (!text.isEmpty()) {
        cell = readCell(text);
        if (!cell) {
            // The typed text and the kept value go in with one arg call, so a "%4" within the
            // typed text is not taken for a place to fill.
            emit refused(
                tr("|M| %1, |N| %2: %3 is not a number ('.' is the decimal point); the cell keeps %4")
                    .arg(index.row())
                    .arg(index.column())
                    .arg(visible(text), m_cells[index.row()][index.column()]
                                            ? data(index, Qt::DisplayRole).toString()
                                            : tr("no value")));
            return false;
        }
    }
    // An editor opened and left unchanged writes the same value back: nothing changes, nothing replans.
    std::optional<double>& held = m_cells[index.row()][index.column()];
    // NaN is unequal to itself, so two unknown cells need a test of their own or they would count
    // as a change.
    const bool bothUnknown = held && cell && std::isnan(*held) && std::isnan(*cell);
    if (held == cell || bothUnknown)
        return true;
    held = cell;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags LevelGridModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant LevelGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are |M| and columns |N|, the same order as in m_cells and in the refusal message.
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? tr("|N| %1").arg(section) : tr("|M| %1").arg(section);
    return {};
}

IfBandsModel::IfBandsModel(QObject* parent) : QAbstractTableModel(parent) {}

void IfBandsModel::setBands(std::vector<IfBandRow> bands)
{
    beginResetModel();
    m_bands = std::move(bands);
    endResetModel();
}

void IfBandsModel::addBand(const IfBandRow& band)
{
    const int row = rowCount();
    // The row number is worked out before the insertion, and the begin and end calls enclose the
    // change, so that views keep their selection and learn of the new row.
    beginInsertRows({}, row, row);
    m_bands.push_back(band);
    endInsertRows();
}

void IfBandsModel::removeBand(int row)
{
    // Also takes the -1 that an invalid index gives as its row, when no band is current.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_bands.erase(m_bands.begin() + row);
    endRemoveRows();
}

int IfBandsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_bands.size());
}

int IfBandsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant IfBandsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const IfBandRow& b = m_bands[static_cast<std::size_t>(index.row())];
    const bool exporting = role == kExportRole;
    // Display and edit share one text, so an editor opens with exactly what the cell shows; other
    // roles, such as colour, are left to the view.
    if (role != Qt::DisplayRole && role != Qt::EditRole && !exporting)
        return {};
    auto number = [&](double v) {
        // Both forms keep the value: the one shown is the shortest text that reads back as the
        // same double.
        return exporting ? QString::fromStdString(plan::fullPrecision(v))
                         : QString::number(v, 'g', QLocale::FloatingPointShortest);
    };
    switch (index.column()) {
    case From:
        return number(b.r0);
    case To:
        return number(b.r1);
    case Channel:
        return number(b.channel);
    case Side:
        return QLatin1String(plan::sideName(b.side));
    case TableFile:
        return b.tableFile;
    }
    return {};
}

// Each branch reads the text fully before it touches the band, so a refusal leaves the old value.
// An accepted value is announced even when it equals the old one.
bool IfBandsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    IfBandRow& b = m_bands[static_cast<std::size_t>(index.row())];
    const QString text = value.toString().trimmed();
    if (index.column() == Side) {
        const std::optional<plan::Side> side = plan::parseSide(text.toStdString());
        if (!side) {
            // The typed text is filled in last, so a "%" sign in it is not taken for a place to
            // fill.
            emit refused(
                tr("band %1: the side is low, high or sum, not %2").arg(index.row() + 1).arg(visible(text)));
            return false;
        }
        b.side = *side;
    } else if (index.column() == TableFile) {
        // Taken as typed apart from the spaces around it; empty text clears the name.
        b.tableFile = text;
    } else {
        const std::optional<double> v = readCell(text);
        if (!v) {
            emit refused(tr("band %1: %2 is not a number ('.' is the decimal point)")
                             .arg(index.row() + 1)
                             .arg(visible(text)));
            return false;
        }
        (index.column() == From ? b.r0 : index.column() == To ? b.r1 : b.channel) = *v;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags IfBandsModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant IfBandsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // The order has to follow the column enum, since the section number picks the name. The names
    // are only marked for translation here and translated at each call, as the array is built
    // once.
    static const char* const names[] = {QT_TR_NOOP("From"), QT_TR_NOOP("To"), QT_TR_NOOP("Channel"),
                                        QT_TR_NOOP("Side"), QT_TR_NOOP("Level table file")};
    return section < ColumnCount ? tr(names[section]) : QVariant();
}

QWidget* SideDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    // These words have to be ones plan::parseSide reads and plan::sideName gives, or an editor
    // would not find the band's present side and its choice would be refused.
    box->addItems({QStringLiteral("low"), QStringLiteral("high"), QStringLiteral("sum")});
    return box;
}

void SideDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Edit and display give the same word; one that is not in the list leaves the box at its first
    // entry.
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void SideDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Goes through setData, so a choice here is checked and announced as typed text is.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

// A new table is a list to read: whole rows are selected and nothing opens an editor. makeEditable
// changes those settings for a grid.
PlanTableView::PlanTableView(const char* objectName, const QString& accessibleName, QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QLatin1String(objectName));
    setAccessibleName(spokenName(accessibleName));
    setTabKeyNavigation(false); // Tab leaves the table, as it leaves every other control
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void PlanTableView::makeEditable()
{
    // Single cells can be selected, which also makes selectedText copy a block of columns instead
    // of whole rows.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // As in a spreadsheet: moving never opens an editor; typing, F2 or a double click does.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
}

// Gives a header line and one line per row, split by tabs as spreadsheets take them. A selection
// with gaps becomes its enclosing columns: cells (0,3) and (2,1) give rows 0 and 2, each with
// columns 1 to 3.
QString PlanTableView::selectedText() const
{
    if (!model() || !selectionModel())
        return {};
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    // A set puts the rows in table order, each once, whatever order the cells were selected in.
    std::set<int> rows;
    // Starting past either end lets the first selected cell set both bounds.
    int first = model()->columnCount();
    int last = -1;
    for (const QModelIndex& index : selected) {
        rows.insert(index.row());
        first = std::min(first, index.column());
        last = std::max(last, index.column());
    }
    // Whole rows in a list; the columns of the selected block in a grid.
    if (selectionBehavior() == QAbstractItemView::SelectRows) {
        first = 0;
        last = model()->columnCount() - 1;
    }
    QStringList header;
    for (int c = first; c <= last; ++c)
        header << model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QStringList lines{header.join(u'\t')};
    for (int row : rows) {
        QStringList cells;
        for (int c = first; c <= last; ++c)
            cells << model()->index(row, c).data(kExportRole).toString();
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

// Fills cells from the current one to the right and down. What reaches past the table's edge is
// left out; no rows or columns are added.
void PlanTableView::paste(const QString& text)
{
    const QModelIndex at = currentIndex();
    if (!model() || !at.isValid())
        return;
    // "\r\n" stands first in the pattern, so that a Windows line end does not count as two and put
    // an empty line between rows.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Copied text commonly ends with a line break, as selectedText's does; the empty line after it
    // would otherwise be pasted as a row.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    // A tab ends one cell, so "1\t\t3" is three cells with an empty one in the middle, while a run
    // of spaces is a single separator.
    static const QRegularExpression separators(QStringLiteral("\t|,|\\s+"));
    auto cellsOf = [](const QString& line) { return line.trimmed().split(separators); };
    auto isHeader = [&](const QString& line) {
        const QStringList cells = cellsOf(line);
        return std::any_of(cells.begin(), cells.end(), [](const QString& c) {
            bool number = false;
            c.toDouble(&number);
            return !c.isEmpty() && !number;
        });
    };
    // selectedText puts the headings first, so a block copied from a grid and pasted back loses
    // that line here: in "|N| 0" the part "|N|" is no number.
    if (!lines.isEmpty() && isHeader(lines.front()))
        lines.removeFirst();
    // The block goes in as one change, so what follows the table (a plan) is made once, not per cell.
    // A cell refused is given again afterwards, alone, so that its refusal is said.
    std::vector<std::pair<QModelIndex, QString>> refused;
    int lastRow = at.row(), lastColumn = at.column();
    {
        // Blocks the model's refused() as well as its dataChanged(), which is why setData's answer
        // is collected below. The inner scope ends the block before the one signal for the whole
        // rectangle is sent.
        const QSignalBlocker quiet(model());
        for (int r = 0; r < lines.size() && at.row() + r < model()->rowCount(); ++r) {
            const QStringList cells = cellsOf(lines[r]);
            for (int c = 0; c < cells.size() && at.column() + c < model()->columnCount(); ++c) {
                const QModelIndex index = model()->index(at.row() + r, at.column() + c);
                if (!(index.flags() & Qt::ItemIsEditable))
                    continue;
                if (!model()->setData(index, cells[c], Qt::EditRole))
                    refused.emplace_back(index, cells[c]);
                lastRow = std::max(lastRow, index.row());
                lastColumn = std::max(lastColumn, index.column());
            }
        }
    }
    emit model()->dataChanged(at, model()->index(lastRow, lastColumn));
    // The signals are live again, so the second refusal reaches whoever shows messages; the cell
    // keeps its value both times.
    for (const auto& [index, text] : refused)
        model()->setData(index, text, Qt::EditRole);
}

bool PlanTableView::focusNextPrevChild(bool next)
{
    // Tab walks the cells of an editable table and leaves it after the last (Shift+Tab: before the first).
    if (editable() && model() && state() != QAbstractItemView::EditingState) {
        const QModelIndex at = currentIndex();
        const int rows = model()->rowCount();
        const int columns = model()->columnCount();
        const bool atEnd = !at.isValid() || (next ? at.row() == rows - 1 && at.column() == columns - 1
                                                  : at.row() == 0 && at.column() == 0);
        // QWidget's version is called directly, as the item view's own would handle Tab as a move
        // between cells instead of leaving the table. An empty table has no valid current cell and
        // is left at once.
        if (atEnd)
            return QWidget::focusNextPrevChild(next);
        // Cells are numbered row by row: with 3 columns, Tab from (1,2) gives 6, which is (2,0),
        // and Shift+Tab from (1,0) gives 2, which is (0,2).
        const int flat = at.row() * columns + at.column() + (next ? 1 : -1);
        setCurrentIndex(model()->index(flat / columns, flat % columns));
        return true;
    }
    return QTableView::focusNextPrevChild(next);
}

void PlanTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in an editor commits it and moves on as Tab between cells does, without opening the next editor.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // Closed first, without a hint: the base class then opens no further editor, and the view
        // leaves its editing state, which focusNextPrevChild needs to walk the cells.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void PlanTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        // With nothing selected or no copy function set, the key goes on to the base class.
        if (!text.isEmpty() && m_copy) {
            m_copy(text);
            event->accept();
            return;
        }
    }
    // The text comes from the m_paste function. A table that is not editable leaves the key to the
    // base class.
    if (event->matches(QKeySequence::Paste) && editable() && m_paste) {
        paste(m_paste());
        event->accept();
        return;
    }
    // Taken before the base class sees the key, since AnyKeyPressed lets a key press open an
    // editor. While an editor is open the key is left alone.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        editTriggers() != QAbstractItemView::NoEditTriggers && state() != QAbstractItemView::EditingState) {
        // Each cell is given empty text through setData: a level becomes empty and a table file
        // name is cleared, while a band's number refuses it and stays.
        for (const QModelIndex& index : selectionModel()->selectedIndexes())
            if (index.flags() & Qt::ItemIsEditable)
                model()->setData(index, QString(), Qt::EditRole);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// One line of headings, then one per row, in UTF-8 and ending with a line break; a model without
// rows gives the headings alone. Values come under kExportRole, so the file holds more digits than
// a rounded display.
QByteArray modelCsv(const QAbstractItemModel& model)
{
    // Headings and cells alike pass through csvField, so that a comma inside a text, such as a
    // file name, does not split the field.
    auto field = [](const QString& text) {
        return QString::fromStdString(plan::csvField(text.toStdString()));
    };
    QStringList lines;
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c)
        header << field(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    lines << header.join(u',');
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << field(model.index(r, c).data(kExportRole).toString());
        lines << cells.join(u',');
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

} // namespace kalvo
