// The per-user settings store: text values under an application, a section and a key.
#pragma once

#include <QString>

namespace kalvo {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // False when the store could not be written.
    virtual bool setValue(const QString& application, const QString& section, const QString& key,
                          const QString& value) = 0;
};

// An INI file per application under the user's config folder (or under root, for tests).
class QtSettingsStore : public SettingsStore {
public:
    explicit QtSettingsStore(QString root = {}) : m_root(std::move(root)) {}
    bool setValue(const QString& application, const QString& section, const QString& key,
                  const QString& value) override;

private:
    QString m_root;
};

} // namespace kalvo
