/*
 * Edits a mixer's level table together with the drive, floor and counting options, and passes them
 * on as one LevelsValue. Edits to the grid, the number fields and two of the check boxes end in
 * the signal changed; attach() answers it by handing value() to the planner state, and shows the
 * state's refusals of the drive beside that field. The reference drive lives in its own field,
 * outside the grid, so table() and value() put the two together and setTable() takes them apart.
 * Loading is only requested here, and its result comes back through showLoaded().
 */
#include "ui/planner/levels_panel.h"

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

LevelsPanel::LevelsPanel(FileDialogs& files, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), m_files(files), m_messages(messages)
{
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    auto* load = new QPushButton(tr("L&oad..."), this);
    load->setObjectName(QStringLiteral("loadTable"));
    auto* save = new QPushButton(tr("Sa&ve..."), this);
    save->setObjectName(QStringLiteral("saveTable"));
    m_tableFile = panel::note(QString(), this);
    m_tableFile->setObjectName(QStringLiteral("tableFile"));
    fileRow->addWidget(load);
    fileRow->addWidget(save);
    fileRow->addWidget(m_tableFile, 1);
    layout->addLayout(fileRow);
    auto* caption = panel::note(
        tr("Level grid, d&B below the wanted output; rows: input harmonic |M|, columns: LO harmonic "
           "|N|. An empty cell inside a row is negligible, ? is unknown; empty cells at a row's end are "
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
    m_gridError = panel::errorLabel(QStringLiteral("gridError"), this);
    layout->addWidget(m_gridError);

    auto* form = new QFormLayout;
    drive = new NumberField("drive", tr("Input &drive (dBm):"), QString(), form, this);
    drive->declare(plan::FieldId::Drive);
    pinRef = new NumberField("pinRef", tr("Reference drive (dB&m):"), QString(), form, this);
    floor = new NumberField("floor", tr("Floo&r (dB):"), QStringLiteral("99"), form, this);
    floor->declare(plan::FieldId::Floor);
    drive->edit->setPlaceholderText(tr("the table's reference"));
    layout->addLayout(form);
    countUnknown = new QCheckBox(tr("Products without a level &count as spurs"), this);
    countUnknown->setObjectName(QStringLiteral("countUnknown"));
    // Set before the connection below, so this default emits no change.
    countUnknown->setChecked(true);
    feedthrough = new QCheckBox(tr("Show LO and input &harmonics (M = 0 or N = 0)"), this);
    feedthrough->setObjectName(QStringLiteral("showFeedthrough"));
    // Within this class the name hide means this check box; hiding the panel itself takes
    // QWidget::hide().
    hide = new QCheckBox(tr("Hide prod&ucts under the floor (else faint)"), this);
    hide->setObjectName(QStringLiteral("hideUncounted"));
    for (QCheckBox* box : {countUnknown, feedthrough}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &LevelsPanel::changed);
    }
    // Kept out of the loop above: this box emits hideChanged and not changed, so toggling it does
    // not send new values to the state.
    layout->addWidget(hide);
    connect(hide, &QCheckBox::toggled, this, &LevelsPanel::hideChanged);
    for (NumberField* field : {drive, pinRef, floor})
        connect(field, &NumberField::edited, this, &LevelsPanel::changed);
    // An accepted edit takes down the message of an earlier refused one.
    connect(m_grid, &QAbstractItemModel::dataChanged, this, [this] {
        m_gridError->hide();
        emit changed();
    });
    // A whole new table arrives as a model reset, not as dataChanged, so it needs its own
    // connection.
    connect(m_grid, &QAbstractItemModel::modelReset, this, &LevelsPanel::changed);
    connect(m_grid, &LevelGridModel::refused, this, [this](const QString& problem) {
        m_gridError->setText(problem);
        m_gridError->show();
    });
    connect(load, &QPushButton::clicked, this, [this] {
        if (const auto path = m_files.openFile(this, tr("Load Level Table"),
                                               tr("Level tables (*.txt *.csv *.dat);;All files (*)")))
            emit loadRequested(*path);
    });
    connect(save, &QPushButton::clicked, this, &LevelsPanel::save);
    // Comes last because it fills m_tableFile and resets the grid, both of which must exist by
    // now.
    setTable({}, QString());
}

std::optional<LevelsValue> LevelsPanel::value()
{
    // The argument true lets a field stay blank: drive and reference are passed on as optionals,
    // while the floor must hold a number and is dereferenced twice. All three are read before the
    // test, so each mistake shows.
    const auto driveValue = drive->read(true);
    const auto ref = pinRef->read(true);
    const auto floorValue = floor->read(false);
    if (!driveValue || !ref || !floorValue)
        return std::nullopt;
    // Each call builds a new table, so a value handed out earlier does not change with later edits
    // of the grid.
    auto levels = std::make_shared<plan::LevelTable>(m_grid->table());
    levels->pinRef = *ref;
    return LevelsValue{std::move(levels), *driveValue, **floorValue, countUnknown->isChecked(),
                       feedthrough->isChecked()};
}

void LevelsPanel::refuseDrive(const QString& reason)
{
    drive->showProblem(reason);
}

plan::LevelTable LevelsPanel::table() const
{
    plan::LevelTable t = m_grid->table();
    // Parsed directly rather than through read(), so this const method marks no mistake. A blank
    // or unreadable text simply leaves pinRef empty; save() therefore checks the field first.
    t.pinRef = parseWholeNumber(pinRef->edit->text().trimmed().toStdString());
    return t;
}

void LevelsPanel::setTable(const plan::LevelTable& table, const QString& path)
{
    {
        const QSignalBlocker quiet(pinRef); // one plan for the whole table, below
        // The shortest form that reads back as the same double: 0.1 is shown as 0.1, not with
        // seventeen digits.
        pinRef->edit->setText(
            table.pinRef ? QString::number(*table.pinRef, 'g', QLocale::FloatingPointShortest) : QString());
    }
    m_tablePath = path;
    m_tableFile->setText(
        path.isEmpty() ? tr("A typical mixer; load your mixer's table or type into the grid.") : path);
    m_gridError->hide();
    // Must stay last: the reset emits changed, and a listener that calls value() then finds the
    // new reference drive and the new grid together.
    m_grid->setTable(table); // announces the change
}

// Returns whether the table was taken over. On an error nothing in the panel is touched, so grid,
// reference drive and path still belong together.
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
    // Differs from what save() writes only in the comma it passes as separator.
    return QByteArray::fromStdString(plan::writeLevelTable(table(), ','));
}

