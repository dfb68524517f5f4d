#include "ui/main/main_window.h"

#include "common/window_front.h"
#include "listings/list_windows.h"
#include "listings/spur_file.h"
#include "listings/twips.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace kalvo {
namespace {

const QColor kLightGrey(192, 192, 192);

QFont makeFont(const QString& family, qreal points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont arial(qreal points, bool bold = false)
{
    return makeFont(QStringLiteral("Arial"), points, bold);
}

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Button, colour);
    w->setPalette(p);
}

// A rectangle outline 5 pixels wide that lets the mouse through.
class FrameShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(Qt::black);
        pen.setWidth(5);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
};

} // namespace

QString timeFormatWithSeconds(const QLocale& locale)
{
    // The long format carries the seconds with the locale's own separators; only its time zone goes.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

MainWindow::MainWindow(MainWindowServices services) : m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmMain"));
    // A fixed single border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Brelic Kalvo"));
    buildControls();
    buildMenus();
    m_chartView = std::make_unique<ChartView>(*m_services.chart,
                                              [this](const QString& text) { m_selectedSpur->setText(text); });
}

MainWindow::~MainWindow()
{
    closeOtherWindows();
}

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    setBackground(client, kLightGrey);
    client->setFixedSize(twipsToPixels(6150), twipsToPixels(7785));
    setCentralWidget(client);

    auto label = [client](const char* name, const QString& text, QRect geometry, const QFont& f) {
        auto* l = new QLabel(text, client);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        l->setFont(f);
        return l;
    };
    // Headings: F with subscript LO, F with subscript IN and MIN or MAX, M and N with subscript X.
    // The F is wider than its historical box: the box fits the letter so it is not cut.
    label("Label2", QStringLiteral("F"), twips(360, 240, 195, 375), arial(14.25));
    label("Label9", QStringLiteral("LO"), twips(480, 480, 255, 255), arial(8.25));
    label("Label4", QStringLiteral("F"), twips(1200, 120, 195, 375), arial(14.25));
    // The subscripts sit at the top of their boxes, clear of the MIN and MAX below them.
    label("Label10", QStringLiteral("IN"), twips(1320, 300, 315, 255), arial(8.25))
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label("Label11", QStringLiteral("MIN"), twips(1200, 420, 555, 315), arial(14.25));
    label("Label3", QStringLiteral("F"), twips(2220, 120, 255, 375), arial(14.25));
    label("Label12", QStringLiteral("IN"), twips(2340, 300, 315, 195), arial(8.25))
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label("Label13", QStringLiteral("MAX"), twips(2160, 420, 675, 315), arial(14.25));
    label("Label5", QStringLiteral("M"), twips(3240, 240, 315, 375), arial(14.25));
    label("Label14", QStringLiteral("X"), twips(3480, 420, 195, 195), arial(8.25));
    label("Label6", QStringLiteral("N"), twips(4200, 240, 255, 375), arial(14.25));
    label("Label15", QStringLiteral("X"), twips(4440, 420, 255, 195), arial(8.25));
    label("Label7", QStringLiteral("Conversion"), twips(4860, 450, 1065, 255), arial(9.75))
        ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto field = [client, this](const char* name, const char* text, int left) {
        auto* f = new QLineEdit(QLatin1String(text), client);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(twips(left, 720, 855, 375));
        f->setAlignment(Qt::AlignRight);
        f->setFont(makeFont(QStringLiteral("MS Sans Serif"), 13.5));
        setBackground(f, Qt::white);
        f->installEventFilter(this);
        return f;
    };
    m_fo = field("fo", "44", 120);
    m_fsmin = field("fsmin", "26", 1080);
    m_fsmax = field("fsmax", "40", 2040);
    m_mxdata = field("mxdata", "3", 3000);
    m_nxdata = field("nxdata", "3", 3960);

    auto button = [client](const char* name, const QString& text, QRect geometry) {
        auto* b = new QPushButton(text, client);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };
    m_hiLo = button("hi_lo_cb", QStringLiteral("DOWN"), twips(4905, 720, 960, 375));
    m_callGrid = button("Call_grid", QStringLiteral("VIEW ALL"), twips(120, 1200, 975, 255));
    m_callGrid->setFont(arial(8.25));
    m_comSps = button("com_sps", QStringLiteral("SPS"), twips(1320, 1200, 1095, 255));
    m_comSps->setFont(arial(8.25));
    m_comSps->hide();

    m_spsPrint = new QLineEdit(QStringLiteral("SPS"), client);
    m_spsPrint->setObjectName(QStringLiteral("SPS_Print"));
    m_spsPrint->setGeometry(twips(1215, 1215, 420, 285));
    m_spsPrint->setFrame(false);
    m_spsPrint->setReadOnly(true);
    m_spsPrint->setEnabled(false);
    {
        QPalette p = m_spsPrint->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Text, QColor(255, 0, 0));
            p.setColor(group, QPalette::Base, Qt::white);
        }
        m_spsPrint->setPalette(p);
    }
    m_spsPrint->hide();

    auto* caption =
        label("Label1", QStringLiteral("Selected Spur:"), twips(2640, 1200, 1935, 285), arial(12));
    caption->setAttribute(Qt::WA_TranslucentBackground);
    m_selectedSpur = new QLineEdit(QStringLiteral("NONE"), client);
    m_selectedSpur->setObjectName(QStringLiteral("Selected_Spur"));
    // Both end where the chart begins: a box reaching under the chart would lose its text's lower edge.
    m_selectedSpur->setGeometry(twips(4800, 1200, 1095, 285));
    m_selectedSpur->setFont(arial(12, true));
    m_selectedSpur->setFrame(false);
    setBackground(m_selectedSpur, kLightGrey);
    m_selectedSpur->installEventFilter(this);

    QWidget* chart = m_services.chart->widget();
    chart->setParent(client);
    chart->setObjectName(QStringLiteral("MSChart1"));
    chart->setGeometry(twips(45, 1485, 6000, 5820));

    m_picture1 = new QLabel(client);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setGeometry(twips(4680, 6720, 615, 495));
    m_picture1->hide();

    m_busy = new QLineEdit(QStringLiteral("Ready for inputs"), client);
    m_busy->setObjectName(QStringLiteral("busy_indicator"));
    m_busy->setGeometry(twips(4590, 7335, 1365, 330));
    m_busy->setFont(arial(8.25));
    m_busy->setFrame(false);
    m_busy->setReadOnly(true);
    setBackground(m_busy, kLightGrey);
    m_busy->installEventFilter(this);

    m_unitButton = button("MHz_GHz_button", QStringLiteral("GHz"), twips(3105, 7380, 960, 285));

    m_label8 = label("Label8", QStringLiteral("Brelic Kalvo"), twips(240, 7335, 2595, 345), arial(12));
    {
        QPalette p = m_label8->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        m_label8->setPalette(p);
    }
    m_label8->hide();

    m_shape1 = new FrameShape(client);
    m_shape1->setObjectName(QStringLiteral("Shape1"));
    m_shape1->setGeometry(twips(0, 45, 6135, 7710));
    m_shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shape1->hide();

    connect(m_hiLo, &QPushButton::clicked, this, &MainWindow::toggleConversion);
    connect(m_unitButton, &QPushButton::clicked, this, &MainWindow::toggleUnit);
    connect(m_callGrid, &QPushButton::clicked, this, &MainWindow::openViewAll);
    connect(m_comSps, &QPushButton::clicked, this, &MainWindow::openViewSps);
}

