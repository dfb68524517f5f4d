// The fixed texts of the splash, about and help windows.
#pragma once

#include <QString>

namespace kalvo {

QString splashNotice();
QString aboutText();
QString helpText();

} // namespace kalvo
