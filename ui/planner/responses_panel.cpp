/*
 * Ranks a plan's spurious responses worst first and shows them twice, as a sortable table and as a
 * painted map of interferer ranges. The panel's fields are read into settings for the planner
 * state, and a finished plan comes back through show(). That call sorts indices into the plan's
 * responses, and the table's rows and the map's bars both follow this one order. A selected table
 * row is traced back through the sorting proxy and the order to its response, which the map then
 * marks. Painting the map on screen also stores the geometry that its hover text is read from.
 */
#include "ui/planner/responses_panel.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_chart.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

// An unknown stays an empty cell, so it cannot be taken for a real 0.
QVariant optionalCell(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// A row's name on the map: "image (-1,1)".
QString rowLabel(const plan::Response& r)
{
    // The name is read up to its terminating zero, so responseNameText must give text that ends in
    // one.
    return QStringLiteral("%1 (%2,%3)")
        .arg(QString::fromUtf8(plan::responseNameText(r.name).data()))
        .arg(r.product.m)
        .arg(r.product.n);
}

// What the list ranks by: the margin where the sensitivity gives one, else the level.
std::optional<double> rank(const plan::Response& r)
{
    // Margin and suppression both get worse as they fall, so callers can sort either in ascending
    // order.
    if (r.margin)
        return r.margin;
    // Having no rank is itself a result: the list puts such a response after the ranked ones, and
    // the map paints it grey.
    if (r.level.kind == plan::LevelKind::Unknown)
        return std::nullopt;
    return r.level.suppression;
}

// In dB. The bars and the colour scale above them both use this limit, so they stay in agreement.
constexpr double kMarginTop = 80;

// The level scale of every chart, read without telling red from green: darkest where a response reaches
// the sensitivity, palest at 80 dB of margin or more; grey where nothing is known.
QColor marginColour(std::optional<double> margin)
{
    if (!margin)
        return QColor(140, 140, 140);
    // The margin is clamped, then stretched onto the level scale: 20 dB lands a quarter of the way
    // up, -5 dB is as dark as 0, and 95 dB as pale as 80.
    return levelColour(
        {plan::LevelKind::Known, std::clamp(*margin, 0.0, kMarginTop) / kMarginTop * kLevelScaleTop});
}

} // namespace

ResponseMapView::ResponseMapView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(280, 200);
    setAccessibleName(tr("Response map: the interferers of each response, coloured by margin"));
}

// The order holds indices into this plan's responses, top row first. render() uses them unchecked,
// so plan and order must be passed together.
void ResponseMapView::setResponses(std::shared_ptr<const plan::ResponsePlan> plan,
                                   std::vector<std::size_t> order, const QString& unit)
{
    m_plan = std::move(plan);
    m_order = std::move(order);
    m_unit = unit;
    // The mark is an index too: 7 is dropped when the new plan has only five responses.
    if (m_marked && (!m_plan || *m_marked >= m_plan->responses.size()))
        m_marked.reset();
    update();
}

void ResponseMapView::setMarked(std::optional<std::size_t> response)
{
    m_marked = response;
    update();
}

