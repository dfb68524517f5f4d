/*
 * Builds a small icon and three top-level windows whose controls sit at fixed twips rectangles,
 * with no layouts. Two local helpers create labels and read-only text boxes, each owned by the
 * parent passed in. The splash and help windows have no parent and delete themselves when closed,
 * while the about dialog is only hidden. START just emits a signal, so the receiver decides what
 * becomes of the splash.
 */
#include "ui/shell/shell_windows.h"

#include "common/twips.h"
#include "common/widget_style.h"
#include "common/window_front.h"
#include "ui/shell/shell_texts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace kalvo {
namespace {

// Returns the label so that a caller can go on to shrink it to its text with adjustSize().
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, const QFont& font,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(align);
    return l;
}

// Each window holds one such box, so the shared object name stays unique within a window.
QPlainTextEdit* addText(QWidget* parent, const QString& text, QRect geometry)
{
    auto* t = new QPlainTextEdit(text, parent);
    t->setObjectName(QStringLiteral("Text1"));
    t->setGeometry(geometry);
    t->setReadOnly(true);
    return t;
}

} // namespace

QPixmap programIcon()
{
    QPixmap icon(32, 32);
    // A new pixmap's contents are undefined, so the ground is filled before the letter is drawn.
    icon.fill(QColor(192, 192, 192));
    QPainter p(&icon);
    p.setPen(QColor(0, 0, 128));
    p.setFont(arial(18, true));
    p.drawText(icon.rect(), Qt::AlignCenter, QStringLiteral("K"));
    return icon;
}

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(twips(0, 0, 7500, 5760).size());
    setAttribute(Qt::WA_DeleteOnClose);
    // Needs the fixed size set above, since rect() supplies the half-size. On a 1920 x 1040 area
    // at the origin, a 500 x 384 window goes to (959, 519) - (249, 191) = (710, 328).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraMainFrame"));
    frame->setGeometry(twips(45, 0, 7425, 5625));
    frame->setFrameShape(QFrame::Box);

    // The logo: K, L, V down a diagonal.
    const char* logo[] = {"Label2", "Label3", "Label4"};
    const QString letters[] = {QStringLiteral("K"), QStringLiteral("L"), QStringLiteral("V")};
    // Each letter steps 495 twips right and 180 down, the last one 45 further right: (180, 180),
    // (675, 360), (1215, 540).
    for (int i = 0; i < 3; ++i)
        addLabel(frame, logo[i], letters[i],
                 twips(180 + 495 * i + (i == 2 ? 45 : 0), 180 + 180 * i, 555, 600), arial(30, true));
    addLabel(frame, "lblCompanyProduct", QStringLiteral("BRELIC MICROWAVE"), twips(1800, 540, 4965, 435),
             arial(18, true))
        ->adjustSize();
    addLabel(frame, "Label1", QStringLiteral("Kalvo"), twips(2025, 1035, 4560, 1185), arial(48, true));
    addLabel(frame, "Label5", QStringLiteral("a mixer spurious response calculator"),
             twips(2565, 2205, 4620, 330), arial(14.25))
        ->adjustSize();
    // Right-aligned labels sized to their text keep their right edge.
    for (QLabel* l : {addLabel(frame, "lblPlatform", QStringLiteral("Platform:  Windows 95/98/NT"),
                               twips(3420, 2565, 3720, 330), arial(14.25), Qt::AlignRight | Qt::AlignTop),
                      addLabel(frame, "lblVersion", QStringLiteral("Revision 1.01"),
                               twips(4770, 2925, 1740, 330), arial(14.25), Qt::AlignRight | Qt::AlignTop)}) {
        const int right = l->geometry().right();
        l->setContentsMargins(0, 0, 2, 0); // room for a last glyph that reaches past its advance
        // The margin counts towards the size hint, so it has to be set before this call.
        l->adjustSize();
        // QRect::right() is left + width - 1, hence the + 1: a label spanning 100 to 149 that
        // shrinks to 40 wide moves to 110 and still ends at 149.
        l->move(right - l->width() + 1, l->y());
    }
    QPlainTextEdit* notice = addText(frame, splashNotice(), twips(180, 3375, 5145, 2175));
    notice->setFrameShape(QFrame::NoFrame);
    notice->setTabStopDistance(16);
    // Base is the role a text edit fills its page with, so the notice takes on the button colour.
    setBackground(notice, palette().color(QPalette::Button), {QPalette::Base});

    auto* start = new QPushButton(QStringLiteral("START"), frame);
    start->setObjectName(QStringLiteral("Start_Button"));
    start->setGeometry(twips(5760, 4815, 1455, 495));
    start->setFont(arial(14.25));
    connect(start, &QPushButton::clicked, this, &SplashWindow::startRequested);
}

// Does not set WA_DeleteOnClose, so closing leaves the object alive until its owner, or whoever
// created it, deletes it.
AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About KALVO"));
    setModal(true);
    setFixedSize(twips(0, 0, 4350, 4290).size());
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(programIcon());
    icon->setGeometry(twips(225, 225, 540, 540));
    QPlainTextEdit* text = addText(this, aboutText(), twips(945, 225, 3210, 3390));
    text->setFont(arial(8.25));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdOK"));
    close->setGeometry(twips(1665, 3735, 1080, 480));
    close->setFont(arial(9));
    close->setDefault(true); // Enter presses it; Esc rejects the dialog, which closes it too
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Centres on each show rather than in the constructor, so the dialog follows an owner that has
// moved in between. Without an owner the placement is left alone.
void AboutWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        centreOnOwnerFrame(this, parentWidget());
}

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The size applies to the client area but the corner to the outer frame, so the window covers
    // more of the screen than this rectangle.
    const QRect place = twips(1575, 3135, 4605, 4410);
    resize(place.size());
    move(place.topLeft()); // the outer frame's corner
    QPlainTextEdit* text = addText(this, helpText(), twips(90, 180, 4425, 3660));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines wrap at the window's edge; the text keeps its size.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFont(arial(8.25));
    auto* close = new QPushButton(QStringLiteral("CLOSE"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setGeometry(twips(1620, 3960, 1320, 375));
    // Closing also deletes the window, so it must be created with new, and a plain pointer to it
    // dangles afterwards.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

} // namespace kalvo
