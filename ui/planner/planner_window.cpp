#include "ui/planner/planner_window.h"

#include "common/checked_save.h"
#include "engine/input_parse.h"
#include "engine/message_text.h"

#include "plan/plan_text.h"
#include "plan/text_file.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/spectrum_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <variant>

namespace kalvo {
namespace {

constexpr int kGridSize = plan::kHighestUsedHarmonic + 1;

// The table a first start shows: levels of a typical double-balanced mixer, to be replaced by the user's.
constexpr const char* kTypicalMixer = "Pin_ref = -10\n"
                                      "99 26 35 39 50 41 53 49 51 42\n"
                                      "24 0 35 15 50 18 50 24 48 30\n"
                                      "73 73 74 70 71 64 69 64 69 62\n"
                                      "67 64 69 50 74 44 77 47 74 51\n"
                                      "86 90 86 88 90 86 90 85 90 85\n"
                                      "90 80 90 79 90 72 90 74 90 71\n"
                                      "99 99 95 99 99 99 99 99 99 99\n"
                                      "99 99 95 99 99 99 99 99 99 99\n";
const QString kErrorStyle = QStringLiteral("color: #b00000;");
// Restoring is kept prompt whatever the settings file holds: no one tunes this many bands at once.
constexpr int kMostStoredBands = 100;

// The planner's fields and cells read numbers as table files and options do; blanks around are allowed.
std::optional<double> readNumber(const QString& text)
{
    return parseWholeNumber(text.trimmed().toStdString());
}

// A level table file, or why it cannot be used, in the command line's words.
std::variant<plan::LevelTable, QString> readTableFile(const QString& path)
{
    auto read = plan::loadLevelTableFile(QFile::encodeName(path).toStdString());
    if (!read)
        return QString::fromStdString(read.error());
    return std::move(*read);
}

// What the user typed, shown in a message: a bounded piece with invisible characters made visible.
QString excerpt(const QString& text)
{
    return QString::fromStdString(quotedExcerpt(text.toStdString()));
}

// A field's value, with its mistake explained beside it; `valid` turns false on a mistake.
std::optional<double> fieldValue(QLineEdit* field, QLabel* error, bool optional, bool& valid,
                                 double lowest = -HUGE_VAL)
{
    const QString text = field->text().trimmed();
    QString problem;
    std::optional<double> v;
    if (text.isEmpty()) {
        if (!optional)
            problem = QObject::tr("a number is needed");
    } else {
        v = readNumber(text);
        if (!v)
            problem = QObject::tr("%1 is not a number ('.' is the decimal point)").arg(excerpt(text));
        else if (*v < lowest)
            problem = QObject::tr("must be at least %1").arg(lowest);
    }
    error->setText(problem);
    error->setVisible(!problem.isEmpty());
    field->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("background: #ffe0e0;"));
    if (!problem.isEmpty()) {
        valid = false;
        return std::nullopt;
    }
    return v;
}

QString boundText(const plan::Bound& b, const QString& edge)
{
    return QString::fromStdString(plan::boundText(b, edge.toStdString()));
}

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

QTableWidget* makeList(const char* name, const QStringList& headers, QWidget* parent)
{
    auto* list = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    list->setObjectName(QLatin1String(name));
    list->setHorizontalHeaderLabels(headers);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setAlternatingRowColors(true);
    return list;
}

void setRows(QTableWidget* list, const std::vector<QStringList>& rows)
{
    list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c)
            list->setItem(r, c, new QTableWidgetItem(rows[static_cast<std::size_t>(r)][c]));
    list->resizeColumnsToContents();
}