void MainWindow::buildMenus()
{
    auto action = [this](QMenu* menu, const char* name, const QString& text, QKeySequence shortcut = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(shortcut);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(action(file, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, &MainWindow::saveToFile);
    file->addSeparator()->setObjectName(QStringLiteral("mnuFileBar2"));
    connect(action(file, "mnuFilePrint", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P)),
            &QAction::triggered, this, &MainWindow::printResults);
    file->addSeparator()->setObjectName(QStringLiteral("mnuFileBar3"));
    connect(action(file, "mnuFileExit", QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(action(edit, "mnuCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C)),
            &QAction::triggered, this, &MainWindow::copyResults);

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    connect(action(tools, "mnuToolsPlanner", tr("Spur &Planner...")), &QAction::triggered, this,
            &MainWindow::plannerRequested);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(action(help, "mnuHelpText", QStringLiteral("About &Kalvo")), &QAction::triggered, this,
            &MainWindow::helpTextRequested);
    connect(action(help, "mnuHelpAbout", QStringLiteral("&About Brelic...")), &QAction::triggered, this,
            &MainWindow::aboutRequested);

    setFixedSize(centralWidget()->width(), centralWidget()->height() + menuBar()->sizeHint().height());
}

void MainWindow::load()
{
    m_chartView->initChart();
    m_conversionMode = ConversionMode::Down;
    m_frequencyUnit = FrequencyUnit::GHz;
    recalculate();
}

std::array<std::string, 5> MainWindow::fieldStrings() const
{
    return {m_fo->text().toStdString(), m_fsmin->text().toStdString(), m_fsmax->text().toStdString(),
            m_mxdata->text().toStdString(), m_nxdata->text().toStdString()};
}

FieldTexts MainWindow::asFieldTexts(const std::array<std::string, 5>& strings)
{
    return {strings[0], strings[1], strings[2], strings[3], strings[4]};
}

bool MainWindow::inputsAreStale() const
{
    return kalvo::inputsAreStale(m_snapshot, asFieldTexts(fieldStrings()));
}

bool MainWindow::rejectHarmonic(bool exceeded, QLineEdit* field, std::string_view message)
{
    if (!exceeded)
        return false;
    m_services.messages->showMessage(
        QStringLiteral("ERROR"), QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    field->setText(QStringLiteral("9"));
    m_busy->setText(QStringLiteral("ERROR!"));
    return true;
}

bool MainWindow::recalculate()
{
    m_busy->setText(QStringLiteral("Calculating.."));
    const SpurInputs inputs = readInputs(asFieldTexts(fieldStrings()), m_conversionMode);
    const HarmonicLimitCheck limits = checkHarmonicLimits(inputs);
    bool rejected = rejectHarmonic(limits.mxExceeded, m_mxdata, kMxLimitMessage);
    rejected = rejectHarmonic(limits.nxExceeded, m_nxdata, kNxLimitMessage) || rejected;
    m_busy->repaint();

    bool completed = false;
    if (!rejected) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The engine decides first whether it can run at all: a refused run changes nothing shown.
        SweepOutcome outcome = runSweep(inputs, kMaxPointsPerRun, m_services.allocatePoints);
        completed = outcome.ok();
        if (completed) {
            m_chartView->prepareForCalculation();
            closeListWindows();
            m_comSps->hide();
            m_result = std::move(outcome.result);
            if (m_result->hasSinglePointSpur())
                m_comSps->show();
            m_chartView->showResults(m_result);
            m_snapshot = takeSnapshot(asFieldTexts(fieldStrings()));
            m_lastInputs = inputs;
            QApplication::restoreOverrideCursor();
        } else {
            QApplication::restoreOverrideCursor();
            m_services.messages->showMessage(QStringLiteral("ERROR"),
                                             QString::fromStdString(outcome.message));
            m_busy->setText(QStringLiteral("ERROR!"));
        }
    }
    m_busy->setText(QStringLiteral("Ready for inputs"));
    m_busy->repaint();
    if (completed)
        emit calculated(m_lastInputs);
    return completed;
}

bool MainWindow::isInputField(const QObject* object) const
{
    return object == m_fo || object == m_fsmin || object == m_fsmax || object == m_mxdata ||
           object == m_nxdata;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isInputField(watched)) {
            if (m_outputInProgress)
                QApplication::beep(); // the picture is being taken; the run waits for the user
            else
                recalculate();
        }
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
    if (m_outputInProgress) {
        QApplication::beep();
        return;
    }
    const QString title = QStringLiteral("Save Spur File");
    const QString chosen = showSaveDialog(*m_services.saveDialog, this, QStringLiteral("txt"), title,
                                          QStringLiteral("c:\\"), QStringLiteral(".txt"));
    if (chosen.isEmpty())
        return;
    const QString path = chosen + QStringLiteral(".txt");
    // The name is written into the file's first line: a line break in it would split the heading.
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        m_services.messages->showMessage(
            title, tr("The file name contains a line break or another control character, which cannot be "
                      "written into the file's heading.\nChoose another name. Nothing was saved."));
        return;
    }
    // The dialog confirmed the name without ".txt"; the file actually written needs its own question.
    if (QFileInfo::exists(path) &&
        !m_services.messages->askYesNo(
            title, tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path))))
        return;

    const QLocale locale;
    const QDateTime now = m_services.now();
    const SpurFileHeading heading{path, locale.toString(now.date(), QLocale::ShortFormat),
                                  locale.toString(now.time(), timeFormatWithSeconds(locale))};

    // Past a second of writing, a progress window with Cancel; cancelling keeps any old file.
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progressDialog;
    auto progress = [&](std::int64_t done, std::int64_t total) {
        if (!progressDialog && clock.elapsed() >= m_services.saveProgressAfterMs) {
            progressDialog = std::make_unique<QProgressDialog>(
                tr("Saving %1").arg(QDir::toNativeSeparators(path)), tr("Cancel"), 0, 1000, this);
            progressDialog->setObjectName(QStringLiteral("saveProgress"));
            progressDialog->setWindowModality(Qt::WindowModal);
            progressDialog->setAutoReset(false);
            progressDialog->show();
        }
        if (progressDialog) {
            progressDialog->setValue(static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1)));
            // The window is modal to the main window: only the dialog itself takes input here.
            QCoreApplication::processEvents();
            return !progressDialog->wasCanceled();
        }
        return true;
    };
    const SpurFileOutcome outcome = writeSpurFile(path, heading, *m_result, locale.decimalPoint(), progress);
    progressDialog.reset();
    if (!outcome.ok && !outcome.cancelled)
        m_services.messages->showMessage(title,
                                         tr("The file %1 could not be written:\n%2\nNothing was saved.")
                                             .arg(QDir::toNativeSeparators(path), outcome.error));
}

