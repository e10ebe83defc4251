#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QSettings;

// The application's preferences store. The own persistent domain is
// $XDG_CONFIG_HOME/vomelta/vomelta.json; top-level lookups also search the
// read-only system-wide vomelta/vomelta.json under $XDG_CONFIG_DIRS.
class UserDefaults final
{
public:
    ~UserDefaults();

    static UserDefaults &standardUserDefaults();
    // Drops the shared store so that the next use opens the files anew (tests).
    static void resetStandardUserDefaults();
    static QString bundleIdentifier();
    // Where the own persistent domain lives, for the current environment.
    static QString preferencesPath();

    QVariant objectForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    // An invalid QVariant removes the key.
    void setObjectForKey(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    std::optional<QVariantMap> persistentDomainForName(const QString &name) const;
    void removePersistentDomainForName(const QString &name);
    bool synchronize();

    int synchronizeCount() const { return m_synchronizeCount; }

private:
    UserDefaults();
    Q_DISABLE_COPY_MOVE(UserDefaults)

    void checkPersistentDomain();
    void prepareWrite();

    QString m_path;
    std::unique_ptr<QSettings> m_own;
    std::vector<std::unique_ptr<QSettings>> m_searched;
    bool m_corrupt = false;
    int m_synchronizeCount = 0;
};

// The conversions of stored numbers and texts; nothing for values of a kind
// that has no such reading (dictionaries, lists).
std::optional<bool> BoolValue(const QVariant &value);
std::optional<int> IntValue(const QVariant &value);
std::optional<float> FloatValue(const QVariant &value);
std::optional<QString> StringValue(const QVariant &value);