bool ResponseMapView::event(QEvent* event)
{
    // The read-out gets the event first; what it does not take goes on to the normal widget
    // handling.
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

// Works from the frame and rows of the last on-screen paint, and gives an empty text outside the
// plot.
QString ResponseMapView::readOut(QPointF pixel) const
{
    if (!m_plan || !m_frame.contains(pixel))
        return {};
    const double f = m_frame.x(pixel);
    // The frame's y counts rows, so 2.7 is row 2. The lower bound keeps a slightly negative value
    // from being cast to an unsigned number.
    const auto row = static_cast<std::size_t>(std::max(0.0, m_frame.y(pixel)));
    // The bottom edge reads as one row too many, and until the next paint the stored rows may
    // still hold indices from a longer, earlier plan. Both cases give the frequency alone.
    if (row >= m_rows.size() || m_rows[row] >= m_plan->responses.size())
        return tr("Interferer %1 %2").arg(readOutNumber(f), m_unit);
    const plan::Response& r = m_plan->responses[m_rows[row]];
    QString text = tr("%1: interferers %2 to %3 %4")
                       .arg(rowLabel(r), readOutNumber(r.finMin.value_or(0)),
                            readOutNumber(r.finMax.value_or(0)), m_unit);
    if (r.margin)
        text += tr(", margin %1 dB").arg(readOutNumber(*r.margin));
    else if (r.level.kind == plan::LevelKind::Known)
        text += tr(", %1 dB below the wanted").arg(readOutNumber(r.level.suppression));
    return text;
}

// Draws on whatever device the painter has. Only a paint on this widget itself updates the
// geometry used for hovering.
void ResponseMapView::render(QPainter& p, const QRect& picture) const
{
    const ChartFrame frame(p, picture);
    const QRect& area = frame.body();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    // Room on the left for the longest response's name.
    QStringList names;
    if (m_plan)
        for (const plan::Response& r : m_plan->responses)
            names << rowLabel(r);
    // At least 88 pixels; a widest name of 120 makes it 128.
    const double labels = std::max(88.0, widestText(p, names) + 8);
    // The space above holds the colour scale, and the space below holds the tick labels and the
    // axis title.
    const QRectF plot = QRectF(area).adjusted(labels + 2, 24, -12, -36);
    p.setPen(Qt::black);
    p.drawRect(plot);
    if (!m_plan) {
        p.drawText(plot, Qt::AlignCenter, tr("No responses planned yet."));
        p.restore();
        return;
    }
    // Across the interferers the list holds (the span where one was given).
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const plan::Response& r : m_plan->responses)
        if (r.finMin) {
            // A response with a lowest interferer must have a highest one as well, since finMax is
            // read here without a test.
            lo = std::min(lo, *r.finMin);
            hi = std::max(hi, *r.finMax);
        }
    // The request only tells whether a limit was given; the number comes from the plan. Each end
    // is replaced on its own.
    if (m_plan->request.spanMin)
        lo = m_plan->spanMin;
    if (m_plan->request.spanMax)
        hi = m_plan->spanMax;
    // With no range found, lo is still +infinity and hi -infinity. The negated test catches that,
    // and NaN too, and gives the axis a finite range.
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    // Adds 5% of the range at each side but never starts below zero: 100 to 300 asks for 90 to
    // 310.
    const AxisTicks x = niceAxis(std::max(0.0, lo - (hi - lo) * 0.05), hi + (hi - lo) * 0.05);
    auto px = [&](double f) { return plot.left() + (f - x.min) / (x.max - x.min) * plot.width(); };
    const QByteArray format = x.labelFormat().toLatin1();
    for (int k = 0; k < x.tickCount; ++k) {
        const double v = x.min + k * x.step;
        drawLabel(p, QRectF(area), QPointF(px(v), plot.bottom() + 2), Qt::AlignHCenter | Qt::AlignTop,
                  QString::asprintf(format.constData(), v));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 18, plot.width(), 16), Qt::AlignHCenter,
               tr("Interferer frequency (%1)").arg(m_unit));
    // The colour scale: its dark end is a response that reaches the sensitivity.
    const QRectF scale(plot.left(), area.top() + 6, std::min(160.0, plot.width() / 3), 10);
    // Strips are placed one pixel apart but are 1.5 wide, so antialiasing leaves no gaps. On a
    // scale 160 wide, strip 40 shows 20 dB.
    for (int k = 0; k < static_cast<int>(scale.width()); ++k)
        p.fillRect(QRectF(scale.left() + k, scale.top(), 1.5, scale.height()),
                   marginColour(kMarginTop * k / scale.width()));
    p.setPen(Qt::black);
    drawLabel(p, QRectF(area), QPointF(scale.left() - 4, scale.center().y()),
              Qt::AlignRight | Qt::AlignVCenter, tr("margin 0"));
    drawCaption(
        p, QRectF(QPointF(scale.right() + 4, scale.top() - 4), QPointF(area.right(), scale.bottom() + 4)),
        Qt::AlignLeft | Qt::AlignVCenter,
        tr("80+ dB   ringed: reaches the sensitivity   orange line: preselector"));
    // Responses without an interferer range get no bar, so the map can have fewer rows than the
    // table. The entries remain indices into the plan.
    std::vector<std::size_t> rows;
    for (std::size_t i : m_order)
        if (m_plan->responses[i].finMin)
            rows.push_back(i);
    const double rowHeight = rows.empty() ? plot.height() : plot.height() / static_cast<double>(rows.size());
    // A paint onto another device must not replace the frame, or the pointer would be read against
    // the wrong geometry.
    if (p.device() == this) {
        // Rows counted from the top: y reads as the row under the pointer.
        m_frame.set(plot, x.min, x.max, static_cast<double>(rows.size()), 0);
        m_rows = rows;
    }
    const QFontMetricsF metrics(p.font());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const plan::Response& r = m_plan->responses[rows[k]];
        const double y = plot.top() + rowHeight * static_cast<double>(k);
        const QRectF bar(QPointF(px(*r.finMin), y + rowHeight * 0.15),
                         QPointF(px(*r.finMax), y + rowHeight * 0.85));
        // A range narrower than two pixels gains one on each side, so a single frequency still
        // shows.
        const QRectF shown = bar.width() < 2 ? bar.adjusted(-1, 0, 1, 0) : bar;
        // Without a margin the level takes its place: 40 dB below the wanted gets the colour of a
        // 40 dB margin.
        p.fillRect(shown, marginColour(r.margin ? r.margin : rank(r)));
        // Told by shape as well as by colour.
        if (r.margin && *r.margin <= 0) {
            p.setPen(QPen(QColor(176, 0, 0), 2));
            p.drawRect(shown.adjusted(-1, -1, 1, 1));
        }
        // An empty mark equals no row. The label's background is filled before the name is drawn,
        // which would otherwise be covered.
        if (m_marked == rows[k]) {
            p.setPen(QPen(Qt::black, 2));
            p.drawRect(shown.adjusted(-2, -1, 2, 1));
            p.fillRect(QRectF(plot.left() - labels, y, labels - 2, rowHeight), QColor(255, 240, 160));
        }
        // Names are left out once rows get too low for them: a font 15 pixels high needs rows of
        // at least 12.
        if (rowHeight >= metrics.height() * 0.8) {
            p.setPen(Qt::black);
            p.drawText(QRectF(area.left() + 2, y, labels - 4, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                       rowLabel(r));
        }
    }
    // The preselector's attenuation over the interferers: 0 dB at the top, 80 dB at the bottom.
    if (const plan::Filter* pre = m_plan->request.preFilter.get()) {
        QPainterPath path;
        // About one step per pixel, and never fewer than two, so the division below is always
        // valid.
        const int steps = std::max(2, static_cast<int>(plot.width()));
        for (int k = 0; k <= steps; ++k) {
            const double f = x.min + (x.max - x.min) * k / steps;
            // Attenuation runs downwards: 20 dB is a quarter of the way down, and anything beyond
            // 80 stays on the bottom edge.
            const QPointF point(px(f), plot.top() + std::clamp(pre->at(f), 0.0, 80.0) / 80 * plot.height());
            k == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.setPen(QPen(QColor(200, 110, 0), 2));
        p.drawPath(path);
    }
    p.restore();
}

void ResponseMapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

ResponsesPanel::ResponsesPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    sensitivity = new NumberField("sensitivity", tr("Sensiti&vity (dBm):"), QString(), form, this);
    sensitivity->edit->setPlaceholderText(tr("none: levels only"));
    spanMin = new NumberField("spanMin", tr("Interferers fro&m:"), QString(), form, this);
    spanMin->declare(plan::FieldId::Span);
    spanMax = new NumberField("spanMax", tr("Interferers up t&o:"), QString(), form, this);
    spanMax->declare(plan::FieldId::Span);
    spanMin->edit->setPlaceholderText(tr("0"));
    spanMax->edit->setPlaceholderText(tr("as far as any response reaches"));
    m_mask = new QLineEdit(this);
    m_mask->setObjectName(QStringLiteral("responsesMask"));
    m_mask->setPlaceholderText(tr("none"));
    auto* maskCaption = new QLabel(tr("Limit mas&k file:"), this);
    maskCaption->setBuddy(m_mask);
    form->addRow(maskCaption, m_mask);
    layout->addLayout(form);
    for (NumberField* field : {sensitivity, spanMin, spanMax})
        connect(field, &NumberField::edited, this, &ResponsesPanel::changed);
    // This signal comes on Enter or loss of focus, so a half-typed path does not start a new plan.
    connect(m_mask, &QLineEdit::editingFinished, this, &ResponsesPanel::changed);
    auto* caption = new QLabel(tr("Spurious &responses, worst first (click a heading to sort):"), this);
    layout->addWidget(caption);
    // The headings must keep the same number and order as the cells that show() puts in each row.
    m_rows = new PlanRowsModel({tr("Response"), tr("M"), tr("N"), tr("Interferer from"), tr("Interferer to"),
                                tr("Output from"), tr("Output to"), tr("dB below"), tr("Worst at"),
                                tr("Input-referred (dBm)"), tr("Margin (dB)"), tr("Inverted")},
                               this);
    // Sorting happens only in the proxy. The source rows keep the order of m_order, which the
    // selection handler relies on.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_rows);
    m_sorted->setSortRole(kSortRole);
    m_note = new QLabel(this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setObjectName(QStringLiteral("responsesNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);
    m_view = new PlanTableView("responsesList", tr("Spurious responses"), this);
    m_view->setModel(m_sorted);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    // Comes after sorting is enabled, because enabling it sorts at once by the header's current
    // column.
    m_view->sortByColumn(-1, Qt::AscendingOrder); // the worst-first order the rows come in
    caption->setBuddy(m_view);
    layout->addWidget(m_view, 1);
    m_map = new ResponseMapView(this);
    m_map->setObjectName(QStringLiteral("responseMap"));
    layout->addWidget(m_map, 1);
    // Must follow setModel, which gives the view a new selection model.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_view->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            m_map->setMarked(std::nullopt);
            return;
        }
        // After a click on a heading, the view's first row may be source row 5; its response is
        // then m_order[5], not m_order[0].
        const int row = m_sorted->mapToSource(rows.front()).row();
        m_map->setMarked(m_order[static_cast<std::size_t>(row)]);
    });
}

