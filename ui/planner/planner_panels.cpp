/*
 * Builds the planner's side panels: the level table with its drive and floor, the clean windows
 * and crossings of a plan, the spectrum at one input, and the IF search. Typed text passes through
 * NumberField::read(), which checks it and marks mistakes beside the field; a panel hands out a
 * value only when its fields pass. Results come back through setPlan() or show(), which fill the
 * lists in the order of the plan's vectors, so that a selected row number finds its entry again.
 * attach() joins a panel to the shared PlannerState, connecting signals first and then sending the
 * current value.
 */
#include "ui/planner/planner_panels.h"

#include "common/checked_save.h"
#include "common/commit_watch.h"
#include "common/widget_style.h"
#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/fields.h"
#include "plan/plan_text.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/spectrum_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kalvo {
namespace {

const QString kErrorStyle = QStringLiteral("color: #b00000;");

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A mistake's place is kept while there is none, so the form does not move when one appears.
QLabel* errorLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(kErrorStyle);
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

QString excerpt(const QString& text)
{
    return QString::fromStdString(quotedExcerpt(text.toStdString()));
}

// `edge` is the caller's own wording for the outer limit: "band edge" for windows, "input edge"
// for inputs, "IF limit" for zones.
QString bound(const plan::Bound& b, const char* edge)
{
    return QString::fromStdString(plan::boundText(b, edge));
}

// Only an unknown level turns into text; any other kind stays a number, so the list can format and
// sort it as one.
QVariant levelCell(const plan::ProductLevel& level)
{
    if (level.kind == plan::LevelKind::Unknown)
        return QObject::tr("unknown");
    return level.suppression;
}

// A list under its caption; the caption says when the list is empty.
PlanTableView* list(const char* name, const QString& caption, PlanRowsModel* model, QLabel*& captionLabel,
                    QVBoxLayout* layout, QWidget* parent, int stretch)
{
    // `captionLabel` is an output: the caller keeps the label so that setCaption() can rewrite it
    // with each plan.
    captionLabel = note(caption, parent);
    layout->addWidget(captionLabel);
    auto* view = new PlanTableView(name, caption, parent);
    view->setModel(model);
    // As the caption's buddy, the list gets the focus when the caption's & key is pressed.
    captionLabel->setBuddy(view);
    layout->addWidget(view, stretch);
    return view;
}

// Rebuilds the caption from `text` each time instead of adding to what the label shows, so the
// remark about an empty list goes away once there are rows and never piles up.
void setCaption(QLabel* caption, const QString& text, bool empty, const QString& emptyText)
{
    caption->setText(empty ? text + QStringLiteral(" ") + emptyText : text);
}

} // namespace

// The three texts go into one arg() call on purpose: it replaces all places in a single pass, so a
// "%1" typed by the user is shown as typed and not taken for another place.
QString fieldProblem(plan::FieldId field, const QString& typed)
{
    return NumberField::tr("%1 must be %2, not %3")
        .arg(QString::fromUtf8(plan::fieldName(field, plan::FrontEnd::Planner)),
             QString::fromStdString(plan::fieldRule(field)), excerpt(typed));
}

// Adds one row to `form`: the caption, the edit and, taking all the spare width, the label for its
// mistake. The label's object name follows from the edit's: "drive" gives "driveError". A field
// starts with no rule but being a number; declare() adds the rule of a plan field.
NumberField::NumberField(const char* name, const QString& label, const QString& text, QFormLayout* form,
                         QWidget* parent)
    : QObject(parent)
{
    edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(spokenName(label));
    error = errorLabel(QLatin1String(name) + QStringLiteral("Error"), parent);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(error, 1);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    form->addRow(caption, row);
    watchCommits(edit, [this] { emit edited(); });
}

// From here on read() also asks plan::fieldAccepts(). A field that is not declared, such as the
// reference drive, is checked only for being a number and for the caller's lowest value.
void NumberField::declare(plan::FieldId field)
{
    m_field = field;
    edit->setProperty("field", static_cast<int>(field));
}

