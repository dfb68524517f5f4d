/*
 * Switches the controls to their output look on construction and back on destruction, so the
 * guard's scope decides how long the look lasts. It holds the controls by reference, and they must
 * outlive it.
 */
#include "ui/main/output_dressing.h"

#include "common/widget_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kalvo {

OutputDressing::OutputDressing(const MainControls& c) : m_controls(c)
{
    setBackground(c.client, Qt::white);
    setBackground(c.selectedSpur, Qt::white);
    setBackground(c.conversionButton, Qt::white);
    c.viewAllButton->hide();
    c.printTitle->show();
    c.printFrame->show();
    c.statusLine->hide();
    c.unitButton->hide();
    // The swap is recorded because the destructor cannot tell it from a button that was hidden
    // beforehand; in that case button and tag are both left alone.
    if (c.singlePointButton->isVisible()) {
        c.printSinglePointTag->show();
        c.singlePointButton->hide();
        m_singlePointSwapped = true;
    }
}

OutputDressing::~OutputDressing()
{
    // Not the dressing in reverse: colours come back after the visibility, and VIEW ALL last.
    const MainControls& c = m_controls;
    if (m_singlePointSwapped) {
        c.printSinglePointTag->hide();
        c.singlePointButton->show();
    }
    c.printTitle->hide();
    c.printFrame->hide();
    c.statusLine->show();
    c.unitButton->show();
    setBackground(c.client, formGround());
    setBackground(c.selectedSpur, formGround());
    setBackground(c.conversionButton, formGround());
    c.viewAllButton->show();
}

} // namespace kalvo
