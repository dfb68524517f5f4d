#include "ui/shell/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kalvo {

bool QtSettingsStore::setValues(const QString& application, const QString& section, const Values& values)
{
    const QString root =
        m_root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : m_root;
    QSettings settings(QDir(root).filePath(application + QStringLiteral(".ini")), QSettings::IniFormat);
    settings.beginGroup(section);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace kalvo