// An explanation above a control: wrapped, so the panel can be narrow.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* errorLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(kErrorStyle);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QString csvField(QString text)
{
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n'))
        return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

QString cellText(const QTableWidget* list, int row, int column)
{
    if (const QWidget* w = list->cellWidget(row, column))
        if (const auto* box = qobject_cast<const QComboBox*>(w))
            return box->currentText();
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

PlannerWindow::PlannerWindow(PlannerDialogs& dialogs, PlannerStore& store, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_dialogs(dialogs), m_store(store)
{
    setObjectName(QStringLiteral("frmPlanner"));
    setWindowTitle(tr("Spur Planner"));
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("plannerSplitter"));
    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = new PlanChart(left);
    m_chart->setObjectName(QStringLiteral("planChart"));
    leftLayout->addWidget(m_chart, 1);
    auto* chartBar = new QHBoxLayout;
    m_pinned = note(tr("Click a product to pin it; wheel or +/- to zoom, arrows to move."), left);
    m_pinned->setObjectName(QStringLiteral("pinnedDetails"));
    m_pinned->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* whole = new QPushButton(tr("&Whole Chart"), left);
    whole->setObjectName(QStringLiteral("wholeChart"));
    chartBar->addWidget(m_pinned, 1);
    chartBar->addWidget(whole);
    leftLayout->addLayout(chartBar);
    connect(whole, &QPushButton::clicked, m_chart, &PlanChart::showWhole);
    connect(m_chart, &PlanChart::productPinned, m_pinned, [this](const QString& details) {
        m_pinned->setText(QString(details).replace(u'\n', QStringLiteral("   ")));
    });
    connect(m_chart, &PlanChart::inputPicked, this,
            [this](double fin) { m_spectrumInput->setText(number(fin)); });

    m_tabs = new QTabWidget(m_splitter);
    m_tabs->setObjectName(QStringLiteral("plannerPanels"));
    m_tabs->addTab(buildLevelsPanel(), tr("&Levels"));
    m_tabs->addTab(buildWindowsPanel(), tr("&Windows"));
    m_tabs->addTab(buildSpectrumPanel(), tr("&Spectrum"));
    m_tabs->addTab(buildIfPanel(), tr("&IF Search"));
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setSizes({720, 480});
    setCentralWidget(m_splitter);
    buildMenus();
    resize(1200, 720);
    restoreSettings();
}

PlannerWindow::~PlannerWindow() = default;

void PlannerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuPlannerFile"));
    QAction* exportChart = file->addAction(tr("Export &Chart..."), this, &PlannerWindow::exportChart);
    exportChart->setObjectName(QStringLiteral("actExportChart"));
    QAction* exportTable = file->addAction(tr("Export &Table..."), this, &PlannerWindow::exportTable);
    exportTable->setObjectName(QStringLiteral("actExportTable"));
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("actClosePlanner"));
    close->setShortcut(QKeySequence::Close);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("mnuPlannerEdit"));
    QAction* copy = edit->addAction(tr("&Copy"), this, &PlannerWindow::copy);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
}

QWidget* PlannerWindow::buildLevelsPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    auto* files = new QHBoxLayout;
    auto* load = new QPushButton(tr("L&oad..."), panel);
    load->setObjectName(QStringLiteral("loadTable"));
    auto* save = new QPushButton(tr("Sa&ve..."), panel);
    save->setObjectName(QStringLiteral("saveTable"));
    m_tableFile = note(tr("A typical mixer; load your mixer's table or type into the grid."), panel);
    m_tableFile->setObjectName(QStringLiteral("tableFile"));
    files->addWidget(load);
    files->addWidget(save);
    files->addWidget(m_tableFile, 1);
    layout->addLayout(files);

    layout->addWidget(note(tr("dB below the wanted output; rows: input harmonic |M|, columns: LO harmonic "
                              "|N|. An empty cell inside a row is negligible; empty cells at a row's end "
                              "are unknown."),
                           panel));
    m_grid = new QTableWidget(kGridSize, kGridSize, panel);
    m_grid->setObjectName(QStringLiteral("levelGrid"));
    QStringList labels;
    for (int k = 0; k < kGridSize; ++k)
        labels << QString::number(k);
    m_grid->setHorizontalHeaderLabels(labels);
    m_grid->setVerticalHeaderLabels(labels);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);
    m_gridError = errorLabel("gridError", panel);
    layout->addWidget(m_gridError);

    auto* form = new QFormLayout;
    auto addField = [&](const char* name, const QString& label, QLineEdit*& field, QLabel*& error,
                        const char* errorName, const QString& text) {
        field = new QLineEdit(text, panel);
        field->setObjectName(QLatin1String(name));
        error = errorLabel(errorName, panel);
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(error, 1);
        form->addRow(label, row);
        connect(field, &QLineEdit::textChanged, this, &PlannerWindow::recompute);
    };
    addField("drive", tr("Input drive (dBm):"), m_drive, m_driveError, "driveError", QString());
    addField("pinRef", tr("Reference drive (dBm):"), m_pinRef, m_pinRefError, "pinRefError", QString());
    addField("floor", tr("Floor (dB):"), m_floor, m_floorError, "floorError", QStringLiteral("99"));
    m_drive->setPlaceholderText(tr("the table's reference"));
    layout->addLayout(form);
    m_countUnknown = new QCheckBox(tr("Products without a level &count as spurs"), panel);
    m_countUnknown->setObjectName(QStringLiteral("countUnknown"));
    m_countUnknown->setChecked(true);
    m_feedthrough = new QCheckBox(tr("Show LO and input &harmonics (M = 0 or N = 0)"), panel);
    m_feedthrough->setObjectName(QStringLiteral("showFeedthrough"));
    m_hideUncounted = new QCheckBox(tr("&Hide products under the floor (else faint)"), panel);
    m_hideUncounted->setObjectName(QStringLiteral("hideUncounted"));
    for (QCheckBox* box : {m_countUnknown, m_feedthrough, m_hideUncounted}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &PlannerWindow::recompute);
    }
    connect(m_grid, &QTableWidget::cellChanged, this, [this] {
        if (!m_filling)
            recompute();
    });
    connect(load, &QPushButton::clicked, this, [this] {
        if (const auto path = m_dialogs.openFile(this, tr("Load Level Table"),
                                                 tr("Level tables (*.txt *.csv *.dat);;All files (*)")))
            loadTableFile(*path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const auto path =
            m_dialogs.saveFile(this, tr("Save Level Table"), tr("Level tables (*.txt);;All files (*)"));
        if (!path)
            return;
        const std::string text = plan::writeLevelTable(levelTable());
        if (const auto saved = saveChecked(*path, QByteArray::fromStdString(text)); !saved) {
            m_dialogs.showError(this, tr("Save Level Table"),
                                tr("The table could not be written to %1: %2").arg(*path, saved.error()));
            return;
        }
        setTablePath(*path);
    });
    return panel;
}

