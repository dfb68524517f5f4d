#include "listings/list_windows.h"

#include "listings/point_format.h"
#include "listings/twips.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace kalvo {
namespace {

// Expands each TAB to the next column of the heading, so the values stand under "Fif", "Mx" and "Nx".
class TabColumnsDelegate : public QStyledItemDelegate {
public:
    TabColumnsDelegate(QList<qreal> stops, QObject* parent) : QStyledItemDelegate(parent), m_stops(std::move(stops)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        QList<QTextOption::Tab> tabs;
        for (qreal stop : m_stops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        textOption.setTabs(tabs);
        textOption.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        painter->drawText(QRectF(opt.rect).adjusted(2, 0, 0, 0), text, textOption);
        painter->restore();
    }

private:
    QList<qreal> m_stops;
};

} // namespace

PointRowsModel::PointRowsModel(std::shared_ptr<const ResultSet> result, std::vector<std::int64_t> rows,
                               QObject* parent)
    : QAbstractListModel(parent), m_result(std::move(result)), m_rows(std::move(rows)),
      m_decimalSeparator(QLocale().decimalPoint())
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
    return QString::fromStdString(formatPointRow(*m_result, row, m_decimalSeparator.toStdString()));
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

    m_list = new QListView(this);
    m_list->setObjectName(all ? QStringLiteral("list1") : QStringLiteral("list_sps"));
    m_list->setGeometry(all ? twips(240, 600, 3135, 2790) : twips(240, 480, 3255, 2205));
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (all)
        m_list->setModel(new PointRowsModel(std::move(result), m_list));
    else
        m_list->setModel(new PointRowsModel(result, result->singlePointRows(), m_list));

    // Columns where the heading's words start, shifted by the list's own left edge.
    const QFontMetricsF metrics(m_heading->font());
    const QString heading = m_heading->text();
    const qreal shift = m_heading->x() - m_list->x();
    QList<qreal> stops;
    for (const QString& word : {QStringLiteral("Fif"), QStringLiteral("Mx"), QStringLiteral("Nx")})
        stops.append(metrics.horizontalAdvance(heading.left(heading.indexOf(word))) + shift);
    m_list->setItemDelegate(new TabColumnsDelegate(stops, m_list));
}

QAbstractItemModel* ListWindow::model() const
{
    return m_list->model();
}

} // namespace kalvo
