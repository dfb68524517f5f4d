// Text of the point table's values and rows ("######.00"), shared by the list windows, the saved file
// and the command-line tool.
#pragma once

#include "engine/result_set.h"

#include <string>
#include <string_view>

namespace kalvo {

// The value rounded to 15 significant digits, then to two decimals with a half going away from zero;
// a minus sign for negative values, no leading zero, all integer digits, the given decimal separator.
std::string formatPointValue(double value, std::string_view decimalSeparator = ".");
std::string formatPointValue(int value, std::string_view decimalSeparator = ".");

// Appends the same text to out; the writer's hot path, free of allocations once out has grown.
void appendPointValue(std::string& out, double value, std::string_view decimalSeparator);
void appendPointValue(std::string& out, int value, std::string_view decimalSeparator);

// Fin, Fout, M and N of one point-table row, joined by single TABs.
std::string formatPointRow(const ResultSet& result, std::int64_t row,
                           std::string_view decimalSeparator = ".");
std::string formatPointRow(const SpurPoint& point, std::string_view decimalSeparator = ".");

} // namespace kalvo
