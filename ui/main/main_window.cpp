#include "ui/main/main_window.h"

#include "common/busy_cursor.h"
#include "common/window_front.h"
#include "ui/main/refusal_texts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace kalvo {

namespace {

// The shortest text that reads back as the same number: a value typed elsewhere, shown as typed.
QString shortestText(double v)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v);
    return QString::fromLatin1(text, static_cast<int>(written.ptr - text));
}

} // namespace

MainWindow::MainWindow(MainWindowServices services)
    : m_services(std::move(services)), m_chart(m_services.chart.release()),
      m_save(this, {m_services.saveDialog, m_services.platform.messages, m_services.platform.now,
                    m_services.saveProgressAfterMs})
{
    setObjectName(QStringLiteral("frmMain"));
    // A fixed single border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Brelic Kalvo"));
    m_controls = buildMainForm(this, *m_chart, this); // places the chart, which its widget then owns
    setCentralWidget(m_controls.client);
    m_chartView = std::make_unique<ChartView>(
        *m_chart, [this](const QString& text) { m_controls.selectedSpur->setText(text); });
    m_output = std::make_unique<OutputCommand>(
        this, m_controls, *m_chartView,
        OutputServices{m_services.platform.printers, m_services.platform.clipboard,
                       m_services.platform.messages, m_services.outputWaitMs});

    connect(m_controls.conversionButton, &QPushButton::clicked, this, &MainWindow::toggleConversion);
    connect(m_controls.unitButton, &QPushButton::clicked, this, &MainWindow::toggleUnit);
    connect(m_controls.viewAllButton, &QPushButton::clicked, this,
            [this] { openListWindow(m_viewAll, ListWindow::Kind::AllSpurs); });
    connect(m_controls.singlePointButton, &QPushButton::clicked, this,
            [this] { openListWindow(m_viewSps, ListWindow::Kind::SinglePointSpurs); });
    buildMenus();
}

MainWindow::~MainWindow()
{
    closeListWindows();
}

void MainWindow::buildMenus()
{
    buildMainMenus(menuBar());
    const std::pair<const char*, void (MainWindow::*)()> commands[] = {
        {"mnuFileSave", &MainWindow::saveToFile},        {"mnuFilePrint", &MainWindow::printResults},
        {"mnuCopy", &MainWindow::copyResults},           {"mnuToolsPlanner", &MainWindow::plannerRequested},
        {"mnuHelpText", &MainWindow::helpTextRequested}, {"mnuHelpAbout", &MainWindow::aboutRequested}};
    for (const auto& [name, command] : commands)
        connect(findChild<QAction*>(QLatin1String(name)), &QAction::triggered, this, command);
    connect(findChild<QAction*>(QStringLiteral("mnuFileExit")), &QAction::triggered, this, &QWidget::close);
    setFixedSize(centralWidget()->width(), centralWidget()->height() + menuBar()->sizeHint().height());
}

void MainWindow::load()
{
    m_chartView->initChart();
    m_conversionMode = ConversionMode::Down;
    m_frequencyUnit = FrequencyUnit::GHz;
    recalculate();
}

bool MainWindow::inputsAreStale() const
{
    return kalvo::inputsAreStale(m_snapshot, m_controls.fields.read().texts());
}

bool MainWindow::recalculate()
{
    QLineEdit* status = m_controls.statusLine;
    status->setText(QStringLiteral("Calculating.."));
    status->repaint();
    // Read once: the run and the snapshot it leaves behind come from the same texts.
    const FieldStrings texts = m_controls.fields.read();
    const SpurInputs inputs = readInputs(texts.texts(), m_conversionMode);
    std::optional<BusyCursor> busy(std::in_place);
    // The engine decides first whether it can run at all: a refused run changes nothing shown.
    SweepOutcome outcome = runSweep(inputs, kMaxPointsPerRun, m_services.allocatePoints);
    if (outcome.ok())
        showOutcome(std::move(outcome.result), inputs, takeSnapshot(texts.texts()));
    busy.reset();
    if (!outcome.ok())
        reportRefusal(outcome.refusal);
    status->setText(QStringLiteral("Ready for inputs"));
    status->repaint();
    if (outcome.ok())
        emit calculated(m_lastInputs);
    return outcome.ok();
}

void MainWindow::showOutcome(std::shared_ptr<const ResultSet> result, const SpurInputs& inputs,
                             const InputSnapshot& snapshot)
{
    m_chartView->prepareForCalculation();
    closeListWindows();
    m_controls.singlePointButton->hide();
    m_result = std::move(result);
    if (m_result->hasSinglePointSpur())
        m_controls.singlePointButton->show();
    m_chartView->showResults(m_result);
    m_snapshot = snapshot;
    m_lastInputs = inputs;
}

