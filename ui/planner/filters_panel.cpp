/*
 * Turns the choices for two filters into description texts, hands them to the planner state and
 * draws the attenuation of the filters that come back. A FilterEditor composes its description
 * from its widgets and can fill them again from such a text; the panel holds one editor for each
 * side of the mixer and passes on their change signals as its own. After attach, a change sends
 * both descriptions to the state, whose signals bring problems back to the editors, and filters
 * and bands to the curve view. The curve view records its geometry while painting on screen and
 * reads hovers through that record.
 */
#include "ui/planner/filters_panel.h"

#include "common/frequency_unit.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"
#include "common/commit_watch.h"
#include "common/widget_style.h"
#include "plan/plan_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

// The combo entries as the filter descriptions word them.
const char* const kTypes[] = {"lowpass", "highpass", "bandpass", "bandstop"};
// An entry's position here is its combo index, used both to write and to read a description, so
// these lists and the addItems calls must keep the same order.
const char* const kResponses[] = {"butterworth", "chebyshev", "ideal"};
// The values are the rows of the kind combo, in the order they are added to it.
enum Kind { None, Analytic, File };

} // namespace

FilterEditor::FilterEditor(const QString& title, const QString& prefix, FileDialogs& files, QWidget* parent)
    : QGroupBox(title, parent), m_files(files)
{
    auto name = [&](const char* part) -> QString { return prefix + QLatin1String(part); };
    setObjectName(name("Group"));
    m_form = new QFormLayout(this);
    kind = new QComboBox(this);
    kind->setObjectName(name("Kind"));
    kind->addItems({tr("None"), tr("Analytic"), tr("Touchstone file")});
    m_form->addRow(tr("Filter:"), kind);
    type = new QComboBox(this);
    type->setObjectName(name("Type"));
    type->addItems({tr("Low-pass"), tr("High-pass"), tr("Band-pass"), tr("Band-stop")});
    // Band-pass is the starting choice. It is set before the combos are connected, so it does not
    // count as a change.
    type->setCurrentIndex(2);
    response = new QComboBox(this);
    response->setObjectName(name("Response"));
    response->addItems({tr("Butterworth"), tr("Chebyshev"), tr("Ideal")});
    m_form->addRow(tr("Type:"), type);
    m_form->addRow(tr("Response:"), response);
    auto field = [&](const char* part, const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name(part));
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(spokenName(title + QStringLiteral(" ") + label));
        m_form->addRow(label, edit);
        watchCommits(edit, [this] { emit changed(); });
        return edit;
    };
    order = field("Order", tr("Order:"), tr("1 to 50"));
    fc = field("Fc", tr("Edge:"), tr("frequency"));
    f1 = field("F1", tr("Lower edge:"), tr("frequency"));
    f2 = field("F2", tr("Upper edge:"), tr("frequency"));
    ripple = field("Ripple", tr("Ripple (dB):"), QString());
    floor = field("Floor", tr("Stopband floor (dB):"), tr("none"));
    auto* fileRow = new QHBoxLayout;
    file = new QLabel(tr("No file chosen."), this);
    file->setTextFormat(Qt::PlainText); // a file name is outside text, never markup
    file->setObjectName(name("File"));
    file->setWordWrap(true);
    auto* browse = new QPushButton(tr("Choose..."), this);
    browse->setObjectName(name("Browse"));
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);
    // This row and the error row after it must stay the last two of the form: showFields finds
    // this one by counting back from the end.
    m_form->addRow(tr("File:"), fileRow);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(name("Error"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_form->addRow(m_error);
    connect(browse, &QPushButton::clicked, this, [this] {
        // A cancelled dialog gives no path, and the editor then keeps its choice and sends
        // nothing.
        if (const auto path = m_files.openFile(this, tr("Choose a Filter"),
                                               tr("Touchstone two-ports (*.s2p *.S2P);;All files (*)"))) {
            m_path = *path;
            m_prefixed = true;
            file->setText(*path);
            {
                // Unblocked, a switch to the file kind would run the combo's own handler and emit
                // a second change. With it blocked, the rows have to be refreshed by hand below,
                // and one change is sent even when the kind was a file already.
                const QSignalBlocker quiet(kind);
                kind->setCurrentIndex(File);
            }
            showFields();
            emit changed();
        }
    });
    for (QComboBox* box : {kind, type, response})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            showFields();
            emit changed();
        });
    // No combo has signalled yet, so the rows are matched to the starting choice here.
    showFields();
}

