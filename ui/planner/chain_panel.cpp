/*
 * Edits a chain as a form with a stage table, turns it into a plan document and back, and lists
 * the paths of a finished plan. The free functions translate between cell text and plan values;
 * the stage model uses them to show and to accept cells, and a refused edit leaves its stage as it
 * was and puts a message in the panel's problem label. Reading the form gives a document or
 * nothing, while filling it is silent to listeners. Showing a plan replaces the path rows, and
 * selecting a row sends on that path's index. The clocks and the path limit have no fields and are
 * carried along beside the form.
 */
#include "ui/planner/chain_panel.h"
#include "ui/planner/chart_frame.h"

#include "plan/fields.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"
#include "common/commit_watch.h"
#include "engine/input_parse.h"
#include "plan/plan_text.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_chart.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

QString productText(const plan::Product& p)
{
    return QStringLiteral("(%1,%2)").arg(p.m).arg(p.n);
}

// Spaces and brackets do not count, so "(1, -1)" and "1,-1" are the same product. Past that the
// text must equal one of the four sign pairs; "2,1" gives nothing, and setData refuses the edit.
std::optional<plan::Product> wantedOf(QString text)
{
    text.remove(u' ').remove(u'(').remove(u')');
    for (const plan::Product p :
         {plan::Product{1, -1}, plan::Product{-1, 1}, plan::Product{1, 1}, plan::Product{-1, -1}})
        if (text == QStringLiteral("%1,%2").arg(p.m).arg(p.n))
            return p;
    return std::nullopt;
}

// One text for each form the levels can take: a file's name, a table held in the plan, told by its
// row count, or nothing. setData compares typed text with this one to recognise a cell left as it
// was, so both have to use the same wording.
QString levelsText(const plan::PlanLevels& levels)
{
    if (const auto* path = std::get_if<std::string>(&levels))
        return QString::fromStdString(*path);
    if (const auto* table = std::get_if<plan::LevelTable>(&levels))
        return ChainStagesModel::tr("table in the plan (%n rows)", nullptr,
                                    static_cast<int>(table->rows.size()));
    return {};
}

// Empty when the trimmed text does not read as a number. Ranges are left to the callers, since
// they differ from column to column.
std::optional<double> number(const QVariant& value)
{
    return parseWholeNumber(value.toString().trimmed().toStdString());
}

QString kindText(plan::StageKind kind)
{
    return kind == plan::StageKind::Adc   ? QStringLiteral("ADC")
           : kind == plan::StageKind::Dac ? QStringLiteral("DAC")
                                          : ChainStagesModel::tr("mixer");
}

// "70, 65, ?, 80": HD2 first, a question mark where a level is unknown.
QString harmonicsText(const std::vector<std::optional<double>>& harmonics)
{
    QStringList cells;
    for (const std::optional<double>& h : harmonics)
        cells << (h ? QString::fromStdString(plan::fullPrecision(*h)) : QStringLiteral("?"));
    return cells.join(QStringLiteral(", "));
}

// "x4 of 3125, leaks 5:30 3:40" or "PLL 50, loop 0.5, spur 60"; empty for a plain tone.
QString sourceText(const plan::LoSource& s)
{
    auto n = [](double v) { return QString::fromStdString(plan::typedText(v)); };
    if (s.kind == plan::LoSource::Kind::Multiplier) {
        QStringList leaks;
        for (const auto& [k, dbc] : s.leaks)
            leaks << QStringLiteral("%1:%2").arg(k).arg(n(dbc));
        return QStringLiteral("x%1 of %2, leaks %3").arg(s.factor).arg(n(s.synth), leaks.join(u' '));
    }
    if (s.kind == plan::LoSource::Kind::Pll)
        return QStringLiteral("PLL %1, loop %2, spur %3").arg(n(s.pd), n(s.loopBw), n(s.spurDbc));
    return {};
}

