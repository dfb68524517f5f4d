/*
 * Formats a result set as text laid out in fixed print zones and writes it to disk through a
 * temporary file that replaces the target only at commit. Heading and point lines collect in one
 * buffer, which goes to the file each time it reaches kChunk and once more at the end. Progress is
 * reported after each such write within the loop and again before the last one, and a false answer
 * ends the write. Any return before commit() leaves an existing target as it was.
 */
#include "listings/spur_file.h"

#include "engine/point_format.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace kalvo {
namespace {

constexpr std::size_t kZone = 14;
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The system's own reason ("No space left on device"): the file's error text can lose it ("Unknown
// error") when the failure surfaces in a buffered flush or at commit.
QString failureReason(const QSaveFile& file, int systemError)
{
    if (systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    return file.errorString();
}

} // namespace

void appendZonedLine(std::string& out, std::initializer_list<std::string_view> items)
{
    const std::size_t lineStart = out.size();
    bool first = true;
    for (std::string_view item : items) {
        if (!first) {
            const std::size_t column = out.size() - lineStart;
            // At least one blank always results: column 5 pads 9 blanks to 14, column 13 pads 1,
            // and column 14 moves on to 28.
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
    // Unbuffered: we write in large chunks ourselves, and a failed write reports at once with its errno.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SpurFileOutcome::failed(failureReason(file, errno));

    const std::string sep = decimalSeparator.toStdString();
    std::string buffer;
    // The size test follows each append, so the buffer passes kChunk by part of a line; the spare
    // room takes that without reallocating.
    buffer.reserve(kChunk + 4096);
    // The temporary strings outlive the call, so the views into them stay valid.
    appendZonedLine(buffer, {"Filename:  ", heading.path.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Date:      ", heading.date.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Time:      ", heading.time.toLocal8Bit().toStdString()});
    appendZonedLine(buffer, {"Fo", "Fif", "Mx", "Nx"});

    int systemError = 0;
    auto flush = [&]() {
        // A successful call need not reset errno, so a stale value would be reported as this
        // write's reason; zero makes failureReason fall back on Qt's text.
        errno = 0;
        if (file.write(buffer.data(), static_cast<qint64>(buffer.size())) !=
            static_cast<qint64>(buffer.size())) {
            systemError = errno;
            return false;
        }
        buffer.clear();
        return true;
    };
    const std::int64_t total = result.pointCount();
    std::int64_t done = 0;
    std::string fin, fout, m, n;
    for (const SpurLine& line : result.lines()) {
        // M and N are constant along a spur line, so they are formatted once, not per row.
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
                    return SpurFileOutcome::failed(failureReason(file, systemError));
                if (progress && !progress(done, total)) {
                    file.cancelWriting();
                    return SpurFileOutcome::cancelled();
                }
            }
        }
    }
    // A table smaller than kChunk gets its only progress call here, the last chance to cancel.
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return SpurFileOutcome::cancelled();
    }
    if (!flush())
        return SpurFileOutcome::failed(failureReason(file, systemError));
    // Qt 6.4's commit() can report success after its own last flush failed: both are checked first.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // The reason is taken before cancelWriting(), whose own system calls could change errno.
        const SpurFileOutcome failed = SpurFileOutcome::failed(failureReason(file, errno));
        file.cancelWriting();
        return failed;
    }
    errno = 0;
    if (!file.commit())
        return SpurFileOutcome::failed(failureReason(file, errno));
    return SpurFileOutcome::written();
}

} // namespace kalvo