// Shows just the rows that the three combos call for. An analytic Chebyshev band-pass, for
// example, shows order, both edges, ripple and floor, but not the single edge or the file. Hidden
// fields keep their text, so switching back finds it again; description therefore has to leave
// them out by the same conditions, and the two methods must change together.
void FilterEditor::showFields()
{
    const bool analytic = kind->currentIndex() == Analytic;
    // Entries 2 and 3 are band-pass and band-stop, which take two edges; the two before them take
    // one.
    const bool band = type->currentIndex() >= 2;
    const bool ideal = response->currentIndex() == 2;
    const bool chebyshev = response->currentIndex() == 1;
    auto show = [this](QWidget* w, bool visible) { m_form->setRowVisible(w, visible); };
    show(type, analytic);
    show(response, analytic);
    show(order, analytic && !ideal);
    show(fc, analytic && !band);
    show(f1, analytic && band);
    show(f2, analytic && band);
    show(ripple, analytic && chebyshev);
    show(floor, analytic);
    // The file row holds a layout, not a single widget, and is addressed by its index. Hidden rows
    // still count, so the second row from the end is the right one whatever is shown above.
    m_form->setRowVisible(m_form->rowCount() - 2, kind->currentIndex() == File);
}

// Writes the choice as the text the planner reads. A Chebyshev low-pass of order 5 with edge 100
// and ripple 0.5 becomes "lowpass:chebyshev:order=5:fc=100:ripple=0.5", and no filter becomes the
// empty text. Values are not checked here; a mistake comes back through showProblem.
QString FilterEditor::description() const
{
    switch (kind->currentIndex()) {
    case Analytic: {
        // The fields' text as typed: the filter's own reader words any mistake.
        QString s = QLatin1String(kTypes[type->currentIndex()]) + u':' +
                    QLatin1String(kResponses[response->currentIndex()]);
        // A blank field drops its key as well, so the reader sees a missing value and not an empty
        // one.
        auto add = [&](const char* key, const QLineEdit* edit) {
            if (!edit->text().trimmed().isEmpty())
                s += u':' + QLatin1String(key) + u'=' + edit->text().trimmed();
        };
        // Only the fields in use for this type and response are written, since the hidden ones may
        // still hold text from an earlier choice.
        const bool band = type->currentIndex() >= 2;
        const int r = response->currentIndex();
        if (r != 2)
            add("order", order);
        if (band) {
            add("f1", f1);
            add("f2", f2);
        } else {
            add("fc", fc);
        }
        if (r == 1)
            add("ripple", ripple);
        add("floor", floor);
        return s;
    }
    // Until a file is chosen the text is empty, the same as for no filter.
    case File:
        // Spelled as the design spelled it: "rf.s2p" and "file:rf.s2p" name the same file.
        return m_path.isEmpty() ? QString() : (m_prefixed ? QStringLiteral("file:") : QString()) + m_path;
    default:
        return {};
    }
}

