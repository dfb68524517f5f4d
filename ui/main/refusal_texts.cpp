#include "ui/main/refusal_texts.h"

#include <QCoreApplication>
#include <QLocale>

namespace kalvo {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("kalvo::SweepRefusal", text);
}

} // namespace

QString mxLimitText()
{
    return QStringLiteral("Mx exceded max range");
}

QString nxLimitText()
{
    return QStringLiteral("Nx exceded max range");
}

QString sweepRefusalText(const SweepRefusal& r)
{
    const QLocale locale;
    switch (r.kind) {
    case SweepError::None:
        break;
    case SweepError::HarmonicLimit:
        return r.harmonics.mxExceeded ? mxLimitText() : nxLimitText();
    case SweepError::NonFiniteInput:
        switch (r.nonFinite) {
        case NonFiniteValue::Input:
            return tr("An input is too large to calculate with (it reads as infinite).");
        case NonFiniteValue::OutputBand:
            return tr("The output band is too large to calculate with.");
        case NonFiniteValue::InputBand:
            return tr("The input band is too large to calculate with.");
        case NonFiniteValue::LoHarmonics:
            return tr("The LO harmonics are too large to calculate with.");
        }
        break;
    case SweepError::DoesNotAdvance:
        return tr("The sweep cannot advance: at input harmonic %1 the swept value reaches %2, where adding "
                  "the "
                  "0.1 step no longer changes it (from about 1e15 up). Lower the input band or Mx.")
            .arg(r.harmonic)
            .arg(r.valueReached, 0, 'g', 6);
    case SweepError::TooManyPoints:
        return tr("These inputs give more than %1 points, more than one calculation can hold. Narrow the "
                  "input "
                  "band or lower Mx or Nx.")
            .arg(locale.toString(static_cast<qlonglong>(r.points)));
    case SweepError::OutOfMemory:
        return tr("Not enough memory for %1 points (%2 MB). Close other programs, or narrow the input band "
                  "or "
                  "lower Mx or Nx.")
            .arg(locale.toString(static_cast<qlonglong>(r.points)),
                 locale.toString(static_cast<double>(r.points) * 2 * sizeof(double) / 1e6, 'f', 0));
    }
    return {};
}

} // namespace kalvo