// One field that cannot be read makes the whole value empty. All three are read before any is
// tested.
std::optional<ResponsesValue> ResponsesPanel::value()
{
    const auto s = sensitivity->read(true);
    const auto from = spanMin->read(true, 0);
    const auto to = spanMax->read(true, 0);
    if (!s || !from || !to)
        return std::nullopt;
    return ResponsesValue{*s, *from, *to, m_mask->text().trimmed()};
}

// The plan must not be null. The order is rebuilt before the rows change, so a selection handled
// meanwhile is looked up in the new order.
void ResponsesPanel::show(std::shared_ptr<const plan::ResponsePlan> plan, const QString& unit)
{
    m_plan = std::move(plan);
    m_order.clear();
    for (std::size_t i = 0; i < m_plan->responses.size(); ++i)
        m_order.push_back(i);
    // Worst first; a level nobody knows after the known ones, the wanted last.
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
        const plan::Response& ra = m_plan->responses[a];
        const plan::Response& rb = m_plan->responses[b];
        // The wanted response goes last whatever its level. Ranks of 12, none and 3 plus the
        // wanted come out as 3, 12, none, wanted.
        const bool wa = ra.name == plan::ResponseName::Wanted, wb = rb.name == plan::ResponseName::Wanted;
        if (wa != wb)
            return wb;
        const std::optional<double> ka = rank(ra), kb = rank(rb);
        if (ka.has_value() != kb.has_value())
            return ka.has_value();
        // Two responses without a rank compare as equal, and the stable sort leaves them in the
        // plan's order.
        return ka && *ka < *kb;
    });
    std::vector<QVariantList> rows;
    for (std::size_t i : m_order) {
        const plan::Response& r = m_plan->responses[i];
        rows.push_back({QString::fromUtf8(plan::responseNameText(r.name).data()), r.product.m, r.product.n,
                        optionalCell(r.finMin), optionalCell(r.finMax), r.foutMin, r.foutMax,
                        r.level.kind == plan::LevelKind::Unknown ? QVariant() : QVariant(r.level.suppression),
                        optionalCell(r.worstFin), optionalCell(r.inputReferred), optionalCell(r.margin),
                        r.inverted ? tr("yes") : QString()});
    }
    const bool outside = std::any_of(m_plan->responses.begin(), m_plan->responses.end(),
                                     [](const plan::Response& r) { return r.outsideFilterData; });
    m_note->setText(outside
                        ? tr("The preselector's data do not cover every interferer listed; its end values "
                             "are held there.")
                        : QString());
    m_note->setVisible(outside);
    // Taken before the rows are replaced, since a selection change during that would overwrite the
    // map's mark.
    const std::optional<std::size_t> marked = m_map->marked();
    // Drops any heading sort, so a new plan is listed worst first again.
    m_sorted->sort(-1);
    m_rows->setRows(std::move(rows));
    m_map->setResponses(m_plan, m_order, unit);
    m_map->setMarked(marked && *marked < m_plan->responses.size() ? marked : std::nullopt);
}