// The text sourceText writes, read back whole by the plan file's own rules: the cell's words are turned
// into the file's "source" object and read as a file's would be. A refusal says what is wrong; nothing of
// the text is dropped ("x4 of 3125, leaks 5:30 junk" is no source).
tl::expected<plan::LoSource, QString> sourceOf(const QString& typed)
{
    // Lower case throughout, because the patterns below are written that way: "PLL 50" matches,
    // and so does an exponent typed as "1E3".
    const QString text = typed.trimmed().toLower();
    if (text.isEmpty() || text == QStringLiteral("tone"))
        return plan::LoSource{};
    // Takes a sign, a point at either end and an exponent: "5", "5.", ".5", "-1e-3". It holds
    // exactly one capture group, and the captured(n) calls below count on that; another group in
    // here would shift them.
    static const QString number = QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:e[-+]?\\d+)?)");
    static const QRegularExpression pll(
        QStringLiteral("^pll\\s*%1\\s*,\\s*loop\\s*%1\\s*,\\s*spur\\s*%1$").arg(number));
    // Group 1 is the factor, group 2 the synthesizer frequency and group 3 the whole run of leaks;
    // the groups inside that run are not read.
    static const QRegularExpression multiplier(
        QStringLiteral("^[x\\x{d7}]\\s*%1\\s+of\\s+%1(?:\\s*,\\s*leaks((?:\\s*%1\\s*:\\s*%1)+))?$")
            .arg(number));
    static const QRegularExpression leak(QStringLiteral("%1\\s*:\\s*%1").arg(number));
    QString problem;
    // Each number as the file holds it; one past what a double holds is said here, in the cell's words.
    auto json = [&problem](const QString& word) {
        // The pattern lets through numbers such as "1e999" that no double holds. The problem is
        // noted and a 0 put in its place, so that the object can still be built; the check after
        // the matching then throws it away.
        const std::optional<double> v = parseWholeNumber(word.toStdString());
        if (!v || !std::isfinite(*v)) {
            problem = ChainStagesModel::tr("%1 is not a finite number").arg(word);
            return QStringLiteral("0");
        }
        return QString::fromStdString(plan::typedText(*v));
    };
    QString object;
    if (const QRegularExpressionMatch m = pll.match(text); m.hasMatch()) {
        object = QStringLiteral(R"({"kind": "pll", "pd": %1, "loop_bw": %2, "spur_dbc": %3})")
                     .arg(json(m.captured(1)), json(m.captured(2)), json(m.captured(3)));
    } else if (const QRegularExpressionMatch x = multiplier.match(text); x.hasMatch()) {
        QStringList leaks;
        // A repeated group keeps just its last match, so the run of leaks is walked again pair by
        // pair: "5:30 3:40" becomes [5, 30], [3, 40].
        for (auto it = leak.globalMatch(x.captured(3)); it.hasNext();) {
            const QRegularExpressionMatch one = it.next();
            leaks << QStringLiteral("[%1, %2]").arg(json(one.captured(1)), json(one.captured(2)));
        }
        object = QStringLiteral(R"({"kind": "multiplier", "factor": %1, "synth": %2, "leaks": [%3]})")
                     .arg(json(x.captured(1)), json(x.captured(2)), leaks.join(QStringLiteral(", ")));
    } else {
        return tl::unexpected(ChainStagesModel::tr("not one of these forms"));
    }
    // Has to come before the parsing: the object now holds a 0 where the bad number stood, and the
    // parser could take that for a typed value.
    if (!problem.isEmpty())
        return tl::unexpected(problem);
    auto source = plan::parseLoSource(object.toStdString());
    if (!source)
        return tl::unexpected(QString::fromStdString(source.error().text));
    return *source;
}

// The place in the list is the harmonic, so an unknown level keeps its place as an empty entry:
// "70, ?, 80" is HD2 70, HD3 unknown, HD4 80. Blank text gives an empty list, which is a valid
// answer; no value at all means the text was refused.
std::optional<std::vector<std::optional<double>>> harmonicsOf(const QString& text)
{
    std::vector<std::optional<double>> out;
    if (text.trimmed().isEmpty())
        return out;
    for (const QString& cell : text.split(u',')) {
        const QString t = cell.trimmed();
        if (t == QStringLiteral("?") || t.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0) {
            out.emplace_back();
            continue;
        }
        const std::optional<double> v = parseWholeNumber(t.toStdString());
        if (!v)
            return std::nullopt;
        out.emplace_back(*v);
    }
    // Too long a list is refused as a whole, not cut, so no typed level is lost unseen.
    if (out.size() > plan::kMostConverterHarmonics)
        return std::nullopt;
    return out;
}

} // namespace

// One row per stage, with columns shared by mixers and converters. Where a stage's kind has no use
// for a column, data leaves the cell empty and setData refuses the edit with a message.
ChainStagesModel::ChainStagesModel(QObject* parent) : QAbstractTableModel(parent) {}

