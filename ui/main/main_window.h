// The main window frmMain: the five inputs, the toggles, the chart, the read-out, the status line and the
// menus; recalculate runs the calculation and hands its result to the chart and the list windows.
#pragma once

#include "engine/input_snapshot.h"
#include "engine/spur_sweep.h"
#include "listings/list_windows.h"
#include "listings/open_file32.h"
#include "ui/main/chart_view.h"
#include "ui/main/message_boxes.h"
#include "ui/main/output_devices.h"
#include "ui/main/window_capture.h"

#include <QDateTime>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvo {

// The locale's time format with seconds, for a saved file's heading: its long format without the zone.
QString timeFormatWithSeconds(const QLocale& locale);

// The platform services the window uses; tests hand in stand-ins.
struct MainWindowServices {
    MessageBoxes* messages = nullptr; // not owned
    std::unique_ptr<ChartComponent> chart;
    SaveFileDialog* saveDialog = nullptr; // not owned
    Printers* printers = nullptr;         // not owned
    Clipboard* clipboard = nullptr;       // not owned
    // How long Print and Copy show the dressed window before they capture it.
    int outputWaitMs = 3000;
    // A save that takes longer than this shows a progress window with Cancel.
    int saveProgressAfterMs = 1000;
    // Where the result's point arrays come from; tests hand in one that runs out of memory.
    PointAllocator allocatePoints = allocatePointArray;
    // The date and time written in a saved file's heading.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowServices services);
    ~MainWindow() override;

    // Load: prepares the chart, sets DOWN and GHz, and runs the first calculation.
    void load();
    // False when the run was refused: then nothing shown has changed.
    bool recalculate();
    // File > Save: writes the last result to a text file named in the save dialog.
    void saveToFile();
    // File > Print and Edit > Copy: the results screen, dressed for output, as a picture.
    void printResults();
    void copyResults();
    // True from the dressing of the window until it is restored.
    bool outputInProgress() const { return m_outputInProgress; }
    const Picture& lastPicture() const { return m_picture; }

    ConversionMode conversionMode() const { return m_conversionMode; }
    FrequencyUnit frequencyUnit() const { return m_frequencyUnit; }
    const std::shared_ptr<const ResultSet>& result() const { return m_result; }
    const InputSnapshot& inputSnapshot() const { return m_snapshot; }
    // The inputs of the last completed calculation, and the unit's name ("GHz" or "MHz").
    const SpurInputs& lastInputs() const { return m_lastInputs; }
    QString unitName() const;
    bool inputsAreStale() const;
    ChartView& chartView() { return *m_chartView; }
    ChartComponent& chart() { return *m_services.chart; }

    // Windows opened beside this one (list and help windows), so shutdown can close them newest first.
    void registerWindow(QWidget* window);
    void closeOtherWindows();
    // Runs when the window is closed (its Unload), before it goes.
    std::function<void()> onUnload;

    // The list windows while they are open, null otherwise.
    ListWindow* viewAllWindow() const { return m_viewAll; }
    ListWindow* viewSpsWindow() const { return m_viewSps; }

signals:
    void helpTextRequested();
    void aboutRequested();
    void plannerRequested();
    // A calculation completed with these inputs (a refused one announces nothing).
    void calculated(const kalvo::SpurInputs& inputs);
    void unitChanged(const QString& unit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Output { Print, Copy };
    void runOutput(Output output);
    void dressForOutput(bool& swapped);
    void restoreAfterOutput(bool swapped);
    QString printPicture();
    void buildControls();
    void buildMenus();
    void toggleConversion();
    void setConversion(ConversionMode mode);
    void toggleUnit();
    void openViewAll();
    void openViewSps();
    void openListWindow(QPointer<ListWindow>& window, ListWindow::Kind kind);
    void closeListWindows();
    // The five fields' texts; views of them last as long as the array.
    std::array<std::string, 5> fieldStrings() const;
    static FieldTexts asFieldTexts(const std::array<std::string, 5>& strings);
    bool isInputField(const QObject* object) const;
    bool rejectHarmonic(bool exceeded, QLineEdit* field, std::string_view message);

    MainWindowServices m_services;
    std::unique_ptr<ChartView> m_chartView;
    std::shared_ptr<const ResultSet> m_result = std::make_shared<ResultSet>();
    InputSnapshot m_snapshot;
    SpurInputs m_lastInputs;
    ConversionMode m_conversionMode = ConversionMode::Down;
    FrequencyUnit m_frequencyUnit = FrequencyUnit::GHz;
    QPointer<ListWindow> m_viewAll;
    QPointer<ListWindow> m_viewSps;
    std::vector<QPointer<QWidget>> m_otherWindows;
    Picture m_picture;
    bool m_outputInProgress = false;

    // Held as members: the handlers read and write them.
    QLineEdit* m_fo = nullptr;
    QLineEdit* m_fsmin = nullptr;
    QLineEdit* m_fsmax = nullptr;
    QLineEdit* m_mxdata = nullptr;
    QLineEdit* m_nxdata = nullptr;
    QPushButton* m_hiLo = nullptr;
    QPushButton* m_callGrid = nullptr;
    QPushButton* m_comSps = nullptr;
    QLineEdit* m_spsPrint = nullptr;
    QLineEdit* m_selectedSpur = nullptr;
    QLineEdit* m_busy = nullptr;
    QPushButton* m_unitButton = nullptr;
    QLabel* m_label8 = nullptr;
    QWidget* m_shape1 = nullptr;
    QLabel* m_picture1 = nullptr;
};

} // namespace kalvo
