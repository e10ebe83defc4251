#pragma once

#include "platform/base/StoreSteps.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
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
    static void ResetStandardUserDefaults();
    static QString bundleIdentifier();
    // Where the own persistent domain lives, for the current environment; empty
    // when neither XDG_CONFIG_HOME nor HOME names a folder for it.
    static QString PreferencesPath();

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

    int SynchronizeCount() const { return FSynchronizeCount; }
    int WriteCount() const { return FWriteCount; }
    // How long a save waits for another process that holds the file's lock.
    void SetLockWait(int Msecs) { FLockWaitMsecs = Msecs; }

    // How a read that found a blank or unreadable file waits before it looks again;
    // nothing restores the short sleep. Tests play the editor that writes meanwhile.
    static void SetSettleWait(std::function<void()> Wait);
    // Called in every save after the file was read and before the new one is renamed
    // over it: tests play an editor writing at the worst moment there.
    static void SetBeforeRename(std::function<void()> Hook);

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
        UserDefaults &FStore;
        std::chrono::milliseconds FPreviousDelay;
    };

private:
    UserDefaults();
    Q_DISABLE_COPY_MOVE(UserDefaults)

    void LoadOwnDomain();
    void LoadSearchedDomains();
    void Say(const QString &Message);

    // One save, in its steps.
    bool Write();
    TDiskContent ReadDisk() const;
    bool KeepAsideUnreadable(const TDiskContent &Disk, std::optional<QByteArray> &Expected);
    QVariantMap Merged(const TDiskContent &Disk) const;
    TWriteOutcome Commit(const QString &Target, const QByteArray &Data, const std::optional<QByteArray> &Expected,
                         QString &Error) const;
    bool Failed(const QString &File, const QString &Why);
    void SettleTruncatedAside();

    QString FPath;
    QVariantMap FDomain;
    std::vector<QVariantMap> FSearched;
    TChanges FChanges;
    // After a removal of everything the next write stores the memory copy as the whole
    // file, keeping a copy of the file as it was.
    bool FRemovedAll = false;
    // The file could not be read at start; said once, and kept aside at the first save.
    bool FUnreadableAtStart = false;
    // The bytes of the file as last read or written: the same bytes need no parsing.
    std::optional<QByteArray> FOnDisk;
    // What this save has kept aside already, so a second try does not keep it twice.
    std::optional<QByteArray> FKeptAside;
    std::optional<QByteArray> FCopiedBeforeRemoval;
    // Second names of files found truncated and then replaced, until they are known blank.
    QStringList FTruncatedAside;
    QSet<QString> FSaid;
    int FSynchronizeCount = 0;
    int FWriteCount = 0;
    int FLockWaitMsecs = 2000;

    int FDeferDepth = 0;
    std::chrono::milliseconds FDeferDelay{0};
    bool FDeferred = false;
    QElapsedTimer FSinceWrite;
};

// The conversions of stored numbers and texts; nothing for values of a kind
// that has no such reading (dictionaries, lists).
std::optional<bool> BoolValue(const QVariant &value);
std::optional<int> IntValue(const QVariant &value);
std::optional<float> FloatValue(const QVariant &value);
std::optional<QString> StringValue(const QVariant &value);
