/*
 * Keeps text settings in one INI file per application, each section being a group in it. Each read
 * or write opens its own QSettings on the path from filePath, so this class holds no values
 * between calls.
 */
#include "ui/shell/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kalvo {

QString QtSettingsStore::filePath(const QString& application) const
{
    const QString root =
        m_root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : m_root;
    return QDir(root).filePath(application + QStringLiteral(".ini"));
}

SettingsStore::Values QtSettingsStore::values(const QString& application, const QString& section) const
{
    QSettings settings(filePath(application), QSettings::IniFormat);
    settings.beginGroup(section);
    Values values;
    // childKeys lists the section's direct keys, not those of groups nested in it.
    for (const QString& key : settings.childKeys())
        values.append({key, settings.value(key).toString()});
    return values;
}

bool QtSettingsStore::setValues(const QString& application, const QString& section, const Values& values)
{
    QSettings settings(filePath(application), QSettings::IniFormat);
    settings.beginGroup(section);
    // Keys already in the section but absent from values keep their old entries.
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.endGroup();
    // Writes to the file now, so that the status below covers the write itself.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString QtSettingsStore::folder(const QString& application) const
{
    return QFileInfo(filePath(application)).path();
}

} // namespace kalvo