void LevelsPanel::saveTo(PlannerSettings& s) const
{
    // The reference drive travels inside the table as a number, so an unreadable entry there is
    // lost, while drive and floor are kept as typed.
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
    // Brings back the reference drive too, which has no setting of its own. A check box that flips
    // below emits changed again, so one restore can announce several changes.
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
    // A cancelled dialog ends here without a message.
    if (!path)
        return;
    if (const auto saved = saveChecked(*path, QByteArray::fromStdString(plan::writeLevelTable(table())));
        !saved) {
        m_messages.showMessage(tr("Save Level Table"),
                               tr("The table could not be written to %1: %2").arg(*path, saved.error()));
        return;
    }
    // Only after a successful write, so a failed one leaves the panel naming the previous file.
    m_tablePath = *path;
    m_tableFile->setText(*path);
}

void LevelsPanel::attach(PlannerState& state)
{
    // When a field has a mistake value() is empty, and the state is told so instead of keeping the
    // last good values unawares. With the state as context, the connection ends when either object
    // is destroyed.
    connect(this, &LevelsPanel::changed, &state, [this, &state] { state.setLevels(value()); });
    // Only the two refusals about the drive are shown here; other kinds pass without effect in
    // this panel.
    connect(&state, &PlannerState::refused, this, [this](const plan::Refusal& refusal) {
        if (refusal.kind == plan::Refusal::Kind::UnscalableDrive ||
            refusal.kind == plan::Refusal::Kind::DriveWithoutReference)
            refuseDrive(QString::fromStdString(refusal.text));
    });
    // Follows both connections, so a refusal of these first values already reaches the drive
    // field. It is needed because changes made before attach() were not heard by the state.
    state.setLevels(value());
}

} // namespace kalvo
