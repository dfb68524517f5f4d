// The one text of every planning value that a file, the clipboard, a terminal or a window shows: numbers
// at full precision, CSV fields, products and the bounds of clean ranges.
#pragma once

#include "plan/clean_ranges.h"

#include <string>
#include <string_view>

namespace kalvo::plan {

// All 17 significant digits, as "%.17g" gives them in the C locale: the text reads back as the same double.
std::string fullPrecision(double v);

// A number in a message as it was typed: the shortest text that reads back as the same double ("0.1", not
// "0.10000000000000001").
std::string typedText(double v);

// A CSV field, quoted when it holds a comma, a quote, a CR or an LF; text that begins as a formula would
// (=, +, -, @) is quoted behind an apostrophe, so no spreadsheet runs it.
std::string csvField(std::string_view text);

// "(2,-1)": a signed product.
std::string productText(int m, int n);

// What kind of response a product is beside the wanted one: "wanted", "image" (the wanted product's negative:
// the input mirrored about the LO),
// "half-IF" (|M| = |N| = 2), "LO harmonic" (M = 0), "input harmonic" (N = 0), or empty for another spur.
std::string productRole(int m, int n, int wantedM, int wantedN);

// "(2,-1)", "band 2 (2,-1)", "band 2 image", "band 2 LO at 0", "no wanted output", or the edge's own name
// ("band edge", "IF limit").
std::string boundText(const Bound& bound, std::string_view edgeName);

} // namespace kalvo::plan
