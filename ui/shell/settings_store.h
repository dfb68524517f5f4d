// The per-user settings store: text values under an application, a section and a key.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kalvo {

class SettingsStore {
public:
    using Values = QList<QPair<QString, QString>>; // key, value
    virtual ~SettingsStore() = default;
    // Writes the values in one go; false when the store could not be written.
    virtual bool setValues(const QString& application, const QString& section, const Values& values) = 0;
    // Every value of the section; none where the store has nothing (or cannot be read).
    virtual Values values(const QString& /*application*/, const QString& /*section*/) const { return {}; }
    // The folder the application's settings file lies in; empty where the store keeps no files.
    virtual QString folder(const QString& /*application*/) const { return {}; }
};

// An INI file per application under the user's config folder (or under root, for tests).
class QtSettingsStore : public SettingsStore {
public:
    explicit QtSettingsStore(QString root = {}) : m_root(std::move(root)) {}
    bool setValues(const QString& application, const QString& section, const Values& values) override;
    Values values(const QString& application, const QString& section) const override;
    QString folder(const QString& application) const override;

private:
    QString filePath(const QString& application) const;
    QString m_root;
};

} // namespace kalvo
