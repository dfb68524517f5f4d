#include "listings/spur_file.h"

#include "listings/point_format.h"

#include <QSaveFile>

namespace kalvo {
namespace {

constexpr std::size_t kZone = 14;
constexpr std::size_t kChunk = std::size_t{1} << 20;

} // namespace

void appendZonedLine(std::string& out, std::initializer_list<std::string_view> items)
{
    const std::size_t lineStart = out.size();
    bool first = true;
    for (std::string_view item : items) {
        if (!first) {
            const std::size_t column = out.size() - lineStart;
            const std::size_t next = (column / kZone + 1) * kZone;
            out.append(next - column, ' ');
        }
        out.append(item);
        first = false;
    }
    out.append("\r\n");
}

SpurFileOutcome writeSpurFile(const QString& path, const SpurFileHeading& heading, const ResultSet& result,
                              const QString& decimalSeparator,
                              const std::function<bool(std::int64_t, std::int64_t)>& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, false, file.errorString()};

    const std::string sep = decimalSeparator.toStdString();
    std::string buffer;
    buffer.reserve(kChunk + 4096);
    appendZonedLine(buffer, {"Filename:  ", heading.path.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Date:      ", heading.date.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Time:      ", heading.time.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Fo", "Fif", "Mx", "Nx"});

    auto flush = [&]() {
        if (file.write(buffer.data(), static_cast<qint64>(buffer.size())) !=
            static_cast<qint64>(buffer.size()))
            return false;
        buffer.clear();
        return true;
    };
    const std::int64_t total = result.pointCount();
    std::int64_t done = 0;
    std::string fin, fout, m, n;
    for (const SpurLine& line : result.lines()) {
        m.clear();
        n.clear();
        appendPointValue(m, line.m, sep);
        appendPointValue(n, line.n, sep);
        for (std::int64_t row = line.firstRow; row < line.firstRow + line.pointCount; ++row, ++done) {
            fin.clear();
            fout.clear();
            appendPointValue(fin, result.fin()[static_cast<std::size_t>(row)], sep);
            appendPointValue(fout, result.fout()[static_cast<std::size_t>(row)], sep);
            appendZonedLine(buffer, {fin, fout, m, n});
            if (buffer.size() >= kChunk) {
                if (!flush())
                    return {false, false, file.errorString()};
                if (progress && !progress(done, total)) {
                    file.cancelWriting();
                    return {false, true, {}};
                }
            }
        }
    }
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return {false, true, {}};
    }
    if (!flush() || !file.commit())
        return {false, false, file.errorString()};
    return {true, false, {}};
}

} // namespace kalvo
