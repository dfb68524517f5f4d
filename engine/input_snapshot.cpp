/*
 * Reads the five field texts by position through one shared parse, for a run's inputs and for the
 * snapshot alike, so staleness is judged on the numbers a run would use.
 */
#include "engine/input_snapshot.h"

#include "engine/input_parse.h"

namespace kalvo {

SpurInputs readInputs(const FieldTexts& f, ConversionMode conversion)
{
    return {parseLeadingNumber(f[0]), parseLeadingNumber(f[1]), parseLeadingNumber(f[2]),
            parseLeadingNumber(f[3]), parseLeadingNumber(f[4]), conversion};
}

InputSnapshot takeSnapshot(const FieldTexts& f)
{
    return {parseLeadingNumber(f[0]), parseLeadingNumber(f[1]), parseLeadingNumber(f[2]),
            parseLeadingNumber(f[3]), parseLeadingNumber(f[4])};
}

bool inputsAreStale(const InputSnapshot& s, const FieldTexts& f)
{
    return takeSnapshot(f) != s;
}

} // namespace kalvo
