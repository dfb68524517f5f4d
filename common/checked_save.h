// Every file a user asks a window to write goes through here: written beside the old one and put in its
// place only when the whole text reached the disk, so a full disk leaves the old file and a reason.
#pragma once

#include <QString>

#include <tl/expected.hpp>

#include <functional>

class QIODevice;

namespace kalvo {

// `write` puts the content on the device and says whether it could. On failure: the system's reason
// ("No space left on device"), and the file at `path` as it was.
tl::expected<void, QString> saveChecked(const QString& path, const std::function<bool(QIODevice&)>& write);

// The same for a finished text or picture in memory.
tl::expected<void, QString> saveChecked(const QString& path, const QByteArray& bytes);

} // namespace kalvo