QWidget* PlannerWindow::buildWindowsPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout;
    auto* bandwidthLabel = new QLabel(tr("Channel &bandwidth:"), panel);
    row->addWidget(bandwidthLabel);
    m_bandwidthField = new QLineEdit(QStringLiteral("0.1"), panel);
    bandwidthLabel->setBuddy(m_bandwidthField);
    m_bandwidthField->setObjectName(QStringLiteral("bandwidth"));
    row->addWidget(m_bandwidthField);
    m_bandwidthError = errorLabel("bandwidthError", panel);
    row->addWidget(m_bandwidthError, 1);
    layout->addLayout(row);
    connect(m_bandwidthField, &QLineEdit::textChanged, this, &PlannerWindow::recompute);

    layout->addWidget(note(tr("Clean output windows (channel centres no counted spur reaches):"), panel));
    m_windowsList = makeList(
        "windowsList",
        {tr("Centre from"), tr("Centre to"), tr("Width"), tr("Closed below by"), tr("Closed above by")},
        panel);
    layout->addWidget(m_windowsList, 2);
    layout->addWidget(note(tr("Clean inputs (no counted spur in the output band):"), panel));
    m_inputsList = makeList(
        "inputsList", {tr("Fin from"), tr("Fin to"), tr("Closed below by"), tr("Closed above by")}, panel);
    layout->addWidget(m_inputsList, 1);
    layout->addWidget(note(tr("Co-channel crossings (within half a channel of the wanted output):"), panel));
    m_crossingsList =
        makeList("crossingsList",
                 {tr("M"), tr("N"), tr("Fin from"), tr("Fin to"), tr("Fin exact"), tr("dB below")}, panel);
    layout->addWidget(m_crossingsList, 1);
    m_activeWindowsList = m_windowsList;

    auto highlight = [this](QTableWidget* list) {
        m_activeWindowsList = list;
        const int row = list->currentRow();
        if (row < 0) {
            m_chart->setHighlight(std::nullopt, std::nullopt);
            return;
        }
        const auto r = static_cast<std::size_t>(row);
        if (list == m_windowsList && r < m_windows.size())
            m_chart->setHighlight(std::nullopt, std::pair{m_windows[r].from - m_bandwidth / 2,
                                                          m_windows[r].to + m_bandwidth / 2});
        else if (list == m_inputsList && r < m_cleanInputs.size())
            m_chart->setHighlight(std::pair{m_cleanInputs[r].from, m_cleanInputs[r].to}, std::nullopt);
        else if (list == m_crossingsList && r < m_crossings.size())
            m_chart->setHighlight(std::pair{m_crossings[r].finMin, m_crossings[r].finMax}, std::nullopt);
    };
    for (QTableWidget* list : {m_windowsList, m_inputsList, m_crossingsList})
        connect(list, &QTableWidget::itemSelectionChanged, this, [list, highlight] { highlight(list); });
    return panel;
}

QWidget* PlannerWindow::buildSpectrumPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout;
    auto* inputLabel = new QLabel(tr("I&nput frequency (or click the chart):"), panel);
    row->addWidget(inputLabel);
    m_spectrumInput = new QLineEdit(panel);
    inputLabel->setBuddy(m_spectrumInput);
    m_spectrumInput->setObjectName(QStringLiteral("spectrumInput"));
    row->addWidget(m_spectrumInput);
    m_spectrumError = errorLabel("spectrumError", panel);
    row->addWidget(m_spectrumError, 1);
    layout->addLayout(row);
    m_spectrum = new SpectrumView(panel);
    m_spectrum->setObjectName(QStringLiteral("spectrumView"));
    layout->addWidget(m_spectrum, 2);
    m_spectrumList =
        makeList("spectrumList", {tr("M"), tr("N"), tr("Fout"), tr("dB below"), tr("Counted")}, panel);
    layout->addWidget(m_spectrumList, 1);
    connect(m_spectrumInput, &QLineEdit::textChanged, this, &PlannerWindow::showSpectrum);
    return panel;
}