void MainWindow::printResults()
{
    runOutput(Output::Print);
}

void MainWindow::copyResults()
{
    runOutput(Output::Copy);
}

void MainWindow::runOutput(Output output)
{
    if (m_outputInProgress) {
        QApplication::beep(); // one output at a time
        return;
    }
    // The picture would show the old chart under the new field texts: a refused run outputs nothing.
    if (inputsAreStale() && !recalculate())
        return;
    m_outputInProgress = true;
    if (output == Output::Copy)
        m_services.clipboard->clear();
    bool swapped = false;
    if (m_chartView->selectedSeries() != 0)
        m_chartView->markSeries(m_chartView->selectedSeries());
    // No focus frame or caret in the picture; the field gets its focus back afterwards.
    const QPointer<QWidget> focused = centralWidget()->focusWidget();
    if (focused)
        focused->clearFocus();
    dressForOutput(swapped);
    centralWidget()->repaint();

    // The dressed window stays up for the wait, with the event loop running: repaints complete and a
    // line can still be picked. QTimer runs on a monotonic clock, so midnight does not matter.
    QEventLoop wait;
    QTimer::singleShot(m_services.outputWaitMs, &wait, &QEventLoop::quit);
    wait.exec();

    QString failure;
    m_picture = captureClientImage(this);
    if (m_picture.isNull()) {
        failure = tr("The window could not be captured: there is not enough memory for its picture.");
    } else {
        m_picture1->setPixmap(QPixmap::fromImage(m_picture.image()));
        m_picture1->resize(m_picture1->pixmap().deviceIndependentSize().toSize());
        if (output == Output::Print)
            failure = printPicture();
        else
            m_services.clipboard->setPicture(m_picture);
    }

    if (m_chartView->selectedSeries() != 0)
        m_chartView->unmarkSeries(m_chartView->selectedSeries());
    restoreAfterOutput(swapped);
    if (focused)
        focused->setFocus();
    m_outputInProgress = false;
    if (!failure.isEmpty())
        m_services.messages->showMessage(output == Output::Print ? tr("Print") : tr("Copy"), failure);
}

