#include "listings/list_windows.h"

#include "listings/point_format.h"
#include "listings/twips.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>

namespace kalvo {

PointRowsModel::PointRowsModel(std::shared_ptr<const ResultSet> result, std::vector<std::int64_t> rows,
                               QObject* parent)
    : QAbstractListModel(parent), m_result(std::move(result)), m_rows(std::move(rows)),
      m_decimalSeparator(QLocale().decimalPoint().toStdString())
{
}

PointRowsModel::PointRowsModel(std::shared_ptr<const ResultSet> result, QObject* parent)
    : PointRowsModel(std::move(result), {}, parent)
{
    m_allRows = true;
}

int PointRowsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A list view counts rows in int; the engine's cap keeps a result well below that.
    return static_cast<int>(m_allRows ? m_result->pointCount() : static_cast<std::int64_t>(m_rows.size()));
}

QVariant PointRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::int64_t row = m_allRows ? index.row() : m_rows[static_cast<std::size_t>(index.row())];
    return QString::fromStdString(formatPointRow(*m_result, row, m_decimalSeparator));
}

ListWindow::ListWindow(Kind kind, std::shared_ptr<const ResultSet> result)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    const bool all = kind == Kind::AllSpurs;
    setObjectName(all ? QStringLiteral("view_all") : QStringLiteral("Form1"));
    setWindowTitle(all ? QStringLiteral("View All Spurs") : QStringLiteral("View SPS"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QRect frame = all ? twips(7155, 4695, 3585, 3705) : twips(7155, 750, 3630, 3075);
    setFixedSize(frame.size());
    setGeometry(frame); // the client area's place on the screen

    m_heading = new QLineEdit(QString::fromLatin1(kListHeading), this);
    m_heading->setObjectName(QStringLiteral("Text1"));
    m_heading->setFrame(false);
    m_heading->setGeometry(all ? twips(240, 240, 3135, 375) : twips(240, 120, 3135, 375));
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_heading->setPalette(headingPalette);

    m_list = new PointListView(this);
    m_list->setObjectName(all ? QStringLiteral("list1") : QStringLiteral("list_sps"));
    m_list->setGeometry(all ? twips(240, 600, 3135, 2790) : twips(240, 480, 3255, 2205));
    if (all)
        m_list->setModel(new PointRowsModel(std::move(result), m_list));
    else
        m_list->setModel(new PointRowsModel(result, result->singlePointRows(), m_list));

    // The heading must show whole in its field, and the rows in the same font below it.
    const QString heading = m_heading->text();
    QFont font = m_heading->font();
    const qreal rowRoom = m_list->width() - m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 6;
    auto fits = [&](const QFont& f) {
        const QFontMetricsF m(f);
        const qreal lastColumn = m.horizontalAdvance(heading.left(heading.indexOf(QStringLiteral("Nx"))));
        return m.horizontalAdvance(heading) <= m_heading->width() - 8 &&
               lastColumn + m.horizontalAdvance(QStringLiteral("-9.00")) <= rowRoom;
    };
    while (!fits(font) && font.pointSizeF() > 5)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    m_heading->setFont(font);
    m_heading->setCursorPosition(0);
    m_list->setFont(font);

    // Columns where the heading's words start, shifted by the list's own left edge.
    const QFontMetricsF metrics(font);
    const qreal shift = m_heading->x() - m_list->x();
    QList<qreal> stops;
    for (const QString& word : {QStringLiteral("Fif"), QStringLiteral("Mx"), QStringLiteral("Nx")})
        stops.append(metrics.horizontalAdvance(heading.left(heading.indexOf(word))) + shift);
    m_list->setTabStops(stops);
}

PointListView::PointListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void PointListView::setModel(QAbstractItemModel* model)
{
    m_model = model;
    m_current = -1;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateScrollRange(); });
    updateScrollRange();
}

int PointListView::rowHeight() const
{
    return fontMetrics().height() + 2;
}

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
    verticalScrollBar()->setRange(0, std::max(0, rows - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    viewport()->update();
}

void PointListView::setCurrentRow(int row)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows == 0)
        return;
    m_current = std::clamp(row, 0, rows - 1);
    if (m_current < firstVisibleRow())
        verticalScrollBar()->setValue(m_current);
    else if (m_current >= firstVisibleRow() + visibleRows())
        verticalScrollBar()->setValue(m_current - visibleRows() + 1);
    viewport()->update();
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
    const int height = rowHeight();
    const int first = firstVisibleRow();
    const int last = std::min(m_model->rowCount() - 1, first + visibleRows());
    for (int row = first; row <= last; ++row) {
        const QRectF line(0, (row - first) * height, viewport()->width(), height);
        const bool current = row == m_current;
        if (current)
            painter.fillRect(line, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(current ? QPalette::HighlightedText : QPalette::Text));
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
    setCurrentRow(firstVisibleRow() + static_cast<int>(event->position().y()) / rowHeight());
}

void PointListView::keyPressEvent(QKeyEvent* event)
{
    const int page = visibleRows();
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_Up:
        setCurrentRow(m_current - 1);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(m_current + page);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(m_current - page);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(m_model ? m_model->rowCount() - 1 : 0);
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
