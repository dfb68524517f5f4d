// The inputs as the five fields hold them, read into numbers, and the snapshot of the inputs that the
// last completed calculation used.
#pragma once

#include "engine/spur_sweep.h"

#include <array>
#include <string_view>

namespace kalvo {

// The texts of the fields fo, fsmin, fsmax, mxdata and nxdata, in this order.
using FieldTexts = std::array<std::string_view, 5>;

SpurInputs readInputs(const FieldTexts& fields, ConversionMode conversion);

struct InputSnapshot {
    double fo = 0;
    double fsmin = 0;
    double fsmax = 0;
    double mxdata = 0;
    double nxdata = 0;
    friend bool operator==(const InputSnapshot&, const InputSnapshot&) = default;
};

InputSnapshot takeSnapshot(const FieldTexts& fields);

// True when any field, read now, differs from the snapshot; texts that read as the same number
// ('40', '40.0', ' 40') are unchanged.
bool inputsAreStale(const InputSnapshot& snapshot, const FieldTexts& fields);

} // namespace kalvo