// Announced as a model reset, which the panel does not listen to: callers inside the panel emit
// changed themselves where a change has to be told, as setLos does.
void ChainStagesModel::setStages(std::vector<plan::PlanStage> stages)
{
    beginResetModel();
    m_stages = std::move(stages);
    endResetModel();
}

bool ChainStagesModel::addStage()
{
    // The caller gets false and words the message. The limit also matters to the path table, which
    // has one filter column for each possible stage.
    if (m_stages.size() >= static_cast<std::size_t>(plan::kMaxStages))
        return false;
    plan::PlanStage stage;
    // A new stage starts at the last one's frequency, or at 1000 in an empty chain, so it holds a
    // value above 0 as setData asks of typed ones.
    stage.lo = m_stages.empty() ? 1000 : m_stages.back().lo;
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_stages.push_back(stage);
    endInsertRows();
    return true;
}

void ChainStagesModel::removeStage(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_stages.erase(m_stages.begin() + row);
    endRemoveRows();
}

bool ChainStagesModel::moveStage(int row, int step)
{
    const int to = row + step;
    // Stops a move past either end, and also row -1, which the panel passes when the table is
    // empty and nothing is selected.
    if (row < 0 || row >= rowCount() || to < 0 || to >= rowCount())
        return false;
    // Qt wants the row to insert before, counted while the moved row is still in its place. Moving
    // row 0 down by one passes 2, moving row 1 up by one passes 0; passing 1 for the downward move
    // would mean no move, and Qt refuses that.
    beginMoveRows({}, row, row, {}, step > 0 ? to + 1 : to);
    // A swap equals a move just between neighbours, so step has to be 1 or -1; a longer step would
    // disagree with the move announced above.
    std::swap(m_stages[static_cast<std::size_t>(row)], m_stages[static_cast<std::size_t>(to)]);
    endMoveRows();
    return true;
}

int ChainStagesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_stages.size());
}

int ChainStagesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChainStagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != kExportRole))
        return {};
    const plan::PlanStage& s = m_stages[static_cast<std::size_t>(index.row())];
    const bool mixer = s.kind == plan::StageKind::Mixer;
    // The first switch settles the columns that depend on the stage's kind, with an empty value
    // where the kind has no such setting. What gets past it has a plain value, which the second
    // switch returns.
    switch (index.column()) {
    case Kind:
        return kindText(s.kind);
    case Harmonics:
        return mixer ? QVariant() : QVariant(harmonicsText(s.sampling.harmonics));
    case Interleave:
        return s.kind == plan::StageKind::Adc ? QVariant(s.sampling.interleave) : QVariant();
    case Source:
        return mixer ? QVariant(sourceText(s.source)) : QVariant();
    case Wanted:
    case Mx:
    case Nx:
    case Levels:
        if (!mixer)
            return {};
        break;
    default:
        break;
    }
    switch (index.column()) {
    case Lo:
        // The short form is for display. Editing and export get the full precision, so an editor
        // opened and closed again does not round the stored frequency; the gain below works the
        // same way.
        return role == Qt::DisplayRole ? QVariant(shortNumber(s.lo))
                                       : QVariant(QString::fromStdString(plan::fullPrecision(s.lo)));
    case Wanted:
        return productText(s.wanted);
    case Mx:
        return s.mx;
    case Nx:
        return s.nx;
    case Levels:
        return levelsText(s.levels);
    case Gain:
        return role == Qt::DisplayRole ? QVariant(shortNumber(s.gainDb))
                                       : QVariant(QString::fromStdString(plan::fullPrecision(s.gainDb)));
    case Filter:
        return QString::fromStdString(s.filter);
    default:
        return {};
    }
}