QWidget* PlannerWindow::buildIfPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(
        note(tr("Bands the receiver tunes (low side: LO = f - IF; high side: LO = f + IF):"), panel));
    m_ifBands = new QTableWidget(0, 5, panel);
    m_ifBands->setObjectName(QStringLiteral("ifBands"));
    m_ifBands->setHorizontalHeaderLabels(
        {tr("From"), tr("To"), tr("Channel"), tr("Side"), tr("Level table file")});
    m_ifBands->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_ifBands, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Band"), panel);
    add->setObjectName(QStringLiteral("addBand"));
    auto* remove = new QPushButton(tr("&Remove Band"), panel);
    remove->setObjectName(QStringLiteral("removeBand"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addIfBand({}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_ifBands->currentRow() >= 0)
            m_ifBands->removeRow(m_ifBands->currentRow());
    });

    auto* form = new QFormLayout;
    auto field = [&](const char* name, const QString& text) {
        auto* f = new QLineEdit(text, panel);
        f->setObjectName(QLatin1String(name));
        return f;
    };
    m_ifMin = field("ifMin", QStringLiteral("1"));
    m_ifMax = field("ifMax", QStringLiteral("300"));
    m_ifOrder = field("ifOrder", QString::number(plan::kDefaultIfOrder));
    m_ifFloor = field("ifFloor", QStringLiteral("99"));
    form->addRow(tr("IF from:"), m_ifMin);
    form->addRow(tr("IF to:"), m_ifMax);
    form->addRow(tr("Order without a table:"), m_ifOrder);
    form->addRow(tr("Floor with a table (dB):"), m_ifFloor);
    layout->addLayout(form);
    auto* search = new QPushButton(tr("Sea&rch"), panel);
    search->setObjectName(QStringLiteral("ifSearch"));
    layout->addWidget(search);
    connect(search, &QPushButton::clicked, this, &PlannerWindow::runIfSearch);
    m_ifError = errorLabel("ifError", panel);
    layout->addWidget(m_ifError);
    m_ifView = new IfZonesView(panel);
    m_ifView->setObjectName(QStringLiteral("ifZonesView"));
    layout->addWidget(m_ifView, 1);
    m_ifZones = makeList(
        "ifZonesList",
        {tr("IF from"), tr("IF to"), tr("Width"), tr("Closed below by"), tr("Closed above by")}, panel);
    layout->addWidget(m_ifZones, 1);
    m_ifDetails = new QLabel(panel);
    m_ifDetails->setObjectName(QStringLiteral("ifZoneDetails"));
    m_ifDetails->setWordWrap(true);
    m_ifDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_ifDetails);
    connect(m_ifZones, &QTableWidget::itemSelectionChanged, this, &PlannerWindow::showZoneDetails);
    return panel;
}

void PlannerWindow::addIfBand(const QStringList& fields)
{
    const int row = m_ifBands->rowCount();
    m_ifBands->insertRow(row);
    const QStringList defaults{QStringLiteral("88"), QStringLiteral("108"), QStringLiteral("0.2")};
    for (int c = 0; c < 3; ++c)
        m_ifBands->setItem(row, c, new QTableWidgetItem(fields.size() > c ? fields[c] : defaults[c]));
    auto* side = new QComboBox(m_ifBands);
    side->addItems({QStringLiteral("low"), QStringLiteral("high")});
    side->setCurrentText(fields.size() > 3 ? fields[3] : QStringLiteral("high"));
    m_ifBands->setCellWidget(row, 3, side);
    m_ifBands->setItem(row, 4, new QTableWidgetItem(fields.size() > 4 ? fields[4] : QString()));
}

void PlannerWindow::followInputs(const SpurInputs& inputs)
{
    m_inputs = inputs;
    m_haveInputs = true;
    recompute();
}

void PlannerWindow::setUnit(const QString& unit)
{
    m_unit = unit;
    recompute();
}

plan::LevelTable PlannerWindow::levelTable() const
{
    plan::LevelTable table = m_table;
    table.rows.clear();
    for (int i = 0; i < kGridSize; ++i) {
        std::vector<double> row;
        int last = -1;
        for (int j = 0; j < kGridSize; ++j)
            if (const QTableWidgetItem* item = m_grid->item(i, j); item && !item->text().trimmed().isEmpty())
                last = j;
        for (int j = 0; j <= last; ++j) {
            const QTableWidgetItem* item = m_grid->item(i, j);
            const std::optional<double> v = item ? readNumber(item->text()) : std::nullopt;
            row.push_back(v.value_or(plan::kNegligible));
        }
        table.rows.push_back(std::move(row));
    }
    // Trailing empty rows are no part of the table.
    while (!table.rows.empty() && table.rows.back().empty())
        table.rows.pop_back();
    if (const std::optional<double> ref = readNumber(m_pinRef->text()))
        table.pinRef = ref;
    else
        table.pinRef.reset();
    return table;
}

