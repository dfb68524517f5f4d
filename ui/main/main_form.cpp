/*
 * Builds the main window's controls and menus from constant tables. buildMainForm walks kRows
 * once: create makes the widget its kind asks for, then the name, place, font and style bits are
 * applied and, where asked, the key filter is installed. A second pass looks the widgets up by
 * object name and hands them out by role, so the names in the table tie the two passes together.
 * The menus follow the same pattern, except that the window itself finds the actions by name
 * later. InputFields::read takes the five texts back out for a calculation.
 */
#include "ui/main/main_form.h"

#include "common/twips.h"
#include "common/widget_style.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

#include <string_view>
#include <utility>

namespace kalvo {
namespace {

constexpr FontSpec kArial8{"Arial", 8.25};
constexpr FontSpec kArial9{"Arial", 9.75};
constexpr FontSpec kArial12{"Arial", 12};
constexpr FontSpec kArial14{"Arial", 14.25};
constexpr FontSpec kFieldFont{"MS Sans Serif", 13.5};
// Without a family buildMainForm skips setFont, so the control keeps the font it inherits from its
// parent or the application.
constexpr FontSpec kOwnFont{};

// Headings are F with subscript LO, F with subscript IN and MIN or MAX, M and N with subscript X. The F
// boxes are wider than the letter's nominal box so it is not cut; the IN subscripts sit at the top
// of their boxes, clear of the MIN and MAX below them. Selected_Spur and its caption end where the chart
// begins: a box reaching under the chart would lose its text's lower edge.
constexpr ControlRow kRows[] = {
    {"Label2", ControlKind::Label, "F", {360, 240, 195, 375}, kArial14},
    {"Label9", ControlKind::Label, "LO", {480, 480, 255, 255}, kArial8},
    {"Label4", ControlKind::Label, "F", {1200, 120, 195, 375}, kArial14},
    {"Label10", ControlKind::Label, "IN", {1320, 300, 315, 255}, kArial8, kTopLeft},
    {"Label11", ControlKind::Label, "MIN", {1200, 420, 555, 315}, kArial14},
    {"Label3", ControlKind::Label, "F", {2220, 120, 255, 375}, kArial14},
    {"Label12", ControlKind::Label, "IN", {2340, 300, 315, 195}, kArial8, kTopLeft},
    {"Label13", ControlKind::Label, "MAX", {2160, 420, 675, 315}, kArial14},
    {"Label5", ControlKind::Label, "M", {3240, 240, 315, 375}, kArial14},
    {"Label14", ControlKind::Label, "X", {3480, 420, 195, 195}, kArial8},
    {"Label6", ControlKind::Label, "N", {4200, 240, 255, 375}, kArial14},
    {"Label15", ControlKind::Label, "X", {4440, 420, 255, 195}, kArial8},
    {"Label7", ControlKind::Label, "Conversion", {4860, 450, 1065, 255}, kArial9, kTopCentre},
    {"fo", ControlKind::Input, "44", {120, 720, 855, 375}, kFieldFont, kWatchKeys},
    {"fsmin", ControlKind::Input, "26", {1080, 720, 855, 375}, kFieldFont, kWatchKeys},
    {"fsmax", ControlKind::Input, "40", {2040, 720, 855, 375}, kFieldFont, kWatchKeys},
    {"mxdata", ControlKind::Input, "3", {3000, 720, 855, 375}, kFieldFont, kWatchKeys},
    {"nxdata", ControlKind::Input, "3", {3960, 720, 855, 375}, kFieldFont, kWatchKeys},
    {"hi_lo_cb", ControlKind::Button, "DOWN", {4905, 720, 960, 375}, kOwnFont},
    {"Call_grid", ControlKind::Button, "VIEW ALL", {120, 1200, 975, 255}, kArial8},
    {"com_sps", ControlKind::Button, "SPS", {1320, 1200, 1095, 255}, kArial8, kHidden},
    {"SPS_Print",
     ControlKind::Text,
     "SPS",
     {1215, 1215, 420, 285},
     kOwnFont,
     kReadOnly | kDisabled | kRedOnWhite | kHidden},
    {"Label1", ControlKind::Label, "Selected Spur:", {2640, 1200, 1935, 285}, kArial12, kTranslucent},
    {"Selected_Spur",
     ControlKind::Text,
     "NONE",
     {4800, 1200, 1095, 285},
     {"Arial", 12, true},
     kGround | kWatchKeys},
    {"MSChart1", ControlKind::Chart, "", {45, 1485, 6000, 5820}, kOwnFont},
    {"Picture1", ControlKind::Picture, "", {4680, 6720, 615, 495}, kOwnFont, kHidden},
    {"busy_indicator",
     ControlKind::Text,
     "Ready for inputs",
     {4590, 7335, 1365, 330},
     kArial8,
     kReadOnly | kGround | kWatchKeys},
    {"MHz_GHz_button", ControlKind::Button, "GHz", {3105, 7380, 960, 285}, kOwnFont},
    {"Label8", ControlKind::Label, "Brelic Kalvo", {240, 7335, 2595, 345}, kArial12, kBlueText | kHidden},
    {"Shape1", ControlKind::Frame, "", {0, 45, 6135, 7710}, kOwnFont, kHidden},
};

// A rectangle outline 5 pixels wide that lets the mouse through.
class FrameShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // No brush is set, so only the outline is painted and the controls under the frame stay
    // visible.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(Qt::black);
        pen.setWidth(5);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // The pen is centred on its path, so the path moves in by half the width. In a box 100
        // wide it runs from 2.5 to 97.5 and the stroke covers 0 to 5 and 95 to 100; drawn on the
        // edge itself, half the line would be clipped.
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
};

// What a screen reader says for each input field: its heading is drawn as letters with subscripts, which
// read as nothing.
constexpr std::pair<const char*, const char*> kInputNames[] = {
    {"fo", QT_TRANSLATE_NOOP("MainForm", "LO frequency")},
    {"fsmin", QT_TRANSLATE_NOOP("MainForm", "Lowest input frequency")},
    {"fsmax", QT_TRANSLATE_NOOP("MainForm", "Highest input frequency")},
    {"mxdata", QT_TRANSLATE_NOOP("MainForm", "Highest input harmonic, Mx")},
    {"nxdata", QT_TRANSLATE_NOOP("MainForm", "Highest LO harmonic, Nx")},
};

// Makes the bare widget with the defaults of its kind. The client becomes the parent and so the
// owner; name, geometry, font and the remaining style bits are left to buildMainForm. Each kind
// returns from its own case, so the last return is reached only by a value outside the enum.
QWidget* create(const ControlRow& row, QWidget* client, ChartComponent& chart)
{
    const QString text = QString::fromLatin1(row.text);
    switch (row.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(text, client);
        // A label with neither bit keeps Qt's default, left and vertically centred. setAlignment
        // replaces the earlier value, so with both bits set the centred one would win.
        if (row.style & kTopLeft)
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (row.style & kTopCentre)
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    }
    case ControlKind::Input: {
        auto* field = new QLineEdit(text, client);
        field->setAlignment(Qt::AlignRight);
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses. The name is translated here, once, when the form is built.
        for (const auto& [name, spoken] : kInputNames)
            if (std::string_view(name) == row.objectName)
                field->setAccessibleName(QCoreApplication::translate("MainForm", spoken));
        setBackground(field, Qt::white);
        return field;
    }
    case ControlKind::Text: {
        auto* line = new QLineEdit(text, client);
        line->setFrame(false);
        line->setReadOnly(row.style & kReadOnly);
        return line;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, client);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Chart:
        // The chart component brings its own widget, so nothing is allocated here; the widget is
        // still named, placed and styled like every other row.
        chart.placeIn(client);
        return chart.widget();
    case ControlKind::Picture:
        return new QLabel(client);
    case ControlKind::Frame: {
        auto* frame = new FrameShape(client);
        // Shape1 is the last row and so lies on top of nearly the whole form; without this
        // attribute it would take the clicks meant for the controls below while it is shown.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return frame;
    }
    }
    return nullptr;
}

