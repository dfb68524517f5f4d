#include "common/checked_save.h"

#include <QBuffer>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace kalvo {
namespace {

// The system's own reason ("No space left on device"): the file's error text can lose it ("Unknown
// error") when the failure surfaces in a buffered write or at commit.
QString reasonOf(const QSaveFile& file, int systemError)
{
    if (systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    const QString said = file.errorString();
    return said.isEmpty() ? QObject::tr("the content could not be written") : said;
}

} // namespace

tl::expected<void, QString> saveChecked(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    // Drawn into memory first: picture writers do not all check their own writes (an SVG cut off by a full
    // disk looked saved), and the whole content then goes to the file in one checked write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer))
        return tl::unexpected(QObject::tr("the content could not be written"));
    buffer.close();
    return saveChecked(path, bytes);
}

tl::expected<void, QString> saveChecked(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: the one write reports a failure at once, with its errno.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return tl::unexpected(reasonOf(file, errno));
    errno = 0;
    const bool written = file.write(bytes) == bytes.size();
    const int writeError = errno;
    // Qt 6.4's commit() reports success even when its own last flush failed, leaving an empty file in
    // place of the old one: the flush and the error state are checked here, before the commit.
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = reasonOf(file, written ? 0 : writeError);
        file.cancelWriting();
        return tl::unexpected(reason);
    }
    errno = 0;
    if (!file.commit())
        return tl::unexpected(reasonOf(file, errno));
    return {};
}

} // namespace kalvo