void PlannerWindow::fillGrid(const plan::LevelTable& table)
{
    m_filling = true;
    m_grid->clearContents();
    for (int i = 0; i < kGridSize && i < static_cast<int>(table.rows.size()); ++i) {
        const auto& row = table.rows[static_cast<std::size_t>(i)];
        for (int j = 0; j < kGridSize && j < static_cast<int>(row.size()); ++j)
            m_grid->setItem(i, j, new QTableWidgetItem(number(row[static_cast<std::size_t>(j)])));
    }
    m_filling = false;
    m_table = table;
    {
        const QSignalBlocker quiet(m_pinRef); // one recalculation below, not two
        m_pinRef->setText(table.pinRef ? number(*table.pinRef) : QString());
    }
    recompute();
}

bool PlannerWindow::loadTableFile(const QString& path)
{
    auto read = readTableFile(path);
    if (const auto* problem = std::get_if<QString>(&read)) {
        m_dialogs.showError(this, tr("Load Level Table"), tr("%1. The table in use is kept.").arg(*problem));
        return false;
    }
    fillGrid(std::get<plan::LevelTable>(read));
    setTablePath(path);
    return true;
}

void PlannerWindow::setTablePath(const QString& path)
{
    m_tablePath = path;
    m_tableFile->setText(
        path.isEmpty() ? tr("A typical mixer; load your mixer's table or type into the grid.") : path);
}

void PlannerWindow::recompute()
{
    if (!m_haveInputs || !m_grid || !m_bandwidthField || !m_spectrumInput)
        return;
    bool valid = true;
    const std::optional<double> drive = fieldValue(m_drive, m_driveError, true, valid);
    const std::optional<double> pinRef = fieldValue(m_pinRef, m_pinRefError, true, valid);
    const std::optional<double> floor = fieldValue(m_floor, m_floorError, false, valid);
    const std::optional<double> bandwidth = fieldValue(m_bandwidthField, m_bandwidthError, false, valid, 0);
    if (valid && drive && !pinRef) {
        m_driveError->setText(tr("needs a reference drive to scale from"));
        m_driveError->show();
        valid = false;
    }
    QStringList badCells;
    for (int i = 0; i < kGridSize; ++i)
        for (int j = 0; j < kGridSize; ++j)
            if (QTableWidgetItem* item = m_grid->item(i, j)) {
                const std::optional<double> level = readNumber(item->text());
                const bool bad = !item->text().trimmed().isEmpty() && !level;
                // The grid reads as a heat map in the chart's colours; a mistake in red on pink.
                QColor shade;
                if (bad)
                    shade = QColor(255, 224, 224);
                else if (level && *level < plan::kNegligible)
                    shade = levelColour({plan::LevelKind::Known, *level}).lighter(175);
                m_filling = true;
                item->setData(Qt::BackgroundRole, shade.isValid() ? QVariant(shade) : QVariant());
                item->setData(Qt::ForegroundRole, bad ? QVariant(QColor(176, 0, 0)) : QVariant());
                m_filling = false;
                if (bad)
                    badCells << tr("|M| %1, |N| %2: %3").arg(i).arg(j).arg(excerpt(item->text()));
            }
    m_gridError->setText(
        badCells.isEmpty() ? QString() : tr("Not a number: %1").arg(badCells.join(QStringLiteral("; "))));
    m_gridError->setVisible(!badCells.isEmpty());
    // A mistake keeps the last good picture.
    if (!valid || !badCells.isEmpty())
        return;

    m_table = levelTable();
    m_levels = {&m_table, drive, *floor, m_countUnknown->isChecked()};
    m_bandwidth = *bandwidth;
    plan::SegmentResult result =
        plan::computeSegments({m_inputs, {}, {}, m_feedthrough->isChecked()}, m_levels);
    if (result.error == plan::PlanError::UnscalableDrive) {
        m_driveError->setText(
            QString::fromStdString(plan::unscalableLevelText(m_table, *drive, result.unscalable)));
        m_driveError->show();
        return;
    }
    if (!result.ok())
        return;
    m_segments = std::move(result);
    m_windows = plan::cleanOutputWindows(m_segments, m_bandwidth);
    m_cleanInputs = plan::cleanInputRanges(m_segments, m_inputs);
    m_crossings = plan::coChannelCrossings(m_segments, m_inputs, m_levels, m_bandwidth);
    m_chart->setPlan(m_inputs, m_segments, m_crossings, m_hideUncounted->isChecked(), m_unit);
    m_chart->setHighlight(std::nullopt, std::nullopt);

    std::vector<QStringList> rows;
    for (const plan::CleanRange& w : m_windows)
        rows.push_back({number(w.from), number(w.to), number(w.to - w.from),
                        boundText(w.below, tr("band edge")), boundText(w.above, tr("band edge"))});
    setRows(m_windowsList, rows);
    rows.clear();
    for (const plan::CleanRange& r : m_cleanInputs)
        rows.push_back({number(r.from), number(r.to), boundText(r.below, tr("band edge")),
                        boundText(r.above, tr("band edge"))});
    setRows(m_inputsList, rows);
    rows.clear();
    for (const plan::Crossing& c : m_crossings)
        rows.push_back(
            {QString::number(c.product.m), QString::number(c.product.n), number(c.finMin), number(c.finMax),
             c.finExact ? number(*c.finExact) : QString(),
             c.level.kind == plan::LevelKind::Unknown ? tr("unknown") : number(c.level.suppression)});
    setRows(m_crossingsList, rows);
    showSpectrum();
}