// Fills the widgets from a description without emitting changed, so a caller that wants the new
// filter planned has to announce it, as FiltersPanel::restoreFrom does.
void FilterEditor::setDescription(const QString& text)
{
    // Silences the editor's own signal as well as the combos below. Otherwise each combo set on
    // the way would send out a half-filled description. The combos' handlers do not run either,
    // which is why showFields is called at the end.
    const QSignalBlocker quiet(this);
    const QSignalBlocker k(kind), t(type), r(response);
    if (plan::isAnalyticFilterText(text.toStdString())) {
        // Field by field as stored, so that a description still being typed comes back as it was left.
        const QStringList parts = text.split(u':');
        // The first part names the type, the second the response, and the rest are key=value pairs
        // in any order.
        kind->setCurrentIndex(Analytic);
        for (int i = 0; i < 4; ++i)
            if (parts[0].compare(QLatin1String(kTypes[i]), Qt::CaseInsensitive) == 0)
                type->setCurrentIndex(i);
        // The size is checked first because a description may stop after its type. Letter case
        // does not matter for either word.
        for (int i = 0; i < 3; ++i)
            if (parts.size() > 1 && parts[1].compare(QLatin1String(kResponses[i]), Qt::CaseInsensitive) == 0)
                response->setCurrentIndex(i);
        const std::pair<const char*, QLineEdit*> keys[] = {
            {"order", order}, {"fc", fc}, {"f1", f1}, {"f2", f2}, {"ripple", ripple}, {"floor", floor}};
        // Keys absent from the text must end up blank, not keep the values of the filter shown
        // before.
        for (const auto& [key, edit] : keys)
            edit->clear();
        for (int i = 2; i < parts.size(); ++i) {
            // The split is at the first equals sign: "f1=90" has it at 2, giving the key "f1" and
            // the value "90". A part without one, or with nothing before it, is passed over.
            const qsizetype eq = parts[i].indexOf(u'=');
            for (const auto& [key, edit] : keys)
                if (eq > 0 && parts[i].left(eq) == QLatin1String(key))
                    edit->setText(parts[i].mid(eq + 1));
        }
    } else if (!text.isEmpty() && text != QStringLiteral("file:")) {
        // Not a description: a Touchstone file's name, with the prefix or without it, as a design may hold.
        m_prefixed = text.startsWith(QStringLiteral("file:"));
        // Five characters are the length of "file:". "file:rf.s2p" and "rf.s2p" both leave the
        // path "rf.s2p", and m_prefixed remembers which spelling description has to give back.
        m_path = m_prefixed ? text.mid(5) : text;
        file->setText(m_path);
        kind->setCurrentIndex(File);
    } else {
        // An empty text, or the prefix with no name after it, means no filter.
        kind->setCurrentIndex(None);
    }
    showFields();
}

void FilterEditor::showProblem(const QString& problem)
{
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    // The style set on the group reaches all its line edits, so the whole editor turns pink and
    // not just the field at fault. An empty problem clears both the colour and the message.
    setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: #ffe0e0; }"));
}

FilterCurveView::FilterCurveView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(280, 180);
    setAccessibleName(tr("Filter responses: attenuation against frequency"));
}

// Either filter may be null, which leaves out its curve, its part of the read-out and its CSV
// values.
void FilterCurveView::setFilters(std::shared_ptr<const plan::Filter> pre,
                                 std::shared_ptr<const plan::Filter> post)
{
    m_pre = std::move(pre);
    m_post = std::move(post);
    update();
}

void FilterCurveView::setBands(double inMin, double inMax, double outMin, double outMax, const QString& unit)
{
    // The first pair is the input band, the second the output band; top and render rely on this
    // order.
    m_bands[0] = inMin;
    m_bands[1] = inMax;
    // The chart begins at zero, so an output band that reaches below it is cut off there.
    m_bands[2] = std::max(outMin, 0.0);
    m_bands[3] = outMax;
    m_unit = unit;
    update();
}

// A quarter more than the highest band edge, so that the slope beyond it can be seen: an edge at
// 1000 gives 1250. With no bands set it is 1, which keeps the frequency axis from having zero
// width.
double FilterCurveView::top() const
{
    const double top = *std::max_element(std::begin(m_bands), std::end(m_bands));
    return top > 0 ? top * 1.25 : 1;
}

