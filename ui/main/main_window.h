// The main window frmMain: the five inputs, the toggles, the chart, the read-out, the status line and the
// menus; recalculate runs the calculation and hands its result to the chart and the list windows.
#pragma once

#include "common/platform_services.h"
#include "engine/input_snapshot.h"
#include "engine/spur_sweep.h"
#include "listings/list_windows.h"
#include "listings/save_dialog.h"
#include "ui/main/chart_view.h"
#include "ui/main/main_form.h"
#include "ui/main/output_command.h"
#include "ui/main/output_devices.h"
#include "ui/main/save_command.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

namespace kalvo {

// The platform services the window uses; tests hand in stand-ins.
struct MainWindowServices {
    // Messages, clipboard, printers and the clock, as every window is handed them.
    PlatformServices platform;
    // The window makes the chart's widget its child, and the widget owns the chart from then on.
    std::unique_ptr<ChartComponent> chart;
    SaveFileDialog* saveDialog = nullptr; // not owned: the save dialog of the point table
    // How long Print and Copy show the dressed window before they capture it.
    int outputWaitMs = 3000;
    // A save that takes longer than this shows a progress window with Cancel.
    int saveProgressAfterMs = 1000;
    // Where the result's point arrays come from; tests hand in one that runs out of memory.
    PointAllocator allocatePoints = allocatePointArray;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowServices services);
    ~MainWindow() override;

    // Asked before the window closes (File > Exit, the title bar): false keeps everything open, as when a
    // window beside it keeps unsaved work. None: the window always closes.
    std::function<bool()> mayClose;

    // Load: prepares the chart, sets DOWN and GHz, and runs the first calculation.
    void load();
    // False when the run was refused: then nothing shown has changed.
    bool recalculate();
    // Inputs from elsewhere (a design opened in the planner), typed into the fields and calculated as if
    // the user had typed them; false when the run was refused.
    bool enterInputs(const SpurInputs& inputs);
    // File > Save: writes the last result to a text file named in the save dialog.
    void saveToFile();
    // File > Print and Edit > Copy: the results screen, dressed for output, as a picture.
    void printResults();
    void copyResults();
    // True from the dressing of the window until it is restored.
    bool outputInProgress() const { return m_output->running(); }
    const Picture& lastPicture() const { return m_output->lastPicture(); }

    ConversionMode conversionMode() const { return m_conversionMode; }
    const std::shared_ptr<const ResultSet>& result() const { return m_result; }
    const InputSnapshot& inputSnapshot() const { return m_snapshot; }
    // The inputs of the last completed calculation, and the unit's name ("GHz" or "MHz").
    const SpurInputs& lastInputs() const { return m_lastInputs; }
    QString unitName() const;
    FrequencyUnit frequencyUnit() const { return m_frequencyUnit; }
    bool inputsAreStale() const;
    ChartView& chartView() { return *m_chartView; }

    // The list windows while they are open, null otherwise.
    ListWindow* viewAllWindow() const { return m_viewAll; }
    ListWindow* viewSpsWindow() const { return m_viewSps; }

signals:
    void helpTextRequested();
    void aboutRequested();
    void plannerRequested();
    // A calculation completed with these inputs (a refused one announces nothing).
    void calculated(const kalvo::SpurInputs& inputs);
    void unitChanged(FrequencyUnit unit);
    // A list window opened beside this one.
    void windowOpened(QWidget* window);
    // The window is closing: the windows beside it go first.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void runOutput(OutputCommand::Target target);
    void showOutcome(std::shared_ptr<const ResultSet> result, const SpurInputs& inputs,
                     const InputSnapshot& snapshot);
    void reportRefusal(const SweepRefusal& refusal);
    void toggleConversion();
    void setConversion(ConversionMode mode);
    void toggleUnit();
    void openListWindow(QPointer<ListWindow>& window, ListWindow::Kind kind);
    void closeListWindows();
    // Beeps and returns true while a picture is being taken: the window waits for it.
    bool busyWithOutput() const;

    MainWindowServices m_services;
    ChartComponent* m_chart; // owned by its widget, a child of this window
    MainControls m_controls;
    std::unique_ptr<ChartView> m_chartView;
    std::unique_ptr<OutputCommand> m_output;
    SaveCommand m_save;
    std::shared_ptr<const ResultSet> m_result = std::make_shared<ResultSet>();
    InputSnapshot m_snapshot;
    SpurInputs m_lastInputs;
    ConversionMode m_conversionMode = ConversionMode::Down;
    FrequencyUnit m_frequencyUnit = FrequencyUnit::GHz;
    QPointer<ListWindow> m_viewAll;
    QPointer<ListWindow> m_viewSps;
};

} // namespace kalvo