bool ChainStagesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // A reference into the list, so each case checks its text to the end before it assigns. That
    // is what leaves the stage untouched when an edit is refused.
    plan::PlanStage& s = m_stages[static_cast<std::size_t>(index.row())];
    const plan::PlanStage before = s;
    const QString text = value.toString().trimmed();
    const bool mixer = s.kind == plan::StageKind::Mixer;
    const int column = index.column();
    // Refused with a message rather than ignored, so the user learns why the typed text is gone.
    // These checks come before the switch, whose cases therefore need no test of the kind.
    if (!mixer &&
        (column == Wanted || column == Mx || column == Nx || column == Levels || column == Source)) {
        emit refused(tr("A converter has no wanted product, Mx, Nx, level table or LO source: its own levels "
                        "are its harmonics."));
        return false;
    }
    if ((mixer && (column == Harmonics || column == Interleave)) ||
        (s.kind == plan::StageKind::Dac && column == Interleave)) {
        emit refused(column == Harmonics
                         ? tr("A mixer's levels are its level table; harmonics are a converter's.")
                         : tr("Only an ADC interleaves cores."));
        return false;
    }
    switch (column) {
    case Kind: {
        // Words other than adc and dac fall to Mixer here, so the next check has to turn away
        // those that do not name a mixer; without it a slip of the keys would turn an ADC into a
        // mixer.
        const QString t = text.toLower();
        const plan::StageKind kind = t == QStringLiteral("adc")   ? plan::StageKind::Adc
                                     : t == QStringLiteral("dac") ? plan::StageKind::Dac
                                                                  : plan::StageKind::Mixer;
        if (kind == plan::StageKind::Mixer && t != QStringLiteral("mixer") && t != tr("mixer")) {
            emit refused(tr("A stage is a mixer, an ADC or a DAC, not %1.").arg(text));
            return false;
        }
        s.kind = kind;
        // What the other kind used does not carry over: a fresh converter or mixer, at the same frequency.
        if (kind != before.kind) {
            plan::PlanStage fresh;
            fresh.kind = kind;
            fresh.lo = s.lo;
            fresh.gainDb = s.gainDb;
            fresh.filter = s.filter;
            s = fresh;
        }
        break;
    }
    case Harmonics: {
        const auto levels = harmonicsOf(text);
        if (!levels) {
            emit refused(tr("Harmonics are HD2, HD3, ... (at most HD9) in dB below the carrier, apart by "
                            "commas, ? where unknown; not %1.")
                             .arg(text));
            return false;
        }
        s.sampling.harmonics = *levels;
        break;
    }
    case Source: {
        const tl::expected<plan::LoSource, QString> source = sourceOf(text);
        if (!source) {
            emit refused(
                tr("An LO's source is empty (one tone), \"x4 of 3125, leaks 5:30 3:40\" or \"PLL 50, "
                   "loop 0.5, spur 60\"; %1: %2.")
                    .arg(text, source.error()));
            return false;
        }
        s.source = *source;
        break;
    }
    case Interleave: {
        const std::optional<double> v = number(value);
        // Compared with the exact values, so 2.5 or 3 is refused and the cast to int below loses
        // nothing.
        if (!v || (*v != 1 && *v != 2 && *v != 4 && *v != 8)) {
            emit refused(tr("Interleave is 1, 2, 4 or 8 cores, not %1.").arg(text));
            return false;
        }
        s.sampling.interleave = static_cast<int>(*v);
        break;
    }
    case Lo: {
        const std::optional<double> v = number(value);
        // Written as a negated comparison, so that a NaN would be refused along with zero and
        // negative numbers. The same field holds a mixer's LO and a converter's sample rate; the
        // kind just picks the message.
        if (!v || !(*v > 0)) {
            emit refused(mixer ? tr("The LO must be a number above 0, not %1.").arg(text)
                               : tr("The sample rate must be a number above 0, not %1.").arg(text));
            return false;
        }
        s.lo = *v;
        break;
    }
    case Wanted: {
        const std::optional<plan::Product> p = wantedOf(text);
        if (!p) {
            emit refused(tr("The wanted product is (1,-1), (-1,1), (1,1) or (-1,-1), not %1.").arg(text));
            return false;
        }
        s.wanted = *p;
        break;
    }
    case Mx:
    case Nx: {
        const std::optional<double> v = number(value);
        const plan::FieldId field = index.column() == Mx ? plan::FieldId::Mx : plan::FieldId::Nx;
        // The limits come from the plan's field rules, not from numbers repeated here, so the cell
        // follows a change made there.
        if (!v || !plan::fieldAccepts(field, *v)) {
            emit refused(fieldProblem(field, text));
            return false;
        }
        (index.column() == Mx ? s.mx : s.nx) = static_cast<int>(*v);
        break;
    }
    case Levels:
        // An editor opened on a table held in the plan and left as it was gives back that table's own
        // text: the table stays. Typing a file's name, or clearing the cell, replaces it.
        if (text == levelsText(s.levels))
            break;
        // An emptied cell becomes "no levels" rather than a file with an empty name.
        if (text.isEmpty())
            s.levels = std::monostate{};
        else
            s.levels = text.toStdString();
        break;
    case Gain: {
        const std::optional<double> v = number(value);
        if (!v) {
            emit refused(tr("The gain must be a number of dB, not %1.").arg(text));
            return false;
        }
        s.gainDb = *v;
        break;
    }
    case Filter:
        s.filter = text.toStdString();
        break;
    default:
        return false;
    }
    // An equal value (an editor left as it was, tabbing through) changes nothing and marks nothing.
    if (s == before)
        return true;
    // A new kind changes which cells of the row have content, and the row's heading too ("Mixer 2"
    // becomes "ADC 2"), so the whole row and its header are announced. Announcing the edited cell
    // alone would leave old text in its neighbours.
    if (s.kind != before.kind) {
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
        emit headerDataChanged(Qt::Vertical, index.row(), index.row());
        return true;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ChainStagesModel::flags(const QModelIndex& index) const
{
    // Editable even where the stage's kind has no use for the column: the refusal in setData can
    // then explain itself, which a locked cell could not.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant ChainStagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        const auto row = static_cast<std::size_t>(section);
        // A section beyond the list is named as a mixer instead of reading past its end.
        const plan::StageKind kind = row < m_stages.size() ? m_stages[row].kind : plan::StageKind::Mixer;
        return kind == plan::StageKind::Mixer ? tr("Mixer %1").arg(section + 1)
                                              : QStringLiteral("%1 %2").arg(kindText(kind)).arg(section + 1);
    }
    // Indexed by section, so the order has to follow the column numbers used in data and setData.
    // Kind is eighth here although the panel shows it first. QT_TR_NOOP marks the texts for
    // translation, and tr looks them up at each call.
    static const char* const names[] = {QT_TR_NOOP("LO / fs"),
                                        QT_TR_NOOP("Wanted (M,N)"),
                                        QT_TR_NOOP("Mx"),
                                        QT_TR_NOOP("Nx"),
                                        QT_TR_NOOP("Level table"),
                                        QT_TR_NOOP("Gain (dB)"),
                                        QT_TR_NOOP("Filter after it"),
                                        QT_TR_NOOP("Kind"),
                                        QT_TR_NOOP("Harmonics (dBc)"),
                                        QT_TR_NOOP("Interleave"),
                                        QT_TR_NOOP("LO source")};
    return section < ColumnCount ? tr(names[section]) : QVariant();
}