// The outer optional is empty when the text is refused, the inner one when the field is blank and
// may be. With `optional` true, "" gives a present outer and an empty inner value, while "abc"
// gives nullopt. With `optional` false a result always holds a number, which is why callers may
// write **v. Checks stop at the first that fails: number, field rule, lowest value.
std::optional<std::optional<double>> NumberField::read(bool optional, double lowest)
{
    const QString text = edit->text().trimmed();
    QString problem;
    std::optional<double> v;
    if (text.isEmpty()) {
        if (!optional)
            problem = tr("a number is needed");
    } else {
        v = parseWholeNumber(text.toStdString());
        if (!v)
            problem = tr("%1 is not a number ('.' is the decimal point)").arg(excerpt(text));
        else if (m_field && !plan::fieldAccepts(*m_field, *v))
            problem = fieldProblem(*m_field, text);
        else if (*v < lowest)
            problem = tr("must be at least %1").arg(lowest);
    }
    // Called with an empty problem too, which removes the mark left by an earlier read. Reading a
    // field therefore always refreshes what the user sees beside it.
    showProblem(problem);
    if (!problem.isEmpty())
        return std::nullopt;
    return v;
}

// An empty `problem` hides the label and gives the edit its normal background back. The mark says
// nothing about later edits: it stays until the next call, from read() or from outside.
void NumberField::showProblem(const QString& problem)
{
    error->setText(problem);
    error->setVisible(!problem.isEmpty());
    edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("background: #ffe0e0;"));
}

// Lays out the controls and funnels their signals: whatever value() depends on ends in changed(),
// while the choice to hide products has its own hideChanged(). The first table is set at the very
// end, when the fields and the grid that setTable() writes to exist.
LevelsPanel::LevelsPanel(FileDialogs& files, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), m_files(files), m_messages(messages)
{
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    auto* load = new QPushButton(tr("L&oad..."), this);
    load->setObjectName(QStringLiteral("loadTable"));
    auto* save = new QPushButton(tr("Sa&ve..."), this);
    save->setObjectName(QStringLiteral("saveTable"));
    m_tableFile = note(QString(), this);
    m_tableFile->setObjectName(QStringLiteral("tableFile"));
    fileRow->addWidget(load);
    fileRow->addWidget(save);
    fileRow->addWidget(m_tableFile, 1);
    layout->addLayout(fileRow);
    auto* caption =
        note(tr("Level grid, d&B below the wanted output; rows: input harmonic |M|, columns: LO harmonic "
                "|N|. An empty cell inside a row is negligible; empty cells at a row's end are "
                "unknown. Delete clears a cell."),
             this);
    layout->addWidget(caption);
    m_grid = new LevelGridModel(this);
    m_gridView = new PlanTableView("levelGrid", tr("Level grid"), this);
    m_gridView->setModel(m_grid);
    m_gridView->makeEditable();
    m_gridView->verticalHeader()->show();
    m_gridView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    caption->setBuddy(m_gridView);
    layout->addWidget(m_gridView, 1);
    m_gridError = errorLabel(QStringLiteral("gridError"), this);
    layout->addWidget(m_gridError);

    auto* form = new QFormLayout;
    drive = new NumberField("drive", tr("Input &drive (dBm):"), QString(), form, this);
    drive->declare(plan::FieldId::Drive);
    pinRef = new NumberField("pinRef", tr("Reference drive (dB&m):"), QString(), form, this);
    floor = new NumberField("floor", tr("Floo&r (dB):"), QStringLiteral("99"), form, this);
    floor->declare(plan::FieldId::Floor);
    // Drive may stay blank: value() reads it as optional and passes the empty value on. The floor
    // may not, so it starts with a number.
    drive->edit->setPlaceholderText(tr("the table's reference"));
    layout->addLayout(form);
    countUnknown = new QCheckBox(tr("Products without a level &count as spurs"), this);
    countUnknown->setObjectName(QStringLiteral("countUnknown"));
    countUnknown->setChecked(true);
    feedthrough = new QCheckBox(tr("Show LO and input &harmonics (M = 0 or N = 0)"), this);
    feedthrough->setObjectName(QStringLiteral("showFeedthrough"));
    hide = new QCheckBox(tr("Hide prod&ucts under the floor (else faint)"), this);
    hide->setObjectName(QStringLiteral("hideUncounted"));
    // `hide` is kept out of this loop because value() does not contain it; ticking it must not
    // look like a change of levels.
    for (QCheckBox* box : {countUnknown, feedthrough}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &LevelsPanel::changed);
    }
    layout->addWidget(hide);
    connect(hide, &QCheckBox::toggled, this, &LevelsPanel::hideChanged);
    for (NumberField* field : {drive, pinRef, floor})
        connect(field, &NumberField::edited, this, &LevelsPanel::changed);
    // An accepted edit removes the message about an earlier refused one. A refused edit arrives
    // through refused() below and leaves changed() alone.
    connect(m_grid, &QAbstractItemModel::dataChanged, this, [this] {
        m_gridError->hide();
        emit changed();
    });
    // Replacing the whole table resets the model instead of reporting cells, so this is how
    // setTable() comes to emit changed().
    connect(m_grid, &QAbstractItemModel::modelReset, this, &LevelsPanel::changed);
    connect(m_grid, &LevelGridModel::refused, this, [this](const QString& problem) {
        m_gridError->setText(problem);
        m_gridError->show();
    });
    // The panel only asks for the path. Whoever handles loadRequested() reads the file and reports
    // the outcome through showLoaded().
    connect(load, &QPushButton::clicked, this, [this] {
        if (const auto path = m_files.openFile(this, tr("Load Level Table"),
                                               tr("Level tables (*.txt *.csv *.dat);;All files (*)")))
            emit loadRequested(*path);
    });
    connect(save, &QPushButton::clicked, this, &LevelsPanel::save);
    setTable({}, QString());
}

