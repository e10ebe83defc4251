#pragma once

#include "platform/base/PreferencesFile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The application's preferences store: the file $XDG_CONFIG_HOME/vomelta/vomelta.json,
// one JSON dictionary held in memory, whose every top-level key is just a key,
// whatever characters it holds. Top-level lookups also search the read-only
// system-wide vomelta/vomelta.json under $XDG_CONFIG_DIRS.
class UserDefaults final
{
public:
    ~UserDefaults();

    static UserDefaults &standardUserDefaults();
    // Drops the shared store so that the next use opens the files anew (tests).
    static void resetStandardUserDefaults();
    static QString bundleIdentifier();
    // Where the own persistent domain lives, for the current environment; empty
    // when neither XDG_CONFIG_HOME nor HOME names a folder for it.
    static QString preferencesPath();

    QVariant objectForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    // An invalid QVariant removes the key. A value equal to the stored one changes nothing.
    void setObjectForKey(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    std::optional<QVariantMap> persistentDomainForName(const QString &name) const;
    void removePersistentDomainForName(const QString &name);
    // Writes what changed since the last write, merged into the file as it now is on
    // disk; false, with the reason on stderr, when it cannot be written.
    bool synchronize();

    int synchronizeCount() const { return m_synchronizeCount; }
    int writeCount() const { return m_writeCount; }
    // How long a save waits for another process that holds the file's lock.
    void setLockWait(int msecs) { m_lockWaitMsecs = msecs; }

    // While one lives, synchronize writes at most once per maxDelay and the rest
    // when it ends: the end of the run stores every window's position in one go.
    class DeferredSynchronize final
    {
    public:
        // A maxDelay that lets nothing through before the end.
        static constexpr std::chrono::milliseconds UntilTheEnd = std::chrono::milliseconds::max();

        explicit DeferredSynchronize(std::chrono::milliseconds maxDelay = std::chrono::milliseconds(100));
        ~DeferredSynchronize();
        DeferredSynchronize(const DeferredSynchronize &) = delete;
        DeferredSynchronize &operator=(const DeferredSynchronize &) = delete;

    private:
        UserDefaults &m_store;
        std::chrono::milliseconds m_previousDelay;
    };

private:
    UserDefaults();
    Q_DISABLE_COPY_MOVE(UserDefaults)

    // What a save has to carry into the file for one top-level key: the whole value
    // (or its removal), or only some keys of its dictionary.
    struct Change
    {
        bool whole = false;
        QSet<QString> keys;
    };

    void loadOwnDomain();
    void loadSearchedDomains();
    bool write();
    QVariantMap mergedInto(const QVariantMap &disk) const;
    void say(const QString &message);

    QString m_path;
    QVariantMap m_domain;
    std::vector<QVariantMap> m_searched;
    QHash<QString, Change> m_changes;
    // The next write replaces the file with the memory copy: after a removal of
    // everything, or when the file could not be read.
    bool m_replaceAll = false;
    bool m_removedAll = false;
    // The file as last read or written; one with another stamp is read again.
    FileStamp m_stamp;
    bool m_unreadable = false;
    QSet<QString> m_said;
    int m_synchronizeCount = 0;
    int m_writeCount = 0;
    int m_lockWaitMsecs = 2000;

    int m_deferDepth = 0;
    std::chrono::milliseconds m_deferDelay{0};
    bool m_deferred = false;
    QElapsedTimer m_sinceWrite;
};

// The conversions of stored numbers and texts; nothing for values of a kind
// that has no such reading (dictionaries, lists).
std::optional<bool> BoolValue(const QVariant &value);
std::optional<int> IntValue(const QVariant &value);
std::optional<float> FloatValue(const QVariant &value);
std::optional<QString> StringValue(const QVariant &value);
