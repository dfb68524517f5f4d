/*
 * Builds the small widgets the panels share, and a number field that parses, judges and marks its
 * own input. NumberField puts a caption, a line edit and a hidden error label into one form row
 * and passes commits on as edited(). It checks nothing by itself at that point: the owner calls
 * read(), which returns the value or shows the mistake. A rule counts only from declare() on, so
 * that call belongs before the first read().
 */
#include "ui/planner/panel_parts.h"

#include "common/commit_watch.h"
#include "common/widget_style.h"
#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/plan_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kalvo {
namespace panel {

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // notes quote file names and messages
    label->setWordWrap(true);
    return label;
}

QLabel* errorLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // a refusal quotes what was typed or read
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

void say(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QString excerpt(const QString& text)
{
    return QString::fromStdString(quotedExcerpt(text.toStdString()));
}

QString bound(const plan::Bound& b, const char* edge)
{
    return QString::fromStdString(plan::boundText(b, edge));
}

QVariant levelCell(const plan::ProductLevel& level)
{
    if (level.kind == plan::LevelKind::Unknown)
        return QObject::tr("unknown");
    return level.suppression;
}

PlanTableView* list(const char* name, const QString& caption, PlanRowsModel* model, QLabel*& captionLabel,
                    QVBoxLayout* layout, QWidget* parent, int stretch)
{
    captionLabel = note(caption, parent);
    layout->addWidget(captionLabel);
    auto* view = new PlanTableView(name, caption, parent);
    view->setModel(model);
    // With the list as its buddy, an access key in the caption moves the focus to the list.
    captionLabel->setBuddy(view);
    layout->addWidget(view, stretch);
    return view;
}

void setCaption(QLabel* caption, const QString& text, bool empty, const QString& emptyText)
{
    // The caller passes the plain caption each time; the remark on emptiness is never stored
    // apart, so the next call with a filled list drops it.
    caption->setText(empty ? text + QStringLiteral(" ") + emptyText : text);
}

} // namespace panel

QString fieldProblem(plan::FieldId field, const QString& typed)
{
    // All three texts go into a single arg call, so a typed "%1" is shown as it is and not taken
    // for a place to fill.
    return NumberField::tr("%1 must be %2, not %3")
        .arg(QString::fromUtf8(plan::fieldName(field, plan::FrontEnd::Planner)),
             QString::fromStdString(plan::fieldRule(field)), panel::excerpt(typed));
}

NumberField::NumberField(const char* name, const QString& label, const QString& text, QFormLayout* form,
                         QWidget* parent)
    : QObject(parent)
{
    edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(spokenName(label));
    // The label's object name is the field's with "Error" added: "order" gives "orderError".
    error = panel::errorLabel(QLatin1String(name) + QStringLiteral("Error"), parent);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(error, 1);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    form->addRow(caption, row);
    watchCommits(edit, [this] { emit edited(); });
}

void NumberField::declare(plan::FieldId field)
{
    m_field = field;
    edit->setProperty("field", static_cast<int>(field));
}

// The outer optional says whether the input was acceptable, the inner one whether there is a
// number. A blank optional field gives a filled outer with an empty inner, so test the outer
// first.
std::optional<std::optional<double>> NumberField::read(bool optional, double lowest)
{
    const QString text = edit->text().trimmed();
    QString problem;
    std::optional<double> v;
    if (text.isEmpty()) {
        if (!optional)
            problem = tr("a number is needed");
    } else {
        // The tests run from the most basic on and the first to fail words the mistake. For a
        // field that takes 0 to 9, "12x" is reported as not a number and "12" by the field's rule;
        // the caller's lowest comes last.
        v = parseWholeNumber(text.toStdString());
        if (!v)
            problem = tr("%1 is not a number ('.' is the decimal point)").arg(panel::excerpt(text));
        else if (m_field && !plan::fieldAccepts(*m_field, *v))
            problem = fieldProblem(*m_field, text);
        else if (*v < lowest)
            problem = tr("must be at least %1").arg(lowest);
    }
    // Called on success too, since an empty problem is what clears the red mark of an earlier
    // mistake.
    showProblem(problem);
    if (!problem.isEmpty())
        return std::nullopt;
    return v;
}

void NumberField::showProblem(const QString& problem)
{
    error->setText(problem);
    error->setVisible(!problem.isEmpty());
    edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("background: #ffe0e0;"));
}

} // namespace kalvo
