// The results screen dressed for a picture: white ground, the program's name and an outline, no buttons
// that only work on screen. Dressed for as long as the guard lives.
#pragma once

#include "ui/main/main_form.h"

namespace kalvo {

class OutputDressing {
public:
    explicit OutputDressing(const MainControls& controls);
    ~OutputDressing();
    OutputDressing(const OutputDressing&) = delete;
    OutputDressing& operator=(const OutputDressing&) = delete;

private:
    const MainControls& m_controls;
    bool m_singlePointSwapped = false; // the SPS button was showing, and its printed tag stands in
};

} // namespace kalvo
