/*
 * Shows points of a finished result set as rows of text in a fixed-size window and lets the user
 * select and copy them. The model shares ownership of the result and formats a row only when the
 * view asks for it. A selection is just two row numbers, the anchor and the current row: keys and
 * mouse change them, painting and copying read them. The vertical scroll bar counts rows, not
 * pixels, so its range is worked out again when the model, the content width or the view's size
 * changes.
 */
#include "listings/list_windows.h"

#include "common/busy_cursor.h"
#include "common/twips.h"
#include "common/widget_style.h"
#include "engine/point_format.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace kalvo {
namespace {

constexpr qreal kMinimumListPoints = 8;

} // namespace

// The rows are point-table row numbers. An empty list here means a list without rows, not the
// whole table, because m_allRows stays false.
PointRowsModel::PointRowsModel(std::shared_ptr<const ResultSet> result, std::vector<std::int64_t> rows,
                               QObject* parent)
    : QAbstractListModel(parent), m_result(std::move(result)), m_rows(std::move(rows)),
      m_decimalSeparator(QLocale().decimalPoint().toStdString())
{
}

PointRowsModel::PointRowsModel(std::shared_ptr<const ResultSet> result, QObject* parent)
    : PointRowsModel(std::move(result), {}, parent)
{
    // Set in the body because a delegating constructor can take no other member initialisers.
    m_allRows = true;
}

int PointRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is one of the rows, and rows of a flat list have no children.
    if (parent.isValid())
        return 0;
    // A list view counts rows in int; the engine's cap keeps a result well below that.
    return static_cast<int>(m_allRows ? m_result->pointCount() : static_cast<std::int64_t>(m_rows.size()));
}

QVariant PointRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // With chosen rows {10, 25, 40}, view row 2 reads point-table row 40. With m_allRows the list
    // is empty and must not be indexed. The row is not range-checked, so callers stay below
    // rowCount().
    const std::int64_t row = m_allRows ? index.row() : m_rows[static_cast<std::size_t>(index.row())];
    return QString::fromStdString(formatPointRow(*m_result, row, m_decimalSeparator));
}