QByteArray FilterCurveView::csv() const
{
    // The chart's frequencies, at full precision: what the curves are drawn from.
    QByteArray out = "frequency,preselector_db,if_filter_db\n";
    // A missing filter leaves its cell empty but keeps the comma, so the columns stay in place.
    auto cell = [](const std::shared_ptr<const plan::Filter>& f, double freq) {
        return f ? QByteArray::fromStdString(plan::fullPrecision(f->at(freq))) : QByteArray();
    };
    // 200 steps make 201 rows, both ends included. With the highest frequency at 1250 the rows are
    // 6.25 apart.
    constexpr int kPoints = 200;
    for (int k = 0; k <= kPoints; ++k) {
        const double freq = top() * k / kPoints;
        out += QByteArray::fromStdString(plan::fullPrecision(freq)) + ',' + cell(m_pre, freq) + ',' +
               cell(m_post, freq) + '\n';
    }
    return out;
}

bool FilterCurveView::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString FilterCurveView::readOut(QPointF pixel) const
{
    if (!m_frame.contains(pixel))
        return {};
    const double f = m_frame.x(pixel);
    QString text = tr("%1 %2").arg(readOutNumber(f), m_unit);
    if (m_pre)
        text += tr(": preselector %1 dB").arg(readOutNumber(m_pre->at(f)));
    // The colon goes before whichever filter comes first and a comma between the two, so the text
    // reads well with one filter or both.
    if (m_post)
        text += (m_pre ? tr(", ") : tr(": ")) + tr("IF filter %1 dB").arg(readOutNumber(m_post->at(f)));
    return text;
}