// Applies the bits that work the same on any widget, and they can be combined. kTopLeft,
// kTopCentre and kReadOnly are dealt with in create, and kWatchKeys in buildMainForm.
void applyStyle(QWidget* w, unsigned style)
{
    if (style & kGround)
        setBackground(w, formGround());
    if (style & kTranslucent)
        w->setAttribute(Qt::WA_TranslucentBackground);
    // The role passed here is the one a label draws its text with, so this colours the letters and
    // not the ground.
    if (style & kBlueText)
        setBackground(w, QColor(0, 0, 255), {QPalette::WindowText});
    if (style & kRedOnWhite) {
        // Starts from the widget's own palette so that its other colours survive. The Disabled
        // group matters because SPS_Print is a disabled field and is drawn from that group.
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Text, QColor(255, 0, 0));
            p.setColor(group, QPalette::Base, Qt::white);
        }
        w->setPalette(p);
    }
    if (style & kDisabled)
        w->setEnabled(false);
    // An explicit hide outlasts the showing of the window: the control stays hidden until
    // something calls show on it, as showOutcome does for the SPS button.
    if (style & kHidden)
        w->hide();
}

// Finds a control by name and type among the client's own children, leaving out anything nested
// deeper, such as parts of the chart. The result is null if the name is absent or the widget is
// not a T.
template <class T> T* child(QWidget* client, const char* name)
{
    return client->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace

const std::vector<MenuRow>& mainMenuRows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MenuRow> rows = {
        {"mnuFile",
         "&File",
         {{"mnuFileSave", "&Save", Qt::CTRL | Qt::Key_S},
          {"mnuFileBar2", nullptr, {}},
          {"mnuFilePrint", "&Print...", Qt::CTRL | Qt::Key_P},
          {"mnuFileBar3", nullptr, {}},
          {"mnuFileExit", "E&xit", {}}}},
        {"mnuEdit", "&Edit", {{"mnuCopy", "&Copy", Qt::CTRL | Qt::Key_C}}},
        {"mnuTools", QT_TR_NOOP("&Tools"), {{"mnuToolsPlanner", QT_TR_NOOP("Spur &Planner..."), {}}}, true},
        {"mnuHelp", "&Help", {{"mnuHelpText", "About &Kalvo", {}}, {"mnuHelpAbout", "&About Brelic...", {}}}},
    };
    return rows;
}