// All three fields are read before any result is tested, so every wrong one gets its mark at once;
// joining the reads with || would stop at the first.
std::optional<LevelsValue> LevelsPanel::value()
{
    const auto driveValue = drive->read(true);
    const auto ref = pinRef->read(true);
    const auto floorValue = floor->read(false);
    if (!driveValue || !ref || !floorValue)
        return std::nullopt;
    auto levels = std::make_shared<plan::LevelTable>(m_grid->table());
    // The grid holds levels only; the reference drive comes from its own field and may be empty.
    levels->pinRef = *ref;
    // Drive keeps its inner optional, since blank is a valid answer; the floor is unwrapped twice
    // because read(false) lets no blank through.
    return LevelsValue{std::move(levels), *driveValue, **floorValue, countUnknown->isChecked(),
                       feedthrough->isChecked()};
}

// For a drive that is a proper number but that the plan cannot use, which read() alone cannot
// tell. The next read() of the field clears the mark.
void LevelsPanel::refuseDrive(const QString& reason)
{
    drive->showProblem(reason);
}

// Being const, this cannot use read() with its marks: a reference drive that is not a number
// simply leaves pinRef empty. Callers that must not lose it silently check the field first, as
// save() does.
plan::LevelTable LevelsPanel::table() const
{
    plan::LevelTable t = m_grid->table();
    t.pinRef = parseWholeNumber(pinRef->edit->text().trimmed().toStdString());
    return t;
}

// The grid comes last because its reset emits changed(), and a listener then calls value(), which
// reads the reference drive as well. Set in another order, the new levels would be seen with the
// old reference.
void LevelsPanel::setTable(const plan::LevelTable& table, const QString& path)
{
    {
        const QSignalBlocker quiet(pinRef); // one plan for the whole table, below
        // The shortest text that reads back as the same double, with '.' as decimal point as
        // read() expects: 0.1 is written "0.1", without a tail of digits.
        pinRef->edit->setText(
            table.pinRef ? QString::number(*table.pinRef, 'g', QLocale::FloatingPointShortest) : QString());
    }
    m_tablePath = path;
    m_tableFile->setText(
        path.isEmpty() ? tr("A typical mixer; load your mixer's table or type into the grid.") : path);
    m_gridError->hide();
    m_grid->setTable(table); // announces the change
}

// On an error nothing in the panel is touched; the return value tells the caller whether the table
// was taken over.
bool LevelsPanel::showLoaded(const tl::expected<plan::LevelTable, QString>& table, const QString& path)
{
    if (!table) {
        m_messages.showMessage(tr("Load Level Table"),
                               tr("%1. The table in use is kept.").arg(table.error()));
        return false;
    }
    setTable(*table, path);
    return true;
}

bool LevelsPanel::hideUncounted() const
{
    return hide->isChecked();
}