void ResponsesPanel::showProblem(const QString& problem)
{
    // An empty problem clears the message under the upper limit; with nothing shown there, the
    // call is skipped.
    if (!problem.isEmpty() || !spanMax->error->text().isEmpty())
        spanMax->showProblem(problem);
}

void ResponsesPanel::saveTo(PlannerSettings& s) const
{
    // The text is saved as typed rather than as a number, so an entry that cannot be read also
    // comes back.
    s.sensitivity = sensitivity->edit->text();
    s.spanMin = spanMin->edit->text();
    s.spanMax = spanMax->edit->text();
    s.responsesMask = m_mask->text().trimmed();
}

void ResponsesPanel::restoreFrom(const PlannerSettings& s)
{
    sensitivity->edit->setText(s.sensitivity);
    spanMin->edit->setText(s.spanMin);
    spanMax->edit->setText(s.spanMax);
    // setText does not emit editingFinished, so a changed mask is announced by hand. It comes
    // last, when listeners can read all the restored fields.
    if (m_mask->text() != s.responsesMask) {
        m_mask->setText(s.responsesMask);
        emit changed();
    }
}

void ResponsesPanel::attach(PlannerState& state)
{
    auto give = [this, &state] {
        const std::optional<ResponsesValue> v = value();
        // Unreadable fields are passed on as no settings, so the state does not go on with the
        // previous ones unawares.
        state.setResponseSettings(
            v ? std::optional<ResponseSettings>({v->sensitivity, v->spanMin, v->spanMax, v->mask})
              : std::nullopt);
    };
    // The state is the connection's context, so the handler and its reference to the state go when
    // the state is destroyed.
    connect(this, &ResponsesPanel::changed, &state, give);
    connect(&state, &PlannerState::responsesProblem, this, &ResponsesPanel::showProblem);
    // Hands over the values already in the fields, such as restored ones. The problem signal is
    // connected first, so a complaint about them is shown.
    give();
}

} // namespace kalvo
