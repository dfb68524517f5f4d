// The Spur Planner: the main window's inputs planned with levels, clean windows, the spectrum at one
// input and an IF search, each on its panel beside one chart, with export and remembered settings.
#pragma once

#include "plan/fixed_lo.h"
#include "plan/if_search.h"
#include "plan/level_table.h"
#include "ui/planner/planner_services.h"

#include <QMainWindow>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTableWidget;

namespace kalvo {

class IfZonesView;
class PlanChart;
class SpectrumView;

class PlannerWindow : public QMainWindow {
    Q_OBJECT
public:
    PlannerWindow(PlannerDialogs& dialogs, PlannerStore& store, QWidget* parent = nullptr);
    ~PlannerWindow() override;

    // A completed calculation of the main window: its inputs become the planner's.
    void followInputs(const SpurInputs& inputs);
    void setUnit(const QString& unit);
    const SpurInputs& inputs() const { return m_inputs; }
    const plan::SegmentResult& segments() const { return m_segments; }

    // The table the grid holds, as a file would.
    plan::LevelTable levelTable() const;
    // False when the file cannot be read; then the message names line and column, and the grid stays.
    bool loadTableFile(const QString& path);
    void runIfSearch();
    void exportChart();
    void exportTable();
    void copy();
    void saveSettings();

    PlanChart& chart() { return *m_chart; }
    IfZonesView& ifZones() { return *m_ifView; }
    SpectrumView& spectrum() { return *m_spectrum; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QWidget* buildLevelsPanel();
    QWidget* buildWindowsPanel();
    QWidget* buildSpectrumPanel();
    QWidget* buildIfPanel();
    void recompute();
    void showSpectrum();
    void fillGrid(const plan::LevelTable& table);
    void addIfBand(const QStringList& fields);
    void showZoneDetails();
    QTableWidget* shownList() const;
    void restoreSettings();
    void setTablePath(const QString& path);

    PlannerDialogs& m_dialogs;
    PlannerStore& m_store;
    SpurInputs m_inputs;
    bool m_haveInputs = false;
    QString m_unit = QStringLiteral("GHz");
    plan::LevelTable m_table;
    plan::SegmentResult m_segments;
    plan::LevelSettings m_levels;
    std::vector<plan::CleanRange> m_windows;
    std::vector<plan::CleanRange> m_cleanInputs;
    std::vector<plan::Crossing> m_crossings;
    double m_bandwidth = 0;
    std::optional<double> m_spectrumFin;
    bool m_filling = false; // the grid is being filled by us, not edited

    QSplitter* m_splitter = nullptr;
    PlanChart* m_chart = nullptr;
    QLabel* m_pinned = nullptr;
    QTabWidget* m_tabs = nullptr;
    // Levels
    QTableWidget* m_grid = nullptr;
    QLabel* m_gridError = nullptr;
    QLabel* m_tableFile = nullptr;
    QString m_tablePath; // the file the grid was last loaded from or saved to; empty for none
    QLineEdit* m_drive = nullptr;
    QLineEdit* m_pinRef = nullptr;
    QLineEdit* m_floor = nullptr;
    QLabel* m_driveError = nullptr;
    QLabel* m_pinRefError = nullptr;
    QLabel* m_floorError = nullptr;
    QCheckBox* m_countUnknown = nullptr;
    QCheckBox* m_feedthrough = nullptr;
    QCheckBox* m_hideUncounted = nullptr;
    // Windows
    QLineEdit* m_bandwidthField = nullptr;
    QLabel* m_bandwidthError = nullptr;
    QTableWidget* m_windowsList = nullptr;
    QTableWidget* m_inputsList = nullptr;
    QTableWidget* m_crossingsList = nullptr;
    QTableWidget* m_activeWindowsList = nullptr;
    // Spectrum
    QLineEdit* m_spectrumInput = nullptr;
    QLabel* m_spectrumError = nullptr;
    SpectrumView* m_spectrum = nullptr;
    QTableWidget* m_spectrumList = nullptr;
    // IF search
    QTableWidget* m_ifBands = nullptr;
    QLineEdit* m_ifMin = nullptr;
    QLineEdit* m_ifMax = nullptr;
    QLineEdit* m_ifOrder = nullptr;
    QLineEdit* m_ifFloor = nullptr;
    QLabel* m_ifError = nullptr;
    IfZonesView* m_ifView = nullptr;
    QTableWidget* m_ifZones = nullptr;
    QLabel* m_ifDetails = nullptr;
    std::vector<plan::IfBand> m_ifSearched;
};

} // namespace kalvo