void PlannerWindow::showSpectrum()
{
    if (!m_haveInputs || !m_spectrum)
        return;
    bool valid = true;
    std::optional<double> fin = fieldValue(m_spectrumInput, m_spectrumError, true, valid);
    if (!valid)
        return;
    if (!fin)
        fin = (m_inputs.fsmin + m_inputs.fsmax) / 2;
    std::vector<SpectrumLine> lines = spectrumAt(m_inputs, m_segments, m_levels, *fin);
    std::vector<QStringList> rows;
    for (const SpectrumLine& l : lines)
        rows.push_back({QString::number(l.product.m), QString::number(l.product.n), number(l.fout),
                        l.wanted                                   ? tr("wanted")
                        : l.level.kind == plan::LevelKind::Unknown ? tr("unknown")
                                                                   : number(l.level.suppression),
                        l.counted ? tr("yes") : tr("no")});
    setRows(m_spectrumList, rows);
    m_spectrum->setSpectrum(std::move(lines), m_segments.band, *fin, m_unit);
}

void PlannerWindow::runIfSearch()
{
    plan::IfSearchInputs in;
    QStringList problems;
    auto value = [&](QLineEdit* field, const QString& name) {
        const std::optional<double> v = readNumber(field->text());
        if (!v)
            problems << tr("%1: %2 is not a number").arg(name, excerpt(field->text()));
        return v.value_or(0);
    };
    in.ifMin = value(m_ifMin, tr("IF from"));
    in.ifMax = value(m_ifMax, tr("IF to"));
    const std::optional<double> order = readNumber(m_ifOrder->text());
    in.floor = value(m_ifFloor, tr("floor"));
    // Checked while a double: 1e308 must never reach the conversion to int.
    if (!order || *order != std::floor(*order) || *order < 0 || *order > plan::kHighestUsedHarmonic)
        problems
            << tr("the order must be a whole number from 0 to 9, not %1").arg(excerpt(m_ifOrder->text()));
    else
        in.order = static_cast<int>(*order);
    if (problems.isEmpty() && in.ifMin > in.ifMax)
        problems << tr("IF from is above IF to");
    std::map<QString, std::shared_ptr<const plan::LevelTable>> tables;
    for (int r = 0; r < m_ifBands->rowCount(); ++r) {
        plan::IfBand band;
        const QString name = tr("band %1").arg(r + 1);
        band.r0 = readNumber(cellText(m_ifBands, r, 0)).value_or(NAN);
        band.r1 = readNumber(cellText(m_ifBands, r, 1)).value_or(NAN);
        band.bandwidth = readNumber(cellText(m_ifBands, r, 2)).value_or(NAN);
        band.side = cellText(m_ifBands, r, 3) == QStringLiteral("low") ? plan::Side::Low : plan::Side::High;
        if (!std::isfinite(band.r0) || !std::isfinite(band.r1) || !std::isfinite(band.bandwidth))
            problems << tr("%1: the edges and the channel must be numbers").arg(name);
        else if (band.r0 > band.r1 || band.bandwidth < 0)
            problems << tr("%1: 'from' must not be above 'to', nor the channel negative").arg(name);
        const QString path = cellText(m_ifBands, r, 4).trimmed();
        if (!path.isEmpty()) {
            auto& table = tables[path];
            if (!table) {
                auto read = readTableFile(path);
                if (const auto* problem = std::get_if<QString>(&read)) {
                    problems << tr("%1: %2").arg(name, *problem);
                    continue;
                }
                table = std::make_shared<const plan::LevelTable>(std::get<plan::LevelTable>(std::move(read)));
            }
            band.table = table;
        }
        in.bands.push_back(std::move(band));
    }
    if (m_ifBands->rowCount() == 0)
        problems << tr("add a band to search for");
    m_ifError->setText(problems.join(QStringLiteral("\n")));
    m_ifError->setVisible(!problems.isEmpty());
    if (!problems.isEmpty())
        return;
    IfPicture picture = searchIfPicture(in);
    m_ifSearched = in.bands;
    std::vector<QStringList> rows;
    for (const plan::CleanRange& z : picture.zones)
        rows.push_back({number(z.from), number(z.to), number(z.to - z.from),
                        boundText(z.below, tr("IF limit")), boundText(z.above, tr("IF limit"))});
    setRows(m_ifZones, rows);
    m_ifView->setPicture(std::move(picture));
    m_ifDetails->setText(rows.empty() ? tr("No clean IF in this range.")
                                      : tr("Select a zone for its LO ranges."));
}