// CustomizeWindowHint switches off the default title bar buttons, so the hints after it leave a
// title and a close button but no minimise or maximise.
ListWindow::ListWindow(Kind kind, std::shared_ptr<const ResultSet> result)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    const bool all = kind == Kind::AllSpurs;
    setObjectName(all ? QStringLiteral("view_all") : QStringLiteral("Form1"));
    setWindowTitle(all ? QStringLiteral("View All Spurs") : QStringLiteral("View SPS"));
    // The window deletes itself when closed, so it must be created with new, and a plain pointer
    // to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    const QRect frame = all ? twips(7155, 4695, 3585, 3705) : twips(7155, 750, 3630, 3075);
    setFixedSize(frame.size());
    setGeometry(frame); // the client area's place on the screen

    m_heading = new QLineEdit(QString::fromLatin1(kListHeading), this);
    m_heading->setObjectName(QStringLiteral("Text1"));
    m_heading->setFrame(false);
    m_heading->setGeometry(all ? twips(240, 240, 3135, 375) : twips(240, 120, 3135, 375));
    setBackground(m_heading, palette().color(QPalette::Window), {QPalette::Base});

    m_list = new PointListView(this);
    m_list->setObjectName(all ? QStringLiteral("list1") : QStringLiteral("list_sps"));
    m_list->setAccessibleName(all ? tr("Every spur point") : tr("Single-point spurs"));
    m_list->setGeometry(all ? twips(240, 600, 3135, 2790) : twips(240, 480, 3255, 2205));
    // The result is copied into the model, not moved, because the column measuring below still
    // reads it. The list is the model's parent and frees it.
    if (all)
        m_list->setModel(new PointRowsModel(result, m_list));
    else
        m_list->setModel(new PointRowsModel(result, result->singlePointRows(), m_list));

    // The heading and the rows share one readable font; the columns start where the heading's words do,
    // and move right where the values are wider than their heading (7 or more integer digits).
    const QString heading = m_heading->text();
    QFont font = m_heading->font();
    // A font sized in pixels reports -1 points, so the minimum also gives such a font a usable
    // size.
    font.setPointSizeF(std::max(font.pointSizeF(), kMinimumListPoints));
    m_heading->setFont(font);
    m_heading->setCursorPosition(0);
    m_list->setFont(font);
    const QFontMetricsF metrics(font);
    // Heading words are measured from the heading's left edge and tab stops from the list's, so
    // this difference goes into each stop.
    const qreal shift = m_heading->x() - m_list->x();
    const std::string sep = QLocale().decimalPoint().toStdString();
    // Fout is linear in Fin along a line, so each column's extremes are at the ends of its lines: the
    // widest values are found without reading every point.
    const qreal narrowest = metrics.horizontalAdvance(QStringLiteral("-9.00"));
    // Three widths are enough, since each one only decides where the next column starts. The Mx
    // entry is never widened: harmonics end at 9.
    qreal columnWidths[] = {narrowest, narrowest, narrowest};
    auto widen = [&](qreal& width, double value) {
        std::string text;
        appendPointValue(text, value, sep);
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(text)));
    };
    for (const SpurLine& line : result->lines()) {
        // A line with firstRow 100 and 50 points is measured at rows 100 and 149; a line of one
        // point is measured twice at the same row.
        for (const std::int64_t row : {line.firstRow, line.firstRow + line.pointCount - 1}) {
            widen(columnWidths[0], result->fin()[static_cast<std::size_t>(row)]);
            widen(columnWidths[1], result->fout()[static_cast<std::size_t>(row)]);
        }
    }
    const qreal gap = metrics.horizontalAdvance(QStringLiteral("  "));
    QList<qreal> stops;
    qreal previous = 2;
    int column = 0;
    // Each stop is the larger of the heading word's position and the previous stop plus column
    // width plus gap. With the word at 100, previous 2 and gap 8, a width of 60 gives 100, but a
    // width of 120 gives 130 and can push the later columns too. The words must occur in
    // kListHeading in this order.
    for (const QString& word : {QStringLiteral("Fif"), QStringLiteral("Mx"), QStringLiteral("Nx")}) {
        const qreal fromHeading = metrics.horizontalAdvance(heading.left(heading.indexOf(word))) + shift;
        previous = std::max(fromHeading, previous + columnWidths[column++] + gap);
        stops.append(previous);
    }
    m_list->setTabStops(stops);
    // Leaves room for one Nx value after the last stop. The call also renews the scroll range,
    // which setModel computed before the font, and so the row height, was changed.
    m_list->setContentWidth(
        static_cast<int>(std::ceil(previous + metrics.horizontalAdvance(QStringLiteral("-9.00")) + 4)));
    // The list, not the heading, takes the keys when the window opens.
    setFocusProxy(m_list);
    m_list->setFocus();
}

PointListView::PointListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    tell = [this](const QString& text) { QMessageBox::information(this, tr("Copy"), text); };
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

// The view does not own the model, which must outlive its use here. The old selection is dropped
// because its row numbers belong to the previous model. A model that changes its rows has to
// signal a reset for the scroll range to follow.
void PointListView::setModel(QAbstractItemModel* model)
{
    m_model = model;
    m_current = -1;
    m_anchor = -1;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateScrollRange(); });
    updateScrollRange();
}

// Painting, hit testing and scrolling all use this height, so a click lands on the row drawn
// there.
int PointListView::rowHeight() const
{
    return fontMetrics().height() + 2;
}

// Counts whole rows: 205 pixels at 20 per row give 10. The minimum of 1 keeps paging working in a
// view lower than one row.
int PointListView::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int PointListView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