QString MainWindow::printPicture()
{
    QString error;
    std::unique_ptr<PrinterDocument> printer = m_services.printers->openDefault(error);
    if (!printer)
        return error;
    printImageFitted(*printer, m_picture);
    error = printer->endDocument();
    return error.isEmpty() ? QString() : error + tr("\nNothing was printed.");
}

void MainWindow::dressForOutput(bool& swapped)
{
    setBackground(centralWidget(), Qt::white);
    setBackground(m_selectedSpur, Qt::white);
    setBackground(m_hiLo, Qt::white);
    m_callGrid->hide();
    m_label8->show();
    m_shape1->show();
    m_busy->hide();
    m_unitButton->hide();
    if (m_comSps->isVisible()) {
        m_spsPrint->show();
        m_comSps->hide();
        swapped = true;
    }
}

void MainWindow::restoreAfterOutput(bool swapped)
{
    // Not the dressing in reverse: colours come back after the visibility, and VIEW ALL last.
    if (swapped) {
        m_spsPrint->hide();
        m_comSps->show();
    }
    m_label8->hide();
    m_shape1->hide();
    m_busy->show();
    m_unitButton->show();
    setBackground(centralWidget(), kLightGrey);
    setBackground(m_selectedSpur, kLightGrey);
    setBackground(m_hiLo, kLightGrey);
    m_callGrid->show();
}