void FilterCurveView::render(QPainter& p, const QRect& picture) const
{
    const ChartFrame frame(p, picture);
    const QRect& area = frame.body();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    const QRectF plot = QRectF(area).adjusted(48, 24, -12, -36);
    // The axis may be rounded to its own ends, so everything below is placed by x.min and x.max
    // and not by top.
    const AxisTicks x = niceAxis(0, top());
    constexpr double kDepth = 80;
    auto px = [&](double f) { return plot.left() + (f - x.min) / (x.max - x.min) * plot.width(); };
    // Attenuation grows downwards: 0 dB is the top edge, 20 dB a quarter of the way down, and 80
    // dB or more runs along the bottom edge.
    auto py = [&](double db) { return plot.top() + std::clamp(db, 0.0, kDepth) / kDepth * plot.height(); };
    // Recorded only for the widget itself, since other devices have another size. The vertical
    // range is negated because attenuation runs down while the frame's values run up; readOut uses
    // the frequency alone.
    if (p.device() == this)
        m_frame.set(plot, x.min, x.max, -kDepth, 0);
    // The input band (where the preselector acts) and the output band (the IF filter's).
    p.fillRect(QRectF(QPointF(px(m_bands[0]), plot.top()), QPointF(px(m_bands[1]), plot.bottom())),
               QColor(250, 235, 215));
    p.fillRect(QRectF(QPointF(px(m_bands[2]), plot.top()), QPointF(px(m_bands[3]), plot.bottom())),
               QColor(225, 238, 250));
    p.setPen(Qt::black);
    p.drawRect(plot);
    const QByteArray format = x.labelFormat().toLatin1();
    for (int k = 0; k < x.tickCount; ++k) {
        const double v = x.min + k * x.step;
        drawLabel(p, QRectF(area), QPointF(px(v), plot.bottom() + 2), Qt::AlignHCenter | Qt::AlignTop,
                  QString::asprintf(format.constData(), v));
    }
    for (int db = 0; db <= kDepth; db += 20)
        p.drawText(QRectF(area.left(), py(db) - 8, 44, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db));
    drawCaption(p, QRectF(plot.left(), plot.bottom() + 18, plot.width(), 16), Qt::AlignHCenter,
                tr("Frequency (%1); attenuation in dB down").arg(m_unit));
    drawCaption(p, QRectF(plot.left(), area.top() + 4, plot.width(), 16), Qt::AlignRight,
                tr("orange: preselector over the input band   blue: IF filter over the output band"));
    // Set only now, because the labels and captions above lie outside the plot. The restore at the
    // end lifts it.
    p.setClipRect(plot);
    auto curve = [&](const plan::Filter& f, const QColor& colour) {
        QPainterPath path;
        // About one sample for each pixel of width. The minimum of 2 keeps the division by steps
        // valid in a plot with no width left.
        const int steps = std::max(2, static_cast<int>(plot.width()));
        for (int k = 0; k <= steps; ++k) {
            const double freq = x.min + (x.max - x.min) * k / steps;
            const QPointF point(px(freq), py(f.at(freq)));
            k == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.setPen(QPen(colour, 2));
        p.drawPath(path);
    };
    if (m_pre)
        curve(*m_pre, QColor(200, 110, 0));
    if (m_post)
        curve(*m_post, QColor(0, 90, 190));
    p.restore();
}

void FilterCurveView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

FiltersPanel::FiltersPanel(FileDialogs& files, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    pre = new FilterEditor(tr("P&reselector (before the mixer)"), QStringLiteral("pre"), files, this);
    post = new FilterEditor(tr("IF filter (&after the mixer)"), QStringLiteral("ifFilter"), files, this);
    auto* row = new QHBoxLayout;
    row->addWidget(pre);
    row->addWidget(post);
    layout->addLayout(row);
    m_curves = new FilterCurveView(this);
    m_curves->setObjectName(QStringLiteral("filterCurves"));
    layout->addWidget(m_curves, 1);
    // A change in either editor becomes the panel's one signal, and its receivers then read both
    // descriptions.
    for (FilterEditor* editor : {pre, post})
        connect(editor, &FilterEditor::changed, this, &FiltersPanel::changed);
}

void FiltersPanel::saveTo(PlannerSettings& s) const
{
    s.preFilter = pre->description();
    s.ifFilter = post->description();
}

// The editors stay silent while they are filled, so the state hears once, with both filters in
// place, and never plans the new preselector with the old IF filter.
void FiltersPanel::restoreFrom(const PlannerSettings& s)
{
    pre->setDescription(s.preFilter);
    post->setDescription(s.ifFilter);
    emit changed(); // a design opened plans with its own filters, not those shown before
}

// Ties the panel to the state in both directions. It is meant to be called once for a state, since
// a second call would add every connection again. The state is the context of the outgoing
// connection, so that one ends when the state is destroyed.
void FiltersPanel::attach(PlannerState& state)
{
    auto give = [this, &state] { state.setFilters({value().pre, value().post}); };
    connect(this, &FiltersPanel::changed, &state, give);
    // Both texts arrive together, and an empty one clears the message of an editor whose filter is
    // now read without trouble.
    connect(&state, &PlannerState::filterProblems, this,
            [this](const QString& preProblem, const QString& postProblem) {
                pre->showProblem(preProblem);
                post->showProblem(postProblem);
            });
    // The shaded bands come from the finished plan and not from the fields, so they move only once
    // a plan has been made.
    connect(&state, &PlannerState::planChanged, this,
            [this, &state](std::shared_ptr<const plan::FixedLoPlan> plan) {
                const SpurInputs& in = plan->request.inputs;
                m_curves->setBands(in.fsmin, in.fsmax, plan->segments.band.bandLow,
                                   plan->segments.band.bandHigh, unitText(state.unit()));
            });
    connect(&state, &PlannerState::filtersChanged, this,
            [this](std::shared_ptr<const plan::Filter> preFilter,
                   std::shared_ptr<const plan::Filter> postFilter) {
                m_curves->setFilters(std::move(preFilter), std::move(postFilter));
            });
    // Sent last, so that whatever the state signals in answer already finds the connections above.
    give();
}

} // namespace kalvo
