// The Filters panel: a preselector before the mixer and an IF filter after it, each none, an analytic
// prototype or a Touchstone file, edited as the description the command line takes; their responses drawn
// on one frequency chart with the input and output bands marked.
#pragma once

#include "common/platform_services.h"
#include "plan/filter.h"
#include "ui/planner/chart_text.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QGroupBox>
#include <QWidget>

#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace kalvo {

class NumberField;

// One filter's choice. Its value is the description (empty for none); the state reads it, and a reason it
// does not read comes back to be shown here.
class FilterEditor : public QGroupBox {
    Q_OBJECT
public:
    // `prefix` names its widgets: "pre" gives preKind, preType, preOrder, preF1, preFile, preError, ...
    FilterEditor(const QString& title, const QString& prefix, FileDialogs& files, QWidget* parent);
    QString description() const;
    void setDescription(const QString& description);
    void showProblem(const QString& problem);

signals:
    void changed();

private:
    QComboBox* kind = nullptr; // none, analytic, Touchstone file
    QComboBox* type = nullptr;
    QComboBox* response = nullptr;
    QLineEdit* order = nullptr;
    QLineEdit* fc = nullptr;
    QLineEdit* f1 = nullptr;
    QLineEdit* f2 = nullptr;
    QLineEdit* ripple = nullptr;
    QLineEdit* floor = nullptr;
    QLabel* file = nullptr;
    QLabel* m_error = nullptr;
    void showFields();
    FileDialogs& m_files;
    QString m_path;
    bool m_prefixed = true; // the design wrote "file:" before the name
    QFormLayout* m_form = nullptr;
};

// Attenuation against frequency for both filters, over the input and output bands.
class FilterCurveView : public QWidget {
    Q_OBJECT
public:
    explicit FilterCurveView(QWidget* parent = nullptr);
    void setFilters(std::shared_ptr<const plan::Filter> pre, std::shared_ptr<const plan::Filter> post);
    void setBands(double inMin, double inMax, double outMin, double outMax, const QString& unit);
    void render(QPainter& painter, const QRect& area) const;
    // Both filters' attenuation at the chart's frequencies, as CSV.
    QByteArray csv() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    double top() const;        // the highest frequency shown
    std::shared_ptr<const plan::Filter> m_pre;
    std::shared_ptr<const plan::Filter> m_post;
    double m_bands[4] = {0, 0, 0, 0};
    QString m_unit;
};

struct FiltersValue {
    QString pre; // descriptions, empty for none
    QString post;
};

class FiltersPanel : public QWidget {
    Q_OBJECT
public:
    FiltersPanel(FileDialogs& files, QWidget* parent);
    FiltersValue value() const { return {pre->description(), post->description()}; }
    // Gives its values to `state` now and on every change, and shows what the state says of them.
    void attach(PlannerState& state);

    FilterCurveView& curves() { return *m_curves; }
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

    FilterEditor* pre = nullptr;
    FilterEditor* post = nullptr;

signals:
    void changed();

private:
    FilterCurveView* m_curves = nullptr;
};

} // namespace kalvo
