#include "common/checked_save.h"

#include "plan/text_file.h"

#include <QBuffer>
#include <QFile>

#include <cstring>

namespace kalvo {

tl::expected<void, QString> saveChecked(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    // Drawn into memory first: picture writers do not all check their own writes (an SVG cut off by a full
    // disk looked saved), and the file is then written whole by one checked writer.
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
    const auto written = plan::writeFileWhole(QFile::encodeName(path).toStdString(),
                                              std::string_view(bytes.constData(), bytes.size()));
    if (written)
        return {};
    const plan::FileError& error = written.error();
    return tl::unexpected(error.kind == plan::FileError::Kind::System
                              ? QString::fromLocal8Bit(std::strerror(error.systemError))
                              : QString::fromStdString(error.text()));
}

} // namespace kalvo
