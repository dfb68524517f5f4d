// The planner's left side: the chart list and the unit, the charts one at a time, the pinned product, and
// the status line with its busy indicator. It shows what it is given and says what the user chose; the
// window wires it to the state.
#pragma once

#include "common/frequency_unit.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace kalvo {

class ChainChart;
class ChartPicture;
class NormalisedChart;
class NyquistChart;
class PlanChart;
class TuningChart;

// A plan that runs longer than this shows a busy indicator and a Cancel button.
inline constexpr int kBusyDelayMs = 200;

class ChartArea : public QWidget {
    Q_OBJECT
public:
    // The charts the list offers, in its order.
    enum Mode { FixedLo, Normalised, TuningResponses, TuningDistance, Chain, Nyquist, ModeCount };

    explicit ChartArea(QWidget* parent);
    PlanChart& plan() { return *m_plan; }
    NormalisedChart& normalised() { return *m_normalised; }
    TuningChart& tuning() { return *m_tuning; }
    ChainChart& chain() { return *m_chain; }
    NyquistChart& nyquist() { return *m_nyquist; }

    int mode() const;
    void setMode(int mode);
    // The chart a panel speaks of brought forward; a second chart of the same result (normalised, or the
    // tuning distances) stays where the user chose it.
    void showChartOf(int mode);
    // The result the chart shown draws, and the picture Export Chart and Copy take from it.
    PlannerResult shownResult() const;
    const ChartPicture& picture() const;
    FrequencyUnit unit() const;
    // Shows the unit without saying it was chosen, and draws the charts in it.
    void setUnit(FrequencyUnit unit);
    // Draws each result `state` publishes in its chart, marks it stale, shows its status and its work.
    void attach(PlannerState& state);

    // Each chart of `result` marked stale with `reason` (none while empty).
    void setStale(PlannerResult result, const QString& reason);
    // The status of the result shown.
    void showStatus(const ResultStatus& status);
    void showPinned(const QString& details);
    // A plan started or ended: the busy indicator shows after kBusyDelayMs.
    void setRunning(bool running);

signals:
    void modeChanged(int mode);
    void unitChosen(FrequencyUnit unit);
    void cancelRequested();

private:
    void showBusy(bool busy);
    // The status of the result the chart shown draws.
    void showShownStatus();

    const PlannerState* m_state = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_unit = nullptr;
    QStackedWidget* m_stack = nullptr;
    PlanChart* m_plan = nullptr;
    NormalisedChart* m_normalised = nullptr;
    TuningChart* m_tuning = nullptr;
    ChainChart* m_chain = nullptr;
    NyquistChart* m_nyquist = nullptr;
    QLabel* m_pinned = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_busyDelay = nullptr;
};

} // namespace kalvo