void buildMainMenus(QMenuBar* bar)
{
    for (const MenuRow& row : mainMenuRows()) {
        // translate falls back to the source text when no translation is loaded, so a menu marked
        // as ours still shows its English words.
        auto text = [&row](const char* source) {
            return row.ours ? QCoreApplication::translate("kalvo::MainWindow", source)
                            : QString::fromLatin1(source);
        };
        QMenu* menu = bar->addMenu(text(row.text));
        menu->setObjectName(QLatin1String(row.objectName));
        for (const MenuItemRow& item : row.items) {
            QAction* a = item.text ? menu->addAction(text(item.text)) : menu->addSeparator();
            // MainWindow::buildMenus connects the commands by these names, and its event filter
            // looks up the Save, Print and Copy shortcuts through them. A name changed in the rows
            // must change there too.
            a->setObjectName(QLatin1String(item.objectName));
            if (item.text)
                a->setShortcut(QKeySequence(item.shortcut));
        }
    }
}

std::span<const ControlRow> mainFormRows()
{
    return kRows;
}

QColor formGround()
{
    return {192, 192, 192};
}

// The values are matched to FieldStrings by position, so the order here must follow its members;
// two swapped lines would still compile. The strings are copies of the raw text, and the views
// from texts() last only as long as the returned object.
FieldStrings InputFields::read() const
{
    return {fo->text().toStdString(), fsmin->text().toStdString(), fsmax->text().toStdString(),
            mxdata->text().toStdString(), nxdata->text().toStdString()};
}

// The parent owns the client and the client owns the controls, so the returned pointers own
// nothing and are good only while the client lives.
MainControls buildMainForm(QWidget* parent, ChartComponent& chart, QObject* keyFilter)
{
    auto* client = new QWidget(parent);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    setBackground(client, formGround());
    // Slightly larger than Shape1, which ends at 6135 across and 45 + 7710 = 7755 down, so the
    // whole outline fits. The window later takes its own fixed size from this one.
    client->setFixedSize(twipsToPixels(6150), twipsToPixels(7785));

    for (const ControlRow& row : kRows) {
        QWidget* w = create(row, client, chart);
        w->setObjectName(QLatin1String(row.objectName));
        w->setGeometry(twips(row.twips.x(), row.twips.y(), row.twips.width(), row.twips.height()));
        if (row.font.family)
            w->setFont(fontOf(QLatin1String(row.font.family), row.font.points, row.font.bold));
        applyStyle(w, row.style);
        // Besides the five inputs this covers Selected_Spur and the status line. Enter starts no
        // calculation from those two, but the menu shortcuts still work while they have the focus.
        if (row.style & kWatchKeys)
            w->installEventFilter(keyFilter);
    }

    // The names below must match kRows letter for letter; a mismatch compiles and leaves that role
    // null.
    MainControls c;
    c.client = client;
    // Filled by position, in the member order of InputFields.
    c.fields = {child<QLineEdit>(client, "fo"), child<QLineEdit>(client, "fsmin"),
                child<QLineEdit>(client, "fsmax"), child<QLineEdit>(client, "mxdata"),
                child<QLineEdit>(client, "nxdata")};
    c.conversionButton = child<QPushButton>(client, "hi_lo_cb");
    c.viewAllButton = child<QPushButton>(client, "Call_grid");
    c.singlePointButton = child<QPushButton>(client, "com_sps");
    c.printSinglePointTag = child<QLineEdit>(client, "SPS_Print");
    c.selectedSpur = child<QLineEdit>(client, "Selected_Spur");
    c.statusLine = child<QLineEdit>(client, "busy_indicator");
    c.unitButton = child<QPushButton>(client, "MHz_GHz_button");
    c.printTitle = child<QLabel>(client, "Label8");
    // Asked for as a plain QWidget because FrameShape has no Q_OBJECT, and findChild needs a type
    // known to the meta-object system.
    c.printFrame = child<QWidget>(client, "Shape1");
    c.capturedPicture = child<QLabel>(client, "Picture1");
    return c;
}

} // namespace kalvo