void MainWindow::toggleConversion()
{
    if (m_outputInProgress) {
        QApplication::beep();
        return;
    }
    const ConversionMode previous = m_conversionMode;
    setConversion(previous == ConversionMode::Down ? ConversionMode::Up : ConversionMode::Down);
    // A refused run changes nothing shown: the caption must keep naming the chart's mode.
    if (!recalculate())
        setConversion(previous);
}

void MainWindow::setConversion(ConversionMode mode)
{
    m_conversionMode = mode;
    m_hiLo->setText(mode == ConversionMode::Down ? QStringLiteral("DOWN") : QStringLiteral("UP"));
}

void MainWindow::toggleUnit()
{
    if (m_frequencyUnit == FrequencyUnit::GHz) {
        m_frequencyUnit = FrequencyUnit::MHz;
        m_unitButton->setText(QStringLiteral("MHz"));
    } else {
        m_frequencyUnit = FrequencyUnit::GHz;
        m_unitButton->setText(QStringLiteral("GHz"));
    }
    m_chartView->applyUnitTitles(m_frequencyUnit);
    emit unitChanged(unitName());
}

QString MainWindow::unitName() const
{
    return m_frequencyUnit == FrequencyUnit::GHz ? QStringLiteral("GHz") : QStringLiteral("MHz");
}

void MainWindow::openViewAll()
{
    openListWindow(m_viewAll, ListWindow::Kind::AllSpurs);
}

void MainWindow::openViewSps()
{
    openListWindow(m_viewSps, ListWindow::Kind::SinglePointSpurs);
}

void MainWindow::openListWindow(QPointer<ListWindow>& window, ListWindow::Kind kind)
{
    // Loaded once, from the result of that moment; opening it again only brings it to the front.
    if (!window) {
        window = new ListWindow(kind, m_result);
        registerWindow(window);
    }
    bringToFront(window);
}

void MainWindow::registerWindow(QWidget* window)
{
    std::erase_if(m_otherWindows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    m_otherWindows.emplace_back(window);
}

void MainWindow::closeOtherWindows()
{
    // Newest first; a closed window is discarded at once.
    for (auto it = m_otherWindows.rbegin(); it != m_otherWindows.rend(); ++it) {
        if (QWidget* w = it->data()) {
            w->close();
            delete w;
        }
    }
    m_otherWindows.clear();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The dressed window is restored before anything closes.
    if (m_outputInProgress) {
        event->ignore();
        return;
    }
    if (onUnload)
        onUnload();
    else
        closeOtherWindows();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeListWindows()
{
    // view_all first, then Form1; a closed list is discarded at once, not at the next event.
    for (ListWindow* w : {m_viewAll.data(), m_viewSps.data()}) {
        if (w) {
            w->close();
            delete w;
        }
    }
}

} // namespace kalvo