QByteArray LevelsPanel::csv() const
{
    return QByteArray::fromStdString(plan::writeLevelTable(table(), ','));
}

// Fields are stored as typed, not as numbers, so unfinished text survives too. The reference drive
// has no entry of its own: it travels inside the table.
void LevelsPanel::saveTo(PlannerSettings& s) const
{
    s.table = table();
    s.tableFile = m_tablePath;
    s.drive = drive->edit->text();
    s.floor = floor->edit->text();
    s.countUnknown = countUnknown->isChecked();
    s.feedthrough = feedthrough->isChecked();
    s.hideUncounted = hide->isChecked();
}

void LevelsPanel::restoreFrom(const PlannerSettings& s)
{
    setTable(s.table, s.tableFile);
    drive->edit->setText(s.drive);
    floor->edit->setText(s.floor);
    countUnknown->setChecked(s.countUnknown);
    feedthrough->setChecked(s.feedthrough);
    hide->setChecked(s.hideUncounted);
}

void LevelsPanel::save()
{
    // The grid holds numbers only; the reference drive is checked here, so nothing wrong is written.
    if (!pinRef->read(true)) {
        m_messages.showMessage(tr("Save Level Table"),
                               tr("The reference drive is not a number; nothing was written."));
        return;
    }
    const auto path =
        m_files.saveFile(this, tr("Save Level Table"), tr("Level tables (*.txt);;All files (*)"));
    if (!path)
        return;
    if (const auto saved = saveChecked(*path, QByteArray::fromStdString(plan::writeLevelTable(table())));
        !saved) {
        m_messages.showMessage(tr("Save Level Table"),
                               tr("The table could not be written to %1: %2").arg(*path, saved.error()));
        return;
    }
    // Reached only after a successful write, so the name shown always belongs to a file that was
    // read or written, not to a failed attempt.
    m_tablePath = *path;
    m_tableFile->setText(*path);
}

// Creates the bandwidth field and three lists whose columns setPlan() fills by position: a change
// to the headers here needs the same change to the rows there.
WindowsPanel::WindowsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bandwidthField =
        new NumberField("bandwidth", tr("Channel &bandwidth:"), QStringLiteral("0.1"), form, this);
    bandwidthField->declare(plan::FieldId::Bandwidth);
    layout->addLayout(form);
    connect(bandwidthField, &NumberField::edited, this, &WindowsPanel::bandwidthChanged);
    m_windows = new PlanRowsModel(
        {tr("Centre from"), tr("Centre to"), tr("Width"), tr("Closed below by"), tr("Closed above by")},
        this);
    m_inputs =
        new PlanRowsModel({tr("Fin from"), tr("Fin to"), tr("Closed below by"), tr("Closed above by")}, this);
    m_crossings = new PlanRowsModel(
        {tr("M"), tr("N"), tr("Fin from"), tr("Fin to"), tr("Fin exact"), tr("dB below")}, this);
    // The stretch factors 2, 1 and 1 give the windows twice the share of the spare height that
    // each other list gets.
    m_windowsView =
        list("windowsList", tr("Cle&an output windows (channel centres no counted spur reaches):"), m_windows,
             m_windowsCaption, layout, this, 2);
    m_inputsView = list("inputsList", tr("Clean inp&uts (the wanted output in the band, no counted spur):"),
                        m_inputs, m_inputsCaption, layout, this, 1);
    m_crossingsView =
        list("crossingsList", tr("Co-channel cr&ossings (within half a channel of the wanted output):"),
             m_crossings, m_crossingsCaption, layout, this, 1);
    // The active list must never be null, as activeListName() compares against it; the windows
    // count as active until a selection is made.
    m_active = m_windowsView;
    // list() has already set the models, which is needed here: a view gets its selection model
    // from setModel(), and a later setModel() would bring a new one without these connections.
    for (PlanTableView* view : {m_windowsView, m_inputsView, m_crossingsView})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view] { selected(view); });
}

// Drops the inner optional, since blank is not allowed here. Besides the field's own rule, the 0
// refuses a negative number.
std::optional<double> WindowsPanel::bandwidth()
{
    const auto v = bandwidthField->read(false, 0);
    return v ? std::optional<double>(**v) : std::nullopt;
}

