// The saved point table: three heading lines, the column heads and one line per point, items set at
// 14-character print zones, CR LF after every line.
#pragma once

#include "engine/result_set.h"

#include <QString>

#include <functional>
#include <string>

namespace kalvo {

struct SpurFileHeading {
    QString path;
    QString date; // the user's short date
    QString time; // the user's time with seconds
};

// Appends one line: each item after the first starts at the next print zone (columns 1, 15, 29, ...)
// with at least one blank before it; the line ends with CR LF.
void appendZonedLine(std::string& out, std::initializer_list<std::string_view> items);

// How a write ended: one state, with the reason when it failed.
struct SpurFileOutcome {
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Failed;
    QString error; // the reason, when it failed

    static SpurFileOutcome written() { return {Status::Written, {}}; }
    static SpurFileOutcome cancelled() { return {Status::Cancelled, {}}; }
    static SpurFileOutcome failed(QString reason) { return {Status::Failed, std::move(reason)}; }
};

// Writes through QSaveFile: the file appears whole or not at all, and an old file is kept on failure.
// progress(done, total) is called now and then; returning false cancels the write.
SpurFileOutcome writeSpurFile(const QString& path, const SpurFileHeading& heading, const ResultSet& result,
                              const QString& decimalSeparator,
                              const std::function<bool(std::int64_t, std::int64_t)>& progress = {});

} // namespace kalvo