void PlannerWindow::showZoneDetails()
{
    const int row = m_ifZones->currentRow();
    const auto& zones = m_ifView->picture().zones;
    if (row < 0 || row >= static_cast<int>(zones.size())) {
        m_ifView->setSelectedZone(std::nullopt);
        return;
    }
    m_ifView->setSelectedZone(row);
    const plan::CleanRange& z = zones[static_cast<std::size_t>(row)];
    const double centre = (z.from + z.to) / 2;
    QStringList lines{tr("IF centre %1, width %2.").arg(number(centre), number(z.to - z.from))};
    for (std::size_t b = 0; b < m_ifSearched.size(); ++b) {
        const plan::IfBand& band = m_ifSearched[b];
        const double sign = band.side == plan::Side::Low ? -1 : 1;
        lines << tr("Band %1: LO from %2 to %3")
                     .arg(b + 1)
                     .arg(number(band.r0 + sign * centre), number(band.r1 + sign * centre));
    }
    m_ifDetails->setText(lines.join(u'\n'));
}

QTableWidget* PlannerWindow::shownList() const
{
    switch (m_tabs->currentIndex()) {
    case 0:
        return m_grid;
    case 1:
        return m_activeWindowsList;
    case 2:
        return m_spectrumList;
    default:
        return m_ifZones;
    }
}

