#include "common/checked_save.h"

#include <QSaveFile>

namespace kalvo {

tl::expected<void, QString> saveChecked(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tl::unexpected(file.errorString());
    const bool written = write(file);
    // Qt 6.4's commit() reports success even when its own last flush failed, leaving an empty file in
    // place of the old one: the flush and the error state are checked here, before the commit.
    const bool flushed = written && file.flush();
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
        if (reason.isEmpty())
            reason = QObject::tr("the content could not be written");
        file.cancelWriting();
        return tl::unexpected(reason);
    }
    if (!file.commit())
        return tl::unexpected(file.errorString());
    return {};
}

tl::expected<void, QString> saveChecked(const QString& path, const QByteArray& bytes)
{
    return saveChecked(path, [&bytes](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

} // namespace kalvo