// `shown` must not be null, as it is used at once. The plan is kept because selected() later looks
// up its entries by row number; rows must therefore be added in the vectors' order, with none left
// out.
void WindowsPanel::setPlan(std::shared_ptr<const plan::FixedLoPlan> shown)
{
    m_plan = std::move(shown);
    const plan::FixedLoPlan& plan = *m_plan;
    std::vector<QVariantList> rows;
    for (const plan::CleanRange& w : plan.windows)
        rows.push_back(
            {w.from, w.to, w.to - w.from, bound(w.below, "band edge"), bound(w.above, "band edge")});
    m_windows->setRows(std::move(rows));
    rows = {};
    for (const plan::CleanRange& r : plan.cleanInputs)
        rows.push_back({r.from, r.to, bound(r.below, "input edge"), bound(r.above, "input edge")});
    m_inputs->setRows(std::move(rows));
    rows = {};
    // Without an exact crossing the cell is an empty text rather than 0, which would read as a
    // real frequency.
    for (const plan::Crossing& c : plan.crossings)
        rows.push_back({c.product.m, c.product.n, c.finMin, c.finMax,
                        c.finExact ? QVariant(*c.finExact) : QVariant(QString()), levelCell(c.level)});
    m_crossings->setRows(std::move(rows));
    setCaption(m_windowsCaption, tr("Cle&an output windows (channel centres no counted spur reaches):"),
               plan.windows.empty(), tr("No clean window."));
    setCaption(m_inputsCaption, tr("Clean inp&uts (the wanted output in the band, no counted spur):"),
               plan.cleanInputs.empty(), tr("No clean input."));
    setCaption(m_crossingsCaption, tr("Co-channel cr&ossings (within half a channel of the wanted output):"),
               plan.crossings.empty(), tr("No crossing."));
    // Ranges marked on the chart came from the previous plan and mean nothing for the new one, so
    // both are cleared.
    emit highlight(std::nullopt, std::nullopt);
}

// The active list is the one whose selection changed last, which need not be the one with the
// focus.
QString WindowsPanel::activeListName() const
{
    return m_active == m_windowsView  ? tr("Clean output windows")
           : m_active == m_inputsView ? tr("Clean inputs")
                                      : tr("Co-channel crossings");
}

void WindowsPanel::saveTo(PlannerSettings& s) const
{
    s.bandwidth = bandwidthField->edit->text();
}

void WindowsPanel::restoreFrom(const PlannerSettings& s)
{
    bandwidthField->edit->setText(s.bandwidth);
}

// Tells the chart what to mark: the first argument of highlight() is a range of inputs, the second
// a range of outputs, and an empty one marks nothing. The list becomes active even when its
// selection was just cleared.
void WindowsPanel::selected(PlanTableView* list)
{
    m_active = list;
    const QModelIndex current = list->selectionModel()->currentIndex();
    const auto r = static_cast<std::size_t>(current.row());
    // A current index can stay valid after its row is deselected, so the selection is asked as
    // well.
    if (!m_plan || !current.isValid() || !list->selectionModel()->isRowSelected(current.row(), {})) {
        emit highlight(std::nullopt, std::nullopt);
        return;
    }
    const plan::FixedLoPlan& p = *m_plan;
    if (list == m_windowsView && r < p.windows.size()) {
        // Windows are ranges of channel centres, so half a channel is added on each side to show
        // the spectrum occupied: 100 to 101 at a bandwidth of 0.2 is marked from 99.9 to 101.1.
        // The bandwidth is the plan's own, as the field may have been edited since.
        const double half = p.request.bandwidth / 2;
        emit highlight(std::nullopt, std::pair{p.windows[r].from - half, p.windows[r].to + half});
    } else if (list == m_inputsView && r < p.cleanInputs.size()) {
        emit highlight(std::pair{p.cleanInputs[r].from, p.cleanInputs[r].to}, std::nullopt);
    } else if (list == m_crossingsView && r < p.crossings.size()) {
        emit highlight(std::pair{p.crossings[r].finMin, p.crossings[r].finMax}, std::nullopt);
    }
}