void PlannerWindow::exportChart()
{
    const auto path = m_dialogs.saveFile(this, tr("Export Chart"),
                                         tr("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
    if (!path)
        return;
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg") &&
        suffix != QStringLiteral("pdf")) {
        m_dialogs.showError(this, tr("Export Chart"),
                            tr("Name the file with .png, .svg or .pdf at its end."));
        return;
    }
    const auto size = m_dialogs.exportSize(this, m_chart->size().expandedTo(QSize(800, 500)));
    if (!size)
        return;
    const QRect area(QPoint(0, 0), *size);
    const auto saved = saveChecked(*path, [&](QIODevice& file) {
        if (suffix == QStringLiteral("png")) {
            QImage image(*size, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            m_chart->render(painter, area);
            painter.end();
            return image.save(&file, "PNG");
        }
        if (suffix == QStringLiteral("svg")) {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(*size);
            svg.setViewBox(area);
            svg.setTitle(tr("Kalvo spur plan"));
            QPainter painter(&svg);
            m_chart->render(painter, area);
            return painter.end();
        }
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(size->width() * 0.75, size->height() * 0.75), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setTitle(tr("Kalvo spur plan"));
        QPainter painter(&pdf);
        m_chart->render(painter, area);
        return painter.end();
    });
    if (!saved)
        m_dialogs.showError(this, tr("Export Chart"),
                            tr("The chart could not be written to %1: %2").arg(*path, saved.error()));
}

void PlannerWindow::exportTable()
{
    const auto path = m_dialogs.saveFile(this, tr("Export Table"), tr("CSV files (*.csv);;All files (*)"));
    if (!path)
        return;
    const QTableWidget* list = shownList();
    QStringList lines;
    QStringList header;
    if (list == m_grid)
        header << QStringLiteral("|M|\\|N|");
    for (int c = 0; c < list->columnCount(); ++c)
        header << csvField(list->horizontalHeaderItem(c) ? list->horizontalHeaderItem(c)->text() : QString());
    lines << header.join(u',');
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        if (list == m_grid)
            cells << QString::number(r);
        for (int c = 0; c < list->columnCount(); ++c)
            cells << csvField(cellText(list, r, c));
        lines << cells.join(u',');
    }
    if (const auto saved = saveChecked(*path, (lines.join(u'\n') + u'\n').toUtf8()); !saved)
        m_dialogs.showError(this, tr("Export Table"),
                            tr("The table could not be written to %1: %2").arg(*path, saved.error()));
}

void PlannerWindow::copy()
{
    if (auto* list = qobject_cast<QTableWidget*>(focusWidget())) {
        QStringList lines;
        for (int r = 0; r < list->rowCount(); ++r) {
            bool selected = false;
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) {
                if (const QTableWidgetItem* item = list->item(r, c); item && item->isSelected())
                    selected = true;
                cells << cellText(list, r, c);
            }
            if (selected)
                lines << cells.join(u'\t');
        }
        if (!lines.isEmpty()) {
            QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
            return;
        }
    }
    QImage image(m_chart->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    m_chart->render(painter, QRect(QPoint(0, 0), m_chart->size()));
    painter.end();
    QGuiApplication::clipboard()->setImage(image);
}

void PlannerWindow::saveSettings()
{
    PlannerStore::Values v;
    v[QStringLiteral("Geometry")] = QString::fromLatin1(saveGeometry().toBase64());
    v[QStringLiteral("Splitter")] = QString::fromLatin1(m_splitter->saveState().toBase64());
    v[QStringLiteral("Panel")] = QString::number(m_tabs->currentIndex());
    v[QStringLiteral("TableFile")] = m_tablePath;
    v[QStringLiteral("Table")] = QString::fromStdString(plan::writeLevelTable(levelTable()));
    v[QStringLiteral("Drive")] = m_drive->text();
    v[QStringLiteral("Floor")] = m_floor->text();
    v[QStringLiteral("CountUnknown")] =
        m_countUnknown->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    v[QStringLiteral("Feedthrough")] = m_feedthrough->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    v[QStringLiteral("HideUncounted")] =
        m_hideUncounted->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    v[QStringLiteral("Bandwidth")] = m_bandwidthField->text();
    QStringList bands;
    for (int r = 0; r < m_ifBands->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << cellText(m_ifBands, r, c);
        bands << cells.join(QStringLiteral("\t"));
    }
    v[QStringLiteral("IfBands")] = bands.join(u'\n');
    v[QStringLiteral("IfMin")] = m_ifMin->text();
    v[QStringLiteral("IfMax")] = m_ifMax->text();
    v[QStringLiteral("IfOrder")] = m_ifOrder->text();
    v[QStringLiteral("IfFloor")] = m_ifFloor->text();
    m_store.save(v);
}

void PlannerWindow::restoreSettings()
{
    const PlannerStore::Values v = m_store.load();
    auto text = [&](const char* key, QLineEdit* field) {
        if (v.contains(QLatin1String(key)))
            field->setText(v.value(QLatin1String(key)));
    };
    auto flag = [&](const char* key, QCheckBox* box) {
        if (v.contains(QLatin1String(key)))
            box->setChecked(v.value(QLatin1String(key)) == QStringLiteral("1"));
    };
    if (v.contains(QStringLiteral("Geometry")))
        restoreGeometry(QByteArray::fromBase64(v.value(QStringLiteral("Geometry")).toLatin1()));
    if (v.contains(QStringLiteral("Splitter")))
        m_splitter->restoreState(QByteArray::fromBase64(v.value(QStringLiteral("Splitter")).toLatin1()));
    m_tabs->setCurrentIndex(v.value(QStringLiteral("Panel"), QStringLiteral("0")).toInt());
    const QString stored = v.value(QStringLiteral("Table"), QString::fromLatin1(kTypicalMixer));
    // A stored table that no longer reads (or that no table file could be) gives way to the typical mixer,
    // not to an empty grid.
    auto read = static_cast<std::uint64_t>(stored.size()) <= plan::kTextFileLimit
                    ? plan::readLevelTable(stored.toStdString())
                    : std::variant<plan::LevelTable, plan::TableError>(plan::TableError{});
    if (!std::holds_alternative<plan::LevelTable>(read))
        read = plan::readLevelTable(kTypicalMixer);
    if (const auto* levels = std::get_if<plan::LevelTable>(&read))
        fillGrid(*levels);
    // Older settings hold the label's text here; only a path is taken as one.
    const QString tablePath = v.value(QStringLiteral("TableFile"));
    setTablePath(tablePath.startsWith(QStringLiteral("A typical mixer")) ? QString() : tablePath);
    text("Drive", m_drive);
    text("Floor", m_floor);
    text("Bandwidth", m_bandwidthField);
    flag("CountUnknown", m_countUnknown);
    flag("Feedthrough", m_feedthrough);
    flag("HideUncounted", m_hideUncounted);
    text("IfMin", m_ifMin);
    text("IfMax", m_ifMax);
    text("IfOrder", m_ifOrder);
    text("IfFloor", m_ifFloor);
    const QString bands = v.value(QStringLiteral("IfBands"), QStringLiteral("88\t108\t0.2\thigh\t"));
    // Counted without splitting the whole text, which may be huge.
    qsizetype restored = 0, storedBands = 0, from = 0;
    while (from < bands.size()) {
        qsizetype end = bands.indexOf(u'\n', from);
        if (end < 0)
            end = bands.size();
        if (end > from) {
            ++storedBands;
            if (restored < kMostStoredBands) {
                addIfBand(bands.mid(from, std::min<qsizetype>(end - from, 4096)).split(u'\t'));
                ++restored;
            }
        }
        from = end + 1;
    }
    if (storedBands > restored) {
        m_ifError->setText(tr("The settings held %1 IF bands; the first %2 were restored, the rest dropped.")
                               .arg(storedBands)
                               .arg(restored));
        m_ifError->show();
    }
}

void PlannerWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
}

} // namespace kalvo
