/*
 * Tests saving the calculated result as a text file, from the save dialog to the bytes on disk. A
 * scripted dialog supplies the chosen name, the window adds the extension and writes the last
 * result, and the tests read the file back. They also cover what must leave an existing file
 * alone: a declined replace question and a cancelled write. A few tests call the dialog wrapper,
 * the writer or the line formatter directly, and some open a second window with other services.
 */
#include "support/main_stand_ins.h"

#include "listings/spur_file.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kalvo;

class SaveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> m_window;
    test::RecordingMessages m_messages;
    test::ScriptedSaveDialog m_dialog;
    // Held by pointer so that init() can replace it. Destroying a QTemporaryDir deletes its
    // folder, so files from one test are never met by the next.
    std::unique_ptr<QTemporaryDir> m_dir;

    QByteArray save(const QString& chosenName)
    {
        // Adds the extension itself when reading back, so callers pass the name as chosen in the
        // dialog. A missing file and an empty one both give an empty array.
        m_dialog.answer = chosenName;
        m_window->findChild<QAction*>(QStringLiteral("mnuFileSave"))->trigger();
        QFile f(chosenName + QStringLiteral(".txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_messages = {};
        m_dialog = {};
        m_dir = std::make_unique<QTemporaryDir>();
        MainWindowServices services = test::recordingServices(m_messages);
        services.saveDialog = &m_dialog;
        // The window keeps using the dialog and message recorders, so they are reset above, while
        // no window exists.
        m_window = test::openMainWindow(std::move(services));
    }
    void cleanup() { m_window.reset(); }

    void savesTheInitialResultInPrintZones()
    {
        const QString name = m_dir->filePath(QStringLiteral("spurs"));
        // Typed but not entered: Save writes the last calculation and recalculates nothing.
        m_window->findChild<QLineEdit*>(QStringLiteral("fsmax"))->setText(QStringLiteral("35"));
        const QByteArray text = save(name);
        QCOMPARE(m_dialog.requests.size(), 1);
        QCOMPARE(m_dialog.requests[0].title, QStringLiteral("Save Spur File"));
        QCOMPARE(m_dialog.requests[0].fileTypes, QStringList{QStringLiteral("txt")});
        QCOMPARE(m_dialog.requests[0].owner, m_window.get());
        const QList<QByteArray> lines = text.split('\n');
        // Four heading lines, 601 rows and the empty tail make 606 pieces.
        QCOMPARE(lines.size(), 4 + 601 + 1); // the last CR LF leaves an empty tail
        QVERIFY(lines.last().isEmpty());
        // Splitting at the line feed leaves the carriage return on each piece. The loop stops
        // before the tail, which has none.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines[i].endsWith('\r'), lines[i].constData());
        QCOMPARE(lines[0], QByteArray("Filename:     ") + name.toLocal8Bit() + ".txt\r");
        QVERIFY(lines[1].startsWith("Date:         "));
        QVERIFY(lines[2].startsWith("Time:         "));
        QCOMPARE(lines[3], QByteArray("Fo            Fif           Mx            Nx\r"));
        // Each item is padded to a zone of 14 characters: 26.00 takes five and nine blanks follow.
        // The last item gets no padding before the line end.
        QCOMPARE(lines[4], QByteArray("26.00         18.00         -1.00         1.00\r"));
        QCOMPARE(m_window->result()->lineCount(), 6);
        QVERIFY(m_messages.shown.isEmpty());
    }

    void dialogWrapperConvertsTheRequest()
    {
        test::ScriptedSaveDialog dialog;
        dialog.answer = QStringLiteral("  /tmp/name  ");
        // The filter alternates names and patterns, and only the names at the first and third
        // places reach the dialog. The blanks around the answer are trimmed.
        QCOMPARE(showSaveDialog(dialog, nullptr, QStringLiteral("Text|*.txt|All"), QStringLiteral("T"),
                                QStringLiteral("c:\\")),
                 QStringLiteral("/tmp/name"));
        QCOMPARE(dialog.requests[0].fileTypes, (QStringList{QStringLiteral("Text"), QStringLiteral("All")}));
        // There is no drive C here: the dialog opens in the home folder.
        QCOMPARE(dialog.requests[0].initialFolder, QDir::homePath());
        // The path is 5 + 251 = 256 characters long. The wrapper turns it down by returning an
        // empty name, which callers treat like a cancelled dialog.
        dialog.answer = QStringLiteral("/tmp/") + QString(251, QLatin1Char('n'));
        QVERIFY(showSaveDialog(dialog, nullptr, QStringLiteral("txt"), QStringLiteral("T"), m_dir->path())
                    .isEmpty());
        // A folder that exists is passed on unchanged, unlike the drive path above.
        QCOMPARE(dialog.requests[1].initialFolder, m_dir->path());
    }

    void cancelWritesNothing()
    {
        // An empty answer is how the scripted dialog plays a user who cancels. Neither a message
        // nor a question may follow.
        m_dialog.answer.clear();
        m_window->saveToFile();
        QVERIFY(QDir(m_dir->path()).isEmpty());
        QVERIFY(m_messages.shown.isEmpty() && m_messages.asked.isEmpty());
    }

    void txtIsAppendedEvenWhenPresent()
    {
        // The extension is added without looking at the name, so spurs.txt is saved as
        // spurs.txt.txt and no file called spurs.txt appears.
        const QString name = m_dir->filePath(QStringLiteral("spurs.txt"));
        QVERIFY(!save(name).isEmpty());
        QVERIFY(QFile::exists(name + QStringLiteral(".txt")));
        QVERIFY(!QFile::exists(name));
    }

    void savingTwiceReplacesAfterAsking()
    {
        const QString name = m_dir->filePath(QStringLiteral("twice"));
        const QByteArray first = save(name);
        const QByteArray second = save(name);
        // Only the sizes are compared, so a heading time that has moved on by a second between the
        // two saves does not matter.
        QCOMPARE(second.size(), first.size());
        // The first save met an empty folder and asked nothing; the one question comes from the
        // second.
        QCOMPARE(m_messages.asked.size(), 1);
        m_messages.answer = false;
        // The saved file is swapped for one with known contents, so reading them back proves that
        // a declined question left the file untouched.
        QFile::remove(name + QStringLiteral(".txt"));
        QFile f(name + QStringLiteral(".txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        QCOMPARE(save(name), QByteArray("keep me"));
    }

    void writeFailureIsReportedAndKeepsTheOldFile()
    {
        // A folder where the file should be: nothing can be written, and the user is told.
        const QString missing = m_dir->filePath(QStringLiteral("no/such/folder/spurs"));
        // The parent folders do not exist, so the file cannot be opened for writing.
        m_dialog.answer = missing;
        m_window->saveToFile();
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY(m_messages.shown[0].contains(QStringLiteral("could not be written")));
        // The message has to name the file with its extension, as it would have been on disk.
        QVERIFY(m_messages.shown[0].contains(QStringLiteral("spurs.txt")));

        // A cancelled write leaves the old file as it was.
        const QString path = m_dir->filePath(QStringLiteral("old.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
        f.close();
        // Calls the writer directly with a progress callback that returns false at once, which is
        // the request to stop.
        const SpurFileOutcome outcome =
            writeSpurFile(path, {path, {}, {}}, *m_window->result(), QStringLiteral("."),
                          [](std::int64_t, std::int64_t) { return false; });
        QCOMPARE(outcome.status, SpurFileOutcome::Status::Cancelled);
        // Opens the path afresh, so a new file put in place of the old one would be noticed.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
    }

    void cancelInTheProgressWindowKeepsTheOldFile()
    {
        MainWindowServices services = test::recordingServices(m_messages);
        services.saveDialog = &m_dialog;
        // With no delay the progress window appears even for a save that is over quickly;
        // otherwise there would be nothing to cancel.
        services.saveProgressAfterMs = 0;
        m_window = test::openMainWindow(std::move(services));
        const QString name = m_dir->filePath(QStringLiteral("slow"));
        QFile old(name + QStringLiteral(".txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        bool cancelled = false;
        // Fires the next time events are processed, which happens inside the save while the
        // progress window is up. The flag records that the window was really found, so the test
        // cannot pass without a cancel.
        QTimer::singleShot(0, m_window.get(), [&] {
            if (auto* progress = m_window->findChild<QProgressDialog*>(QStringLiteral("saveProgress"))) {
                progress->cancel();
                cancelled = true;
            }
        });
        QCOMPARE(save(name), QByteArray("old contents"));
        QVERIFY(cancelled);
        // Cancelling is the user's own choice, so it is not reported as an error.
        QVERIFY(m_messages.shown.isEmpty());
        // The progress window must not stay behind as a child of the main window, where it would
        // pile up with each save.
        QVERIFY(!m_window->findChild<QProgressDialog*>());
    }

    void anEmptyResultWritesTheHeadingsOnly()
    {
        // Zero here leaves the calculation with no rows, so the four line feeds counted below all
        // belong to the headings.
        m_window->findChild<QLineEdit*>(QStringLiteral("mxdata"))->setText(QStringLiteral("0"));
        m_window->recalculate();
        const QByteArray text = save(m_dir->filePath(QStringLiteral("empty")));
        QCOMPARE(text.count('\n'), 4);
    }

    // The heading's time has seconds in the locale's own separators, never ':ss' glued to another style.
    void headingTimeUsesTheLocalesFormatWithSeconds_data()
    {
        // All rows show the same moment, five minutes and 38 seconds past four in the morning. The
        // one-digit hour reveals whether a locale pads it with a zero.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("time");
        QTest::newRow("en_US") << "en_US"
                               << "4:05:38 AM";
        QTest::newRow("de_DE") << "de_DE"
                               << "04:05:38";
        QTest::newRow("fi_FI") << "fi_FI"
                               << "4.05.38";
        QTest::newRow("da_DK") << "da_DK"
                               << "04.05.38";
        QTest::newRow("fr_CA") << "fr_CA"
                               << "04 h 05 min 38 s";
    }
    void headingTimeUsesTheLocalesFormatWithSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, time);
        // A default-constructed QLocale is a copy of the current default, kept so it can be put
        // back.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        MainWindowServices services = test::recordingServices(m_messages);
        services.saveDialog = &m_dialog;
        // A fixed clock makes the expected text exact.
        services.platform.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(4, 5, 38)); };
        m_window = test::openMainWindow(std::move(services));
        const QList<QByteArray> lines = save(m_dir->filePath(locale)).split('\n');
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the foreign locale set for the tests that follow.
        QLocale::setDefault(previous);
        // The time is the third line. value() gives an empty array when the save produced fewer
        // lines, so the test fails cleanly instead of reading out of range.
        QCOMPARE(QString::fromLocal8Bit(lines.value(2)),
                 QStringLiteral("Time:         ") + time + QLatin1Char('\r'));
    }

    void namesWithControlCharactersAreRefused()
    {
        // The characters sit inside the names, so trimming the ends would not remove them. A line
        // feed would also split the one-line Filename heading.
        for (const QString& name : {QStringLiteral("two\nlines"), QStringLiteral("tab\there")}) {
            m_messages.shown.clear();
            m_dialog.answer = m_dir->filePath(name);
            m_window->saveToFile();
            QCOMPARE(m_messages.shown.size(), 1);
            QVERIFY(m_messages.shown[0].contains(QStringLiteral("control character")));
        }
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    // The dialog asks to create only a file that is new; "old" with an "old.txt" gets the replace question.
    void createQuestionOnlyForNewFiles()
    {
        const QString old = m_dir->filePath(QStringLiteral("old"));
        QFile f(old + QStringLiteral(".txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The check looks at the name with the extension added: old.txt exists, though old does
        // not.
        QVERIFY(!asksToCreate(old, QStringLiteral(".txt")));
        QVERIFY(asksToCreate(m_dir->filePath(QStringLiteral("new")), QStringLiteral(".txt")));
        QVERIFY(!asksToCreate(old + QStringLiteral(".txt"), QString()));
    }

    // Run by full_disk_test.sh on a tiny private file system; elsewhere there is no full disk to try.
    void aFullDiskIsNamed()
    {
        // An unset variable and an empty one both skip the test.
        const QString full = qEnvironmentVariable("KALVO_FULL_DISK");
        if (full.isEmpty())
            QSKIP("needs KALVO_FULL_DISK, a folder on a nearly full file system (full_disk_test.sh)");
        m_dialog.answer = QDir(full).filePath(QStringLiteral("spurs"));
        m_window->saveToFile();
        QCOMPARE(m_messages.shown.size(), 1);
        // This is the system's own wording for the error, so the message must pass on the real
        // cause and not just say that writing failed.
        QVERIFY2(m_messages.shown[0].contains(QStringLiteral("No space left on device")),
                 qPrintable(m_messages.shown[0]));
        // No partly written file may remain under the final name.
        QVERIFY(!QFile::exists(m_dialog.answer + QStringLiteral(".txt")));
    }

    void zonesKeepLongItemsApart()
    {
        std::string out;
        // The first item fills its 14 characters exactly, leaving no blank, so x skips a whole
        // zone and starts at column 28, counted from 0. The third item has 11 characters and needs
        // just three blanks before y at column 56.
        appendZonedLine(out, {"12345678901234", "x", "-1234567.89", "y"});
        QCOMPARE(QByteArray::fromStdString(out),
                 QByteArray("12345678901234              x             -1234567.89   y\r\n"));
    }
};

int main(int argc, char** argv)
{
    // QApplication takes its own options out of the arguments first, and qExec reads the rest, so
    // single tests can be named on the command line. The return value is nonzero when a test
    // fails.
    QApplication app(argc, argv);
    SaveTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "save_test.moc"
