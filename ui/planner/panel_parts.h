// What the planner's panels are made of: a number field that knows its declared input, and the small
// widgets every panel builds the same way (a note, an error label, a list under its caption).
#pragma once

#include "plan/clean_ranges.h"
#include "plan/fields.h"
#include "plan/level_table.h"
#include "ui/planner/plan_tables.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace kalvo {

// A value refused by a declared field's rule, in the planner's words: "Order must be a whole number from 0
// to 9, not '2.5'".
QString fieldProblem(plan::FieldId field, const QString& typed);

// A number field with its label (and access key) and its mistake explained beside it.
class NumberField : public QObject {
    Q_OBJECT
public:
    NumberField(const char* name, const QString& label, const QString& text, QFormLayout* form,
                QWidget* parent);
    // The declared input this field edits: its rule is then checked by read() and worded by fieldProblem.
    // The line edit carries it as the property "field" (the id as a number).
    void declare(plan::FieldId field);
    // The value; an empty field is none when `optional`, else a mistake. A mistake is shown and gives an
    // error (the outer optional is empty).
    std::optional<std::optional<double>> read(bool optional, double lowest = -HUGE_VAL);
    void showProblem(const QString& problem);
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;

private:
    std::optional<plan::FieldId> m_field;

public:
signals:
    // The value was committed (Return, focus leaving the field, a pause after typing, or set by the program).
    void edited();
};

namespace panel {

// A caption or an explanation, wrapped.
QLabel* note(const QString& text, QWidget* parent);
// A mistake's place, kept while there is none, so the form does not move when one appears.
QLabel* errorLabel(const QString& name, QWidget* parent);
// Says `text` in a message label made by errorLabel, shown while there is something to say: a label left
// hidden would swallow refusals and states alike.
void say(QLabel* label, const QString& text);
// The user's text quoted, cut to a bounded length.
QString excerpt(const QString& text);
QString bound(const plan::Bound& b, const char* edge);
// A level for a list: the number, or "unknown".
QVariant levelCell(const plan::ProductLevel& level);
// A list under its caption; the caption says when the list is empty.
PlanTableView* list(const char* name, const QString& caption, PlanRowsModel* model, QLabel*& captionLabel,
                    QVBoxLayout* layout, QWidget* parent, int stretch);
void setCaption(QLabel* caption, const QString& text, bool empty, const QString& emptyText);

} // namespace panel
} // namespace kalvo