// Builds the form, the stage table with its buttons and the path table, then connects them. The
// example chain goes in last, since setValue needs the fields and the stage model to exist.
ChainPanel::ChainPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    inMin = new NumberField("chainInMin", tr("Input band fro&m:"), QString(), form, this);
    inMin->declare(plan::FieldId::InMin);
    inMax = new NumberField("chainInMax", tr("Input band up t&o:"), QString(), form, this);
    inMax->declare(plan::FieldId::InMax);
    drive = new NumberField("chainDrive", tr("Input drive (d&Bm):"), QString(), form, this);
    drive->declare(plan::FieldId::Drive);
    drive->edit->setPlaceholderText(tr("none: the tables' values stand"));
    preselector = new QLineEdit(this);
    preselector->setObjectName(QStringLiteral("chainPreselector"));
    preselector->setPlaceholderText(tr("none, a filter description or a Touchstone file"));
    auto* preCaption = new QLabel(tr("Preselector (before mi&xer 1):"), this);
    preCaption->setBuddy(preselector);
    form->addRow(preCaption, preselector);
    outMin = new NumberField("chainOutMin", tr("Output band from:"), QString(), form, this);
    outMin->declare(plan::FieldId::OutMin);
    outMax = new NumberField("chainOutMax", tr("Output band up to:"), QString(), form, this);
    outMax->declare(plan::FieldId::OutMax);
    for (NumberField* f : {outMin, outMax})
        f->edit->setPlaceholderText(tr("the wanted band"));
    floor = new NumberField("chainFloor", tr("Floor (dB):"), QStringLiteral("99"), form, this);
    floor->declare(plan::FieldId::Floor);
    unknown = new QComboBox(this);
    unknown->setObjectName(QStringLiteral("chainUnknown"));
    unknown->addItems({tr("count as spurs"), tr("ignore")});
    auto* unknownCaption = new QLabel(tr("Unknown levels:"), this);
    unknownCaption->setBuddy(unknown);
    form->addRow(unknownCaption, unknown);
    layout->addLayout(form);

    m_stages = new ChainStagesModel(this);
    m_stagesView = new PlanTableView("chainStages", tr("Mixers of the chain"), this);
    m_stagesView->setModel(m_stages);
    m_stagesView->makeEditable();
    // Moves the column on screen only; the model's column numbers stay as they are, so indexes
    // made from the enum still fit.
    m_stagesView->horizontalHeader()->moveSection(ChainStagesModel::Kind, 0);
    m_stagesView->setMinimumHeight(110);
    layout->addWidget(m_stagesView);
    auto* buttons = new QHBoxLayout;
    struct Button {
        const char* name;
        QString text;
    };
    QPushButton* made[4] = {};
    const Button list[] = {{"chainAddStage", tr("&Add Stage")},
                           {"chainRemoveStage", tr("Remo&ve Stage")},
                           {"chainStageUp", tr("Move &Up")},
                           {"chainStageDown", tr("Move &Down")}};
    for (int k = 0; k < 4; ++k) {
        made[k] = new QPushButton(list[k].text, this);
        made[k]->setObjectName(QLatin1String(list[k].name));
        buttons->addWidget(made[k]);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_problem = new QLabel(this);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setObjectName(QStringLiteral("chainProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);

    // Eight columns for the path itself and one for each possible stage's filter. show fills its
    // rows in this order and adds kMaxStages filter cells, so a higher stage limit needs more
    // headings here and more blanks in the clocks' rows.
    m_rows =
        new PlanRowsModel({tr("Path"), tr("Input from"), tr("Input to"), tr("Output from"), tr("Output to"),
                           tr("dB below"), tr("Worst at"), tr("Inverted"), tr("Filter 1 least (dB)"),
                           tr("Filter 2 least (dB)"), tr("Filter 3 least (dB)")},
                          this);
    // Sorting happens in this proxy and leaves m_rows in the plan's order. A row number in the
    // view is therefore no path index until it has been mapped back.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_rows);
    m_sorted->setSortRole(kSortRole);
    m_paths = new PlanTableView("chainPaths", tr("Paths through the chain"), this);
    m_paths->setModel(m_sorted);
    m_paths->setSortingEnabled(true);
    m_paths->horizontalHeader()->setSortIndicatorShown(true);
    m_paths->sortByColumn(-1, Qt::AscendingOrder); // wanted first, then worst first, as planned
    layout->addWidget(m_paths, 1);

    // The row the buttons act on: the selected one, or the last when nothing is selected. An empty
    // table gives -1, which moveStage turns down.
    auto selectedStage = [this] {
        const QModelIndexList rows = m_stagesView->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? m_stages->rowCount() - 1 : rows.front().row();
    };
    connect(made[0], &QPushButton::clicked, this, [this] {
        if (!m_stages->addStage())
            m_problem->setText(tr("A chain takes up to three mixers."));
    });
    connect(made[1], &QPushButton::clicked, this, [this, selectedStage] {
        // The lower limit is kept here, as removeStage itself would take out the last stage too.
        if (m_stages->rowCount() <= 1)
            m_problem->setText(tr("A chain keeps at least one mixer."));
        else
            m_stages->removeStage(selectedStage());
    });
    for (int k : {2, 3})
        connect(made[k], &QPushButton::clicked, this, [this, selectedStage, k] {
            // Button 2 moves up and button 3 down, by their places in the list above. The current
            // cell goes along with the stage, so that repeated clicks carry the same stage on.
            const int row = selectedStage();
            const int step = k == 2 ? -1 : 1;
            if (m_stages->moveStage(row, step))
                m_stagesView->setCurrentIndex(m_stages->index(row + step, 0));
        });
    connect(m_stages, &ChainStagesModel::refused, m_problem, &QLabel::setText);
    connect(m_stages, &QAbstractItemModel::dataChanged, this, &ChainPanel::changed);
    connect(m_stages, &QAbstractItemModel::rowsInserted, this, &ChainPanel::changed);
    connect(m_stages, &QAbstractItemModel::rowsRemoved, this, &ChainPanel::changed);
    connect(m_stages, &QAbstractItemModel::rowsMoved, this, &ChainPanel::changed);
    for (NumberField* field : {inMin, inMax, drive, outMin, outMax, floor})
        connect(field, &NumberField::edited, this, &ChainPanel::changed);
    watchCommits(preselector, [this] { emit changed(); });
    connect(unknown, &QComboBox::currentIndexChanged, this, &ChainPanel::changed);
    connect(m_paths->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The view's row goes back through the proxy to the plan's order: after a sort the top row
        // may be path 6.
        const QModelIndexList rows = m_paths->selectionModel()->selectedRows();
        const auto row = rows.isEmpty()
                             ? std::nullopt
                             : std::optional<std::size_t>(m_sorted->mapToSource(rows.front()).row());
        // The clocks' rows come after the paths and are no path to draw.
        emit pathSelected(row && m_plan && *row < m_plan->paths.size() ? row : std::nullopt);
    });
    setValue(exampleChain());
}

std::optional<plan::PlanDocument> ChainPanel::value()
{
    // The outer optional is empty when the text was wrong, the inner one when a field that may
    // stay blank was left blank. read(true) allows a blank; the fields read with false have to
    // hold a number, and the double dereferences below count on it. The fields are read before the
    // test, so one bad entry does not keep the others from being looked at.
    const auto from = inMin->read(false, 0);
    const auto to = inMax->read(false, 0);
    const auto level = drive->read(true);
    const auto low = outMin->read(true);
    const auto high = outMax->read(true);
    const auto limit = floor->read(false);
    if (!from || !to || !level || !low || !high || !limit)
        return std::nullopt;
    // One edge alone makes no band. The message goes to the field left blank, where the missing
    // number belongs.
    if (low->has_value() != high->has_value()) {
        (low->has_value() ? outMax : outMin)
            ->showProblem(tr("give both edges, or neither for the wanted band"));
        return std::nullopt;
    }
    plan::PlanDocument plan;
    plan.unit = m_unit;
    plan.inMin = **from;
    plan.inMax = **to;
    plan.drive = *level;
    plan.preselector = preselector->text().trimmed().toStdString();
    plan.stages = m_stages->stages();
    plan.outMin = *low;
    plan.outMax = *high;
    plan.floor = **limit;
    // Index 0 is the first entry added in the constructor, the one that counts unknown levels as
    // spurs; setValue maps it back the same way, so the order of the entries matters.
    plan.countUnknown = unknown->currentIndex() == 0;
    plan.clocks = m_clocks;
    plan.pathLimit = m_pathLimit; // no field of its own: kept as the document gave it
    return plan;
}

void ChainPanel::setValue(const plan::PlanDocument& plan)
{
    // Keeps the panel's own signals back while the fields fill up one after another, so listeners
    // do not see changed for a half-loaded document. They are not told afterwards either: the
    // caller knows that it set a value. The document's unit is not taken over here, as m_unit is
    // set through setUnit.
    const QSignalBlocker block(this);
    // Full precision, because value reads these texts back: a shortened number would alter the
    // document just by loading it.
    inMin->edit->setText(QString::fromStdString(plan::fullPrecision(plan.inMin)));
    inMax->edit->setText(QString::fromStdString(plan::fullPrecision(plan.inMax)));
    drive->edit->setText(plan.drive ? QString::fromStdString(plan::fullPrecision(*plan.drive)) : QString());
    preselector->setText(QString::fromStdString(plan.preselector));
    outMin->edit->setText(plan.outMin ? QString::fromStdString(plan::fullPrecision(*plan.outMin))
                                      : QString());
    outMax->edit->setText(plan.outMax ? QString::fromStdString(plan::fullPrecision(*plan.outMax))
                                      : QString());
    floor->edit->setText(QString::fromStdString(plan::fullPrecision(plan.floor)));
    unknown->setCurrentIndex(plan.countUnknown ? 0 : 1);
    m_stages->setStages(plan.stages);
    // Held here without a field, so that value can hand them back and a document keeps them
    // through an edit.
    m_clocks = plan.clocks;
    m_pathLimit = plan.pathLimit;
    m_problem->clear();
}

// The plan must not be null, as its paths are read at once. The panel keeps it for as long as its
// rows are shown, because the selection handler checks row numbers against its path count.
void ChainPanel::show(std::shared_ptr<const plan::ChainPlan> plan)
{
    m_plan = std::move(plan);
    std::vector<QVariantList> rows;
    for (const plan::ChainPath& path : m_plan->paths) {
        // The cells follow the headings given to m_rows. An unknown level or a missing worst input
        // becomes an empty value, not 0, which would read as a spur as strong as the carrier.
        QVariantList row{QString::fromStdString(plan::pathText(path)),
                         path.finMin,
                         path.finMax,
                         path.foutMin,
                         path.foutMax,
                         path.level.kind == plan::LevelKind::Unknown ? QVariant()
                                                                     : QVariant(path.level.suppression),
                         path.worstFin ? QVariant(*path.worstFin) : QVariant(),
                         path.inverted ? tr("yes") : QString()};
        for (int k = 0; k < plan::kMaxStages; ++k) {
            // Each path gives kMaxStages cells whatever its length, so that the columns line up;
            // those past stageCount stay empty, as do stages without a filter value.
            const std::optional<double>& db = path.stages[static_cast<std::size_t>(k)].filterDb;
            row << (k < path.stageCount && db ? QVariant(*db) : QVariant());
        }
        rows.push_back(std::move(row));
    }
    // A clock's harmonic lands on one frequency from no input: its input columns stay empty.
    for (const plan::ClockResponse& r : m_plan->clockResponses)
        rows.push_back({QString::fromStdString(plan::clockResponseText(*m_plan, r)), QVariant(), QVariant(),
                        r.fout, r.fout,
                        r.level.kind == plan::LevelKind::Unknown ? QVariant() : QVariant(r.level.suppression),
                        QVariant(), QString(), QVariant(), QVariant(), QVariant()});
    // Drops a sort the user chose for the previous plan, so the new rows come in the planned
    // order.
    m_sorted->sort(-1);
    m_rows->setRows(std::move(rows));
    m_problem->clear();
    // An index into the previous plan means nothing in this one, so listeners are told that no
    // path is chosen.
    emit pathSelected(std::nullopt);
}

void ChainPanel::showProblem(const QString& problem)
{
    m_problem->setText(problem);
}

// A chain whose numbers fit together: 2000 to 2050 plus 3050 gives 5050 to 5100, inside the first
// filter's 3900 to 5200, and adding 25500 gives 30550 to 30600, inside the second's 30400 to
// 30700. The output edges are left unset, which stands for the wanted band. Changed values should
// keep to the filters' edges in the same way.
plan::PlanDocument exampleChain()
{
    plan::PlanDocument plan;
    plan.unit = plan::Unit::MHz;
    plan.inMin = 2000;
    plan.inMax = 2050;
    plan.drive = -10;
    plan::PlanStage first;
    first.lo = 3050;
    first.wanted = {1, 1};
    first.filter = "bandpass:ideal:f1=3900:f2=5200:floor=60";
    plan::PlanStage second;
    second.lo = 25500;
    second.wanted = {1, 1};
    second.filter = "bandpass:butterworth:order=5:f1=30400:f2=30700";
    plan.stages = {first, second};
    return plan;
}

void ChainPanel::setLos(const std::vector<double>& los)
{
    std::vector<plan::PlanStage> stages = m_stages->stages();
    // The shorter list sets the end: two values for three stages leave the third stage alone, and
    // surplus values are ignored.
    for (std::size_t k = 0; k < stages.size() && k < los.size(); ++k)
        stages[k].lo = los[k];
    m_stages->setStages(std::move(stages));
    // The reset in setStages tells the panel's listeners nothing, so the change is announced here,
    // once for the whole set of frequencies.
    emit changed();
}

void ChainPanel::setSampleRate(std::size_t stage, double fs)
{
    std::vector<plan::PlanStage> stages = m_stages->stages();
    // A converter keeps its sample rate in lo, where a mixer has its LO. A mixer is therefore left
    // alone, as is a stage number past the end, and neither case emits changed.
    if (stage >= stages.size() || stages[stage].kind == plan::StageKind::Mixer)
        return;
    stages[stage].lo = fs;
    m_stages->setStages(std::move(stages));
    emit changed();
}

void ChainPanel::setClockFrequency(std::size_t clock, double f)
{
    // A clock that is not in the list is ignored without a signal. For a real one changed has to
    // be emitted by hand, since no field on the form holds it.
    if (clock >= m_clocks.size())
        return;
    m_clocks[clock].f = f;
    emit changed();
}

void ChainPanel::setUnit(plan::Unit unit)
{
    // Just the label that value puts into the document: the numbers in the fields are not
    // converted, and no change is announced.
    m_unit = unit;
}

} // namespace kalvo