void PointListView::updateScrollRange()
{
    const int rows = m_model ? m_model->rowCount() : 0;
    // With 100 rows and 10 visible the range is 0 to 90, and at 90 the last row sits at the
    // bottom.
    verticalScrollBar()->setRange(0, std::max(0, rows - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    // Rows wider than the list scroll sideways instead of losing their last column.
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    viewport()->update();
}

void PointListView::setContentWidth(int pixels)
{
    m_contentWidth = pixels;
    updateScrollRange();
}

int PointListView::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

// Clamps the row, so callers may pass one beyond either end. Scrolling is the least that shows the
// row: with 10 visible from row 0, row 12 scrolls to 3 and becomes the bottom row.
void PointListView::setCurrentRow(int row, bool extend)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    m_current = std::clamp(row, 0, rows - 1);
    // Without extend the anchor follows, leaving one row selected; an anchor of -1 means there is
    // no earlier end to keep.
    if (!extend || m_anchor < 0)
        m_anchor = m_current;
    if (m_current < firstVisibleRow())
        verticalScrollBar()->setValue(m_current);
    else if (m_current >= firstVisibleRow() + visibleRows())
        verticalScrollBar()->setValue(m_current - visibleRows() + 1);
    viewport()->update();
}

PointListView::RowRange PointListView::selectedRows() const
{
    if (m_current < 0)
        return {};
    // The anchor may lie below or above the current row, so the two are put in order here.
    return {std::min(m_anchor, m_current), std::max(m_anchor, m_current)};
}

QString PointListView::selectedText() const
{
    const RowRange rows = selectedRows();
    if (rows.count() <= 0)
        return {};
    // Millions of rows take a moment to turn into text: the cursor says so.
    std::optional<BusyCursor> busy;
    if (rows.count() > 100'000)
        busy.emplace();
    QString text;
    for (int row = rows.first; row <= rows.last; ++row) {
        text += m_model->index(row, 0).data().toString();
        text += QLatin1Char('\n');
    }
    return text;
}

void PointListView::copySelection()
{
    const RowRange rows = selectedRows();
    if (rows.count() <= 0)
        return;
    const QLocale locale;
    if (rows.count() > maxCopiedRows) {
        tell(
            tr("%1 rows are selected; at most %2 can be copied at once.\nFile > Save writes the whole table.")
                .arg(locale.toString(rows.count()), locale.toString(maxCopiedRows)));
        return;
    }
    // The text is complete before copyText gets it, so running out of memory while building it
    // leaves the clipboard untouched. The partial text is freed before the message is shown.
    try {
        copyText(selectedText());
    } catch (const std::bad_alloc&) {
        tell(tr("There is not enough memory to copy %1 rows. Nothing was copied.")
                 .arg(locale.toString(rows.count())));
    }
}

void PointListView::paintEvent(QPaintEvent*)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    QList<QTextOption::Tab> tabs;
    for (qreal stop : m_stops)
        tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
    textOption.setTabs(tabs);
    textOption.setWrapMode(QTextOption::NoWrap);
    painter.translate(-horizontalScrollBar()->value(), 0);
    const int height = rowHeight();
    const int first = firstVisibleRow();
    // Takes one row more than fits whole, to fill a partly visible bottom row: 10 visible from row
    // 5 paints 5 to 15. An empty model gives -1 and paints nothing.
    const int last = std::min(m_model->rowCount() - 1, first + visibleRows());
    const RowRange selected = selectedRows();
    for (int row = first; row <= last; ++row) {
        // At least as wide as the view and the content, so the highlight still reaches the right
        // edge after scrolling sideways.
        const QRectF line(0, (row - first) * height, std::max(viewport()->width(), m_contentWidth), height);
        // Without a selection the range is 0 to -1, which no row satisfies.
        const bool highlighted = row >= selected.first && row <= selected.last;
        if (highlighted)
            painter.fillRect(line, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(line.adjusted(2, 0, 0, 0), m_model->index(row, 0).data().toString(), textOption);
    }
}

void PointListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void PointListView::mousePressEvent(QMouseEvent* event)
{
    // With row 30 on top and rows 20 pixels high, a click at y = 45 hits row 32. A click below the
    // last row leaves the selection alone.
    const int row = firstVisibleRow() + static_cast<int>(event->position().y()) / rowHeight();
    if (row < rowCount())
        setCurrentRow(row, event->modifiers() & Qt::ShiftModifier);
}

void PointListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        if (rowCount() > 0) {
            // The anchor must be set before the call, which keeps it because extend is true. The
            // view ends up scrolled to the last row.
            m_anchor = 0;
            setCurrentRow(rowCount() - 1, true);
        }
        return;
    }
    const int page = visibleRows();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // No case checks bounds, as setCurrentRow clamps. With nothing selected the current row is -1,
    // so Down and Up both select row 0.
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(m_current + 1, extend);
        break;
    case Qt::Key_Up:
        setCurrentRow(m_current - 1, extend);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(m_current + page, extend);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(m_current - page, extend);
        break;
    case Qt::Key_Home:
        setCurrentRow(0, extend);
        break;
    case Qt::Key_End:
        setCurrentRow(rowCount() - 1, extend);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

QAbstractItemModel* ListWindow::model() const
{
    return m_list->model();
}

} // namespace kalvo