void MainWindow::reportRefusal(const SweepRefusal& refusal)
{
    const QString title = QStringLiteral("ERROR");
    if (refusal.kind != SweepError::HarmonicLimit) {
        m_services.platform.messages->showMessage(title, sweepRefusalMessage(refusal));
        m_controls.statusLine->setText(QStringLiteral("ERROR!"));
        return;
    }
    // Each exceeded limit in turn: its message, then its field set back to the highest harmonic.
    const std::tuple<bool, QLineEdit*, QString> limits[] = {
        {refusal.harmonics.mxExceeded, m_controls.fields.mxdata, mxLimitText()},
        {refusal.harmonics.nxExceeded, m_controls.fields.nxdata, nxLimitText()}};
    for (const auto& [exceeded, field, text] : limits) {
        if (!exceeded)
            continue;
        m_services.platform.messages->showMessage(title, text);
        field->setText(QStringLiteral("9"));
        m_controls.statusLine->setText(QStringLiteral("ERROR!"));
    }
}

bool MainWindow::busyWithOutput() const
{
    if (m_output->running())
        QApplication::beep(); // the picture is being taken; the request waits for the user
    return m_output->running();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const auto fields = m_controls.fields.all();
        const bool isField = std::find(fields.begin(), fields.end(), watched) != fields.end();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isField && !busyWithOutput())
            recalculate();
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The menu shortcuts work in every field: a text field must not take Ctrl+C (or S, P) for itself.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const char* name : {"mnuFileSave", "mnuFilePrint", "mnuCopy"})
            if (const auto* a = findChild<QAction*>(QLatin1String(name)); a && a->shortcut() == pressed)
                return true;
    }
    // Every key, Enter included, still reaches the field.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::saveToFile()
{
    if (!busyWithOutput())
        m_save.run(*m_result);
}

void MainWindow::printResults()
{
    runOutput(OutputCommand::Target::Printer);
}

void MainWindow::copyResults()
{
    runOutput(OutputCommand::Target::Clipboard);
}

void MainWindow::runOutput(OutputCommand::Target target)
{
    if (busyWithOutput())
        return; // one output at a time
    // The picture would show the old chart under the new field texts: a refused run outputs nothing.
    if (inputsAreStale() && !recalculate())
        return;
    m_output->run(target);
}

bool MainWindow::enterInputs(const SpurInputs& in)
{
    if (busyWithOutput())
        return false;
    const std::pair<QLineEdit*, double> fields[] = {{m_controls.fields.fo, in.fo},
                                                    {m_controls.fields.fsmin, in.fsmin},
                                                    {m_controls.fields.fsmax, in.fsmax},
                                                    {m_controls.fields.mxdata, in.mxdata},
                                                    {m_controls.fields.nxdata, in.nxdata}};
    for (const auto& [field, value] : fields)
        field->setText(shortestText(value));
    setConversion(in.conversion);
    return recalculate();
}

void MainWindow::toggleConversion()
{
    if (busyWithOutput())
        return;
    const ConversionMode previous = m_conversionMode;
    setConversion(previous == ConversionMode::Down ? ConversionMode::Up : ConversionMode::Down);
    // A refused run changes nothing shown: the caption must keep naming the chart's mode.
    if (!recalculate())
        setConversion(previous);
}

void MainWindow::setConversion(ConversionMode mode)
{
    m_conversionMode = mode;
    m_controls.conversionButton->setText(mode == ConversionMode::Down ? QStringLiteral("DOWN")
                                                                      : QStringLiteral("UP"));
}

void MainWindow::toggleUnit()
{
    m_frequencyUnit = m_frequencyUnit == FrequencyUnit::GHz ? FrequencyUnit::MHz : FrequencyUnit::GHz;
    m_controls.unitButton->setText(unitName());
    m_chartView->applyUnitTitles(m_frequencyUnit);
    emit unitChanged(m_frequencyUnit);
}

QString MainWindow::unitName() const
{
    return unitText(m_frequencyUnit);
}

void MainWindow::openListWindow(QPointer<ListWindow>& window, ListWindow::Kind kind)
{
    // Loaded once, from the result of that moment; opening it again only brings it to the front.
    if (!window) {
        window = new ListWindow(kind, m_result); // deletes itself when closed
        emit windowOpened(window);
    }
    bringToFront(window);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The dressed window is restored before anything closes.
    if (m_output->running() || (mayClose && !mayClose())) {
        event->ignore();
        return;
    }
    emit closing();
    closeListWindows();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeListWindows()
{
    // view_all first, then Form1; a closed list lets go of its result at once, not at the next event.
    discardWindow(m_viewAll);
    discardWindow(m_viewSps);
}

} // namespace kalvo
