/*
 * Turns the engine's refusal messages into QStrings for the user interface; the sweep refusal's
 * wording is built by the engine, which gets localeCount to format its numbers.
 */
#include "ui/main/refusal_texts.h"

#include "engine/refusal_text.h"

#include <QLocale>

namespace kalvo {
namespace {

// Uses the default locale's digits and group separators.
std::string localeCount(std::int64_t value)
{
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

} // namespace

QString mxLimitText()
{
    return QString::fromUtf8(kMxLimitMessage.data(), static_cast<qsizetype>(kMxLimitMessage.size()));
}

QString nxLimitText()
{
    return QString::fromUtf8(kNxLimitMessage.data(), static_cast<qsizetype>(kNxLimitMessage.size()));
}

QString sweepRefusalMessage(const SweepRefusal& r)
{
    return QString::fromStdString(kalvo::sweepRefusalText(r, localeCount));
}

} // namespace kalvo