SpectrumPanel::SpectrumPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    inputField =
        new NumberField("spectrumInput", tr("Inp&ut frequency (or click the chart):"), QString(), form, this);
    inputField->edit->setPlaceholderText(tr("the middle of the input band"));
    layout->addLayout(form);
    connect(inputField, &NumberField::edited, this, &SpectrumPanel::inputChanged);
    m_view = new SpectrumView(this);
    m_view->setObjectName(QStringLiteral("spectrumView"));
    m_view->setAccessibleName(tr("Output spectrum at the input"));
    layout->addWidget(m_view, 2);
    m_list = new PlanRowsModel({tr("M"), tr("N"), tr("Fout"), tr("dB below"), tr("Counted")}, this);
    m_listView = new PlanTableView("spectrumList", tr("Products at the input"), this);
    m_listView->setModel(m_list);
    layout->addWidget(m_listView, 1);
}

// Passes on both layers of read(): nullopt for text that is not a number, an empty inner value for
// a blank field, which stands for the middle of the input band.
std::optional<std::optional<double>> SpectrumPanel::input()
{
    return inputField->read(true);
}

// Writes the shortest text that reads back as exactly `fin`, so input() returns the value that was
// set.
void SpectrumPanel::setInput(double fin)
{
    inputField->edit->setText(QString::number(fin, 'g', QLocale::FloatingPointShortest));
}

// Fills the list and the drawing from the same lines, so that they cannot disagree. The wanted
// output shows the word "wanted" in place of a level.
void SpectrumPanel::show(std::vector<plan::SpectrumLine> lines, OutputBand band, double fin,
                         FrequencyUnit unit)
{
    std::vector<QVariantList> rows;
    for (const plan::SpectrumLine& l : lines)
        rows.push_back({l.product.m, l.product.n, l.fout,
                        l.wanted ? QVariant(tr("wanted")) : levelCell(l.level),
                        l.counted ? tr("yes") : tr("no")});
    m_list->setRows(std::move(rows));
    // The lines are moved away here, so the rows above have to be built first.
    m_view->setSpectrum(std::move(lines), band, fin, unitText(unit));
}

// Lays out the band grid, the limits, the search button and the results. Editing a field here
// starts nothing: only the button emits searchRequested(), and problems appear when value() is
// called or the grid refuses a cell.
IfPanel::IfPanel(FileDialogs& files, QWidget* parent) : QWidget(parent), m_files(files)
{
    auto* layout = new QVBoxLayout(this);
    auto* caption =
        note(tr("Bands the receiver t&unes (low side: LO = f - IF; high side: LO = f + IF):"), this);
    layout->addWidget(caption);
    m_bands = new IfBandsModel(this);
    m_bandsView = new PlanTableView("ifBands", tr("Bands the receiver tunes"), this);
    m_bandsView->setModel(m_bands);
    m_bandsView->makeEditable();
    // A view does not take ownership of a delegate; making the view its parent gets it deleted
    // with the view.
    m_bandsView->setItemDelegateForColumn(IfBandsModel::Side, new SideDelegate(m_bandsView));
    m_bandsView->horizontalHeader()->setSectionResizeMode(IfBandsModel::TableFile, QHeaderView::Stretch);
    caption->setBuddy(m_bandsView);
    layout->addWidget(m_bandsView, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Band"), this);
    add->setObjectName(QStringLiteral("addBand"));
    auto* remove = new QPushButton(tr("&Remove Band"), this);
    remove->setObjectName(QStringLiteral("removeBand"));
    auto* browse = new QPushButton(tr("&Browse Table..."), this);
    browse->setObjectName(QStringLiteral("browseBandTable"));
    for (QPushButton* b : {add, remove, browse})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The braces stand for IfBandRow's own defaults: 88 to 108 with a channel of 0.2, high side,
    // no table file.
    connect(add, &QPushButton::clicked, this, [this] { m_bands->addBand({}); });
    connect(remove, &QPushButton::clicked, this,
            [this] { m_bands->removeBand(m_bandsView->currentIndex().row()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // With no current cell the first band is meant; the test below covers a list with no bands
        // at all. Bands are numbered from 1 for the user, so row 0 is "Band 1".
        const int row = m_bandsView->currentIndex().isValid() ? m_bandsView->currentIndex().row() : 0;
        if (row >= m_bands->rowCount())
            return;
        if (const auto path = m_files.openFile(this, tr("Level Table of Band %1").arg(row + 1),
                                               tr("Level tables (*.txt *.csv *.dat);;All files (*)")))
            m_bands->setData(m_bands->index(row, IfBandsModel::TableFile), *path, Qt::EditRole);
    });

    auto* form = new QFormLayout;
    ifMin = new NumberField("ifMin", tr("IF fro&m:"), QStringLiteral("1"), form, this);
    ifMin->declare(plan::FieldId::IfMin);
    ifMax = new NumberField("ifMax", tr("IF t&o:"), QStringLiteral("300"), form, this);
    ifMax->declare(plan::FieldId::IfMax);
    order = new NumberField("ifOrder", tr("Or&der without a level:"), QString::number(plan::kDefaultIfOrder),
                            form, this);
    order->declare(plan::FieldId::Order);
    floor = new NumberField("ifFloor", tr("Floor wit&h a table (dB):"), QStringLiteral("99"), form, this);
    floor->declare(plan::FieldId::Floor);
    layout->addLayout(form);
    auto* search = new QPushButton(tr("Sear&ch"), this);
    search->setObjectName(QStringLiteral("ifSearch"));
    layout->addWidget(search);
    connect(search, &QPushButton::clicked, this, &IfPanel::searchRequested);
    m_error = errorLabel(QStringLiteral("ifError"), this);
    layout->addWidget(m_error);
    // A refused cell uses the same label as the search's problems and, through showProblems(),
    // marks the zones shown as stale.
    connect(m_bands, &IfBandsModel::refused, this,
            [this](const QString& problem) { showProblems({problem}); });
    m_view = new IfZonesView(this);
    m_view->setObjectName(QStringLiteral("ifZonesView"));
    m_view->setAccessibleName(tr("Clean IF zones and what each band blocks"));
    layout->addWidget(m_view, 1);
    m_zones = new PlanRowsModel(
        {tr("IF from"), tr("IF to"), tr("Width"), tr("Closed below by"), tr("Closed above by")}, this);
    m_zonesView = new PlanTableView("ifZonesList", tr("Clean IF zones"), this);
    m_zonesView->setModel(m_zones);
    layout->addWidget(m_zonesView, 1);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("ifZoneDetails"));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_details);
    connect(m_zonesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IfPanel::showZoneDetails);
}

