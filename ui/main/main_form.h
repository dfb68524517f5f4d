// The main window's fixed form as data: one row per control (name, kind, text, place in twips, font,
// style), built by one function, and the built controls by the role the window gives them.
#pragma once

#include "engine/input_snapshot.h"
#include "ui/main/chart_component.h"

#include <QColor>
#include <QRect>

#include <array>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenuBar;
class QObject;
class QPushButton;
class QWidget;

namespace kalvo {

enum class ControlKind {
    Label,   // static text
    Input,   // one of the five input fields
    Text,    // a frameless one-line text: read-outs and the printed SPS tag
    Button,  // a push button that Enter does not press
    Chart,   // the chart component's widget
    Picture, // where the last captured picture is shown
    Frame,   // the outline drawn round a printed picture
};

// What a row changes from its kind's defaults.
enum ControlStyle : unsigned {
    kPlain = 0,
    kHidden = 1 << 0,
    kTopLeft = 1 << 1,     // text at the top left of its box
    kTopCentre = 1 << 2,   // text at the top, centred
    kGround = 1 << 3,      // on the window's grey ground
    kTranslucent = 1 << 4, // no ground of its own
    kBlueText = 1 << 5,
    kRedOnWhite = 1 << 6, // in every state, disabled included
    kReadOnly = 1 << 7,
    kDisabled = 1 << 8,
    kWatchKeys = 1 << 9, // its keys go through the window's filter
};

struct FontSpec {
    const char* family = nullptr; // nullptr: the widget's own font
    double points = 0;
    bool bold = false;
};

struct ControlRow {
    const char* objectName;
    ControlKind kind;
    const char* text;
    QRect twips; // left, top, width, height
    FontSpec font;
    unsigned style = kPlain;
};

// The form's rows in creation order, which is also their stacking order.
std::span<const ControlRow> mainFormRows();

// The grey of the window's ground.
QColor formGround();

struct FieldStrings {
    std::string fo, fsmin, fsmax, mxdata, nxdata;
    // Views into these strings, in the engine's field order.
    FieldTexts texts() const { return {fo, fsmin, fsmax, mxdata, nxdata}; }
};

struct InputFields {
    QLineEdit* fo = nullptr; // LO frequency
    QLineEdit* fsmin = nullptr;
    QLineEdit* fsmax = nullptr;
    QLineEdit* mxdata = nullptr; // highest input harmonic
    QLineEdit* nxdata = nullptr; // highest LO harmonic

    std::array<QLineEdit*, 5> all() const { return {fo, fsmin, fsmax, mxdata, nxdata}; }
    FieldStrings read() const;
};

// The built controls by role; each keeps its form name as its objectName.
struct MainControls {
    QWidget* client = nullptr;
    InputFields fields;
    QPushButton* conversionButton = nullptr;  // hi_lo_cb: DOWN or UP
    QPushButton* viewAllButton = nullptr;     // Call_grid
    QPushButton* singlePointButton = nullptr; // com_sps: shown when a line has a single point
    QLineEdit* printSinglePointTag = nullptr; // SPS_Print: stands in for that button in a picture
    QLineEdit* selectedSpur = nullptr;        // Selected_Spur
    QLineEdit* statusLine = nullptr;          // busy_indicator
    QPushButton* unitButton = nullptr;        // MHz_GHz_button
    QLabel* printTitle = nullptr;             // Label8: the program's name on a picture
    QWidget* printFrame = nullptr;            // Shape1: the outline round a picture
    QLabel* capturedPicture = nullptr;        // Picture1
};

// The menu bar as data: each menu with its items; an item without text is a separator.
struct MenuItemRow {
    const char* objectName;
    const char* text;
    QKeyCombination shortcut;
};
struct MenuRow {
    const char* objectName;
    const char* text;
    std::vector<MenuItemRow> items;
    bool ours = false; // our own words, translated; the others are the program's fixed texts
};
const std::vector<MenuRow>& mainMenuRows();

// Fills the menu bar from the rows; the window connects the actions it finds by name.
void buildMainMenus(QMenuBar* bar);

// Builds every row onto a new client widget of `parent`; the chart is placed in the Chart row.
MainControls buildMainForm(QWidget* parent, ChartComponent& chart, QObject* keyFilter);

} // namespace kalvo