// As in LevelsPanel, all fields are read before any is tested, so each mistake is marked. The
// label below the button repeats the order's own message, or else gives a general line pointing to
// the fields. Success does not clear that label; show() does so when a plan arrives.
std::optional<IfValue> IfPanel::value()
{
    IfValue v;
    QStringList problems;
    const auto from = ifMin->read(false);
    const auto to = ifMax->read(false);
    const auto k = order->read(false);
    const auto fl = floor->read(false);
    // The order's rule is checked while a double (read()): 1e308 must never reach the conversion to int.
    if (!k)
        problems << order->error->text();
    if (!from || !to || !k || !fl || !problems.isEmpty()) {
        showProblems(problems.isEmpty() ? QStringList{tr("A value above is not valid.")} : problems);
        return std::nullopt;
    }
    v.ifMin = **from;
    v.ifMax = **to;
    v.order = static_cast<int>(**k);
    v.floor = **fl;
    for (const IfBandRow& row : m_bands->bands())
        v.bands.push_back(
            {{row.r0, row.r1, row.channel, row.high ? plan::Side::High : plan::Side::Low, nullptr},
             row.tableFile});
    return v;
}

void IfPanel::saveTo(PlannerSettings& s) const
{
    s.ifBands = m_bands->bands();
    s.ifMin = ifMin->edit->text();
    s.ifMax = ifMax->edit->text();
    s.ifOrder = order->edit->text();
    s.ifFloor = floor->edit->text();
}

// The remark in `dropped` goes last and stays in the error label until the next call of
// showProblems(), for instance by show().
void IfPanel::restoreFrom(const PlannerSettings& s)
{
    m_bands->setBands(s.ifBands);
    ifMin->edit->setText(s.ifMin);
    ifMax->edit->setText(s.ifMax);
    order->edit->setText(s.ifOrder);
    floor->edit->setText(s.ifFloor);
    if (!s.dropped.isEmpty())
        showProblems({s.dropped});
}

// Error text and staleness go together: any problem marks the zones drawn as stale, and an empty
// list clears both.
void IfPanel::showProblems(const QStringList& problems)
{
    m_error->setText(problems.join(u'\n'));
    m_error->setVisible(!problems.isEmpty());
    m_view->setStale(!problems.isEmpty());
}

// `plan` must not be null. It is shared with the drawing and kept here, because selectedZone() and
// showZoneDetails() use a row number as an index into its zones.
void IfPanel::show(std::shared_ptr<const plan::IfPlan> plan)
{
    showProblems({});
    m_plan = std::move(plan);
    std::vector<QVariantList> rows;
    for (const plan::CleanRange& z : m_plan->zones)
        rows.push_back({z.from, z.to, z.to - z.from, bound(z.below, "IF limit"), bound(z.above, "IF limit")});
    m_zones->setRows(std::move(rows));
    m_view->setPlan(m_plan);
    m_details->setText(m_plan->zones.empty() ? tr("No clean IF in this range.")
                                             : tr("Select a zone for its LO ranges."));
}

// Goes by the current cell. The row is checked against the plan as well as the index, so the
// lookup stays within the zones whatever the list holds.
std::optional<plan::CleanRange> IfPanel::selectedZone() const
{
    const QModelIndex current = m_zonesView->selectionModel()->currentIndex();
    if (!m_plan || !current.isValid() || current.row() >= static_cast<int>(m_plan->zones.size()))
        return std::nullopt;
    return m_plan->zones[static_cast<std::size_t>(current.row())];
}

void IfPanel::showZoneDetails()
{
    const QModelIndex current = m_zonesView->selectionModel()->currentIndex();
    if (!m_plan || !current.isValid() || current.row() >= static_cast<int>(m_plan->zones.size())) {
        m_view->setSelectedZone(std::nullopt);
        return;
    }
    m_view->setSelectedZone(current.row());
    const plan::CleanRange& z = m_plan->zones[static_cast<std::size_t>(current.row())];
    // A zone from 10 to 12 is described as centre 11, width 2.
    const double centre = (z.from + z.to) / 2;
    QStringList lines{tr("IF centre %1, width %2.").arg(shortNumber(centre), shortNumber(z.to - z.from))};
    // zoneLoRanges runs parallel to zones, one entry per zone, and is indexed without a check of
    // its own; inside an entry the position gives the band's number, counted from 1 in the text.
    const auto& ranges = m_plan->zoneLoRanges[static_cast<std::size_t>(current.row())];
    for (std::size_t b = 0; b < ranges.size(); ++b) {
        const plan::LoRange& lo = ranges[b];
        lines << tr("Band %1: LO from %2 to %3").arg(b + 1).arg(shortNumber(lo.from), shortNumber(lo.to));
    }
    m_details->setText(lines.join(u'\n'));
}

// Sends the levels to `state` at each change, nullopt included when a field is wrong. value()
// re-reads the drive and so clears an old refusal before `state` judges the new levels and can
// refuse again.
void LevelsPanel::attach(PlannerState& state)
{
    connect(this, &LevelsPanel::changed, &state, [this, &state] { state.setLevels(value()); });
    // A refusal can concern any part of the plan; only the two kinds about the drive are shown at
    // this panel's field, and the rest are passed over here.
    connect(&state, &PlannerState::refused, this, [this](const plan::Refusal& refusal) {
        if (refusal.kind == plan::Refusal::Kind::UnscalableDrive ||
            refusal.kind == plan::Refusal::Kind::DriveWithoutReference)
            refuseDrive(QString::fromStdString(refusal.text));
    });
    // Sent after connecting, so a refusal of these first levels already reaches the drive field.
    state.setLevels(value());
}

void WindowsPanel::attach(PlannerState& state)
{
    // With `state` as the context object the connection ends when either side is destroyed, so the
    // reference in the lambda is not used after that.
    connect(this, &WindowsPanel::bandwidthChanged, &state,
            [this, &state] { state.setBandwidth(bandwidth()); });
    // Connected before the first bandwidth is sent, so a plan that results from it is shown.
    connect(&state, &PlannerState::planChanged, this, &WindowsPanel::setPlan);
    state.setBandwidth(bandwidth());
}

} // namespace kalvo
