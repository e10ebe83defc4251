#include "platform/base/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// An editor between truncating the file and writing it again takes a moment.
constexpr int SettleMsecs = 50;
// A file written again between every read and rename is given up on after this many tries.
constexpr int CommitTries = 5;

std::unique_ptr<UserDefaults> &SharedInstance()
{
    static std::unique_ptr<UserDefaults> Instance;
    return Instance;
}

std::function<void()> &SettleWait()
{
    static std::function<void()> Wait;
    return Wait;
}

std::function<void()> &BeforeRename()
{
    static std::function<void()> Hook;
    return Hook;
}

void DefaultSettleWait()
{
    QThread::msleep(SettleMsecs);
}

QByteArray Serialized(const QVariantMap &Domain)
{
    return QJsonDocument(QJsonObject::fromVariantMap(Domain)).toJson(QJsonDocument::Indented);
}

// Equal when the file would hold the same text for both.
bool SameStored(const QVariant &A, const QVariant &B)
{
    return QJsonValue::fromVariant(A) == QJsonValue::fromVariant(B);
}

bool IsDictionary(const QVariant &Value)
{
    return Value.typeId() == QMetaType::QVariantMap;
}

QString DomainFile(const QString &Folder)
{
    return Folder + u'/' + UserDefaults::bundleIdentifier() + u'/' + UserDefaults::bundleIdentifier()
        + QStringLiteral(".json");
}

QString Native(const QString &Path)
{
    return QDir::toNativeSeparators(Path);
}

int ClampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::trunc(value));
}

float ToFloat(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

std::optional<double> NumberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

UserDefaults::UserDefaults()
    : FPath(PreferencesPath())
{
    LoadOwnDomain();
    LoadSearchedDomains();
}

UserDefaults::~UserDefaults()
{
    SettleTruncatedAside();
}

UserDefaults &UserDefaults::standardUserDefaults()
{
    std::unique_ptr<UserDefaults> &Instance = SharedInstance();
    if (!Instance)
        Instance.reset(new UserDefaults);
    return *Instance;
}

void UserDefaults::ResetStandardUserDefaults()
{
    SharedInstance().reset();
}

QString UserDefaults::bundleIdentifier()
{
    return QStringLiteral("vomelta");
}

QString UserDefaults::PreferencesPath()
{
    // Without either, Qt would pick /.config: not the user's, and the root's when run as root.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && qEnvironmentVariableIsEmpty("HOME"))
        return {};
    return DomainFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void UserDefaults::SetSettleWait(std::function<void()> Wait)
{
    SettleWait() = std::move(Wait);
}

void UserDefaults::SetBeforeRename(std::function<void()> Hook)
{
    BeforeRename() = std::move(Hook);
}

void UserDefaults::Say(const QString &Message)
{
    if (FSaid.contains(Message))
        return;
    FSaid.insert(Message);
    std::fprintf(stderr, "vomelta: %s\n", qUtf8Printable(Message));
}

// A file that cannot be read starts the store empty; it is kept aside before the
// first write, so a hand-edited file is never silently overwritten.
void UserDefaults::LoadOwnDomain()
{
    if (FPath.isEmpty()) {
        Say(QStringLiteral("neither HOME nor XDG_CONFIG_HOME is set; the preferences can be neither read nor "
                           "stored"));
        return;
    }
    const TDiskContent Disk = ReadDisk();
    // Only one instance runs per user: a temporary file older than this one is a killed save's.
    QStringList Stale = RemoveStaleTemporaries(FPath);
    if (Disk.Probe.Kind == TFileKind::Regular && Disk.Probe.Target != FPath)
        Stale += RemoveStaleTemporaries(Disk.Probe.Target);
    for (const QString &Path : Stale)
        Say(QStringLiteral("removed %1, left behind by a save that was cut short").arg(Native(Path)));
    if (Disk.Probe.Kind == TFileKind::Absent)
        return;
    if (Disk.Domain) {
        FDomain = *Disk.Domain;
        if (!Disk.Blank)
            FOnDisk = Disk.Bytes;
        return;
    }
    FUnreadableAtStart = true;
    QString Unwritable;
    const bool KeptAside = Disk.Probe.Kind == TFileKind::Special
        || (Disk.Probe.Kind == TFileKind::Regular && IsWritable(Disk.Probe.Target, Unwritable));
    Say(QStringLiteral("the preferences file %1 cannot be read (%2); starting with empty preferences%3")
            .arg(Native(FPath), Disk.Error,
                 KeptAside ? QStringLiteral(", the file is kept aside at the first save") : QString()));
}

void UserDefaults::LoadSearchedDomains()
{
    const QStringList Folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (qsizetype I = 1; I < Folders.size(); ++I) {
        const QString Path = DomainFile(Folders.at(I));
        const TFileProbe Probe = ProbeFile(Path);
        if (Probe.Kind == TFileKind::Absent)
            continue;
        QString Error = KindText(Probe);
        QByteArray Data;
        if (Probe.Kind == TFileKind::Regular && ReadRegularFile(Probe.Target, MaxPreferencesFileSize, Data, Error)) {
            if (Data.trimmed().isEmpty())
                continue; // holds nothing
            if (std::optional<QVariantMap> Domain = ParseDomain(Data, Error)) {
                FSearched.push_back(std::move(*Domain));
                continue;
            }
        }
        Say(QStringLiteral("the system-wide preferences file %1 cannot be read (%2); it is ignored")
                .arg(Native(Path), Error));
    }
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    const auto Own = FDomain.constFind(key);
    if (Own != FDomain.cend())
        return *Own;
    for (const QVariantMap &Domain : FSearched) {
        const auto Found = Domain.constFind(key);
        if (Found != Domain.cend())
            return *Found;
    }
    return {};
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant Value = objectForKey(key);
    if (!IsDictionary(Value))
        return std::nullopt;
    return Value.toMap();
}

void UserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
    const auto Current = FDomain.constFind(key);
    if (!value.isValid()) {
        if (Current == FDomain.cend())
            return;
        FDomain.remove(key);
        FChanges[key].Whole = true;
        return;
    }
    if (Current != FDomain.cend() && SameStored(*Current, value))
        return;
    TChange &Change = FChanges[key];
    if (!Change.Whole && Current != FDomain.cend() && IsDictionary(*Current) && IsDictionary(value)) {
        // Only the keys that differ: a hand edit of the section's other keys survives the save.
        const QVariantMap Before = Current->toMap();
        const QVariantMap After = value.toMap();
        for (auto It = After.cbegin(); It != After.cend(); ++It) {
            const auto Old = Before.constFind(It.key());
            if (Old == Before.cend() || !SameStored(*Old, *It))
                Change.Keys.insert(It.key());
        }
        for (auto It = Before.cbegin(); It != Before.cend(); ++It) {
            if (!After.contains(It.key()))
                Change.Keys.insert(It.key());
        }
    } else {
        Change.Whole = true;
    }
    FDomain.insert(key, value);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    setObjectForKey(QVariant(), key);
}

std::optional<QVariantMap> UserDefaults::persistentDomainForName(const QString &name) const
{
    if (name != bundleIdentifier() || FDomain.isEmpty())
        return std::nullopt;
    return FDomain;
}

void UserDefaults::removePersistentDomainForName(const QString &name)
{
    if (name != bundleIdentifier())
        return;
    FDomain.clear();
    FChanges.clear();
    FRemovedAll = true;
}

bool UserDefaults::synchronize()
{
    ++FSynchronizeCount;
    if (!FRemovedAll && FChanges.isEmpty())
        return true;
    if (FDeferDepth > 0 && FSinceWrite.isValid() && FSinceWrite.elapsed() < FDeferDelay.count()) {
        FDeferred = true;
        return true;
    }
    FDeferred = false;
    return Write();
}

bool UserDefaults::Failed(const QString &File, const QString &Why)
{
    Say(QStringLiteral("cannot store the preferences in %1: %2").arg(Native(File), Why));
    return false;
}

// Read what is on disk, keep aside what cannot be read, merge, commit; once more when
// someone wrote the file meanwhile, so a write that ended before the rename is never lost.
bool UserDefaults::Write()
{
    if (FPath.isEmpty()) {
        Say(QStringLiteral("the preferences cannot be stored: neither HOME nor XDG_CONFIG_HOME is set"));
        return false;
    }
    QString Error;
    if (!MakeFolders(QFileInfo(FPath).absolutePath(), Error))
        return Failed(FPath, Error);
    // Another process mid-save: wait for it; a lock whose holder died is free at once.
    const TFileLock Lock(FPath + QStringLiteral(".lock"), FLockWaitMsecs);
    if (!Lock.IsHeld())
        Say(QStringLiteral("could not lock %1.lock (%2); saving without it").arg(Native(FPath), Lock.Error()));

    SettleTruncatedAside();
    FKeptAside.reset();
    FCopiedBeforeRemoval.reset();
    for (int Try = 0; Try < CommitTries; ++Try) {
        const qsizetype TruncatedBefore = FTruncatedAside.size();
        const TDiskContent Disk = ReadDisk();
        switch (Disk.Probe.Kind) {
        case TFileKind::Directory:
        case TFileKind::DanglingLink:
        case TFileKind::Unreachable:
            return Failed(FPath, Disk.Error);
        case TFileKind::Regular:
            if (!IsWritable(Disk.Probe.Target, Error))
                return Failed(Disk.Probe.Target, Error);
            break;
        case TFileKind::Absent:
        case TFileKind::Special:
            break;
        }
        std::optional<QByteArray> Expected;
        if (!KeepAsideUnreadable(Disk, Expected))
            return false;
        const QVariantMap Result = Merged(Disk);
        const QByteArray Data = Serialized(Result);
        const QString Target = Disk.Probe.Kind == TFileKind::Regular ? Disk.Probe.Target : FPath;
        switch (Commit(Target, Data, Expected, Error)) {
        case TWriteOutcome::Written:
            FDomain = Result;
            FOnDisk = Data;
            FChanges.clear();
            FRemovedAll = false;
            FUnreadableAtStart = false;
            ++FWriteCount;
            FSinceWrite.start();
            return true;
        case TWriteOutcome::Failed:
            return Failed(Target, Error);
        case TWriteOutcome::Withdrawn:
            // Written by someone else since it was read: read and merge again. A second name
            // of a truncated file now names what is merged, and goes.
            if (FTruncatedAside.size() > TruncatedBefore)
                QFile::remove(FTruncatedAside.takeLast());
            break;
        }
    }
    Say(QStringLiteral("the preferences file %1 was written by another program at every try to store the "
                       "preferences; it is left as that program wrote it, and the changes stay in memory for "
                       "the next save")
            .arg(Native(FPath)));
    return false;
}

// Step 1: the file as it is now, settled if it looked half-written.
TDiskContent UserDefaults::ReadDisk() const
{
    std::optional<TKnownContent> Known;
    if (FOnDisk)
        Known = TKnownContent{*FOnDisk, FDomain}; // our changes on top of it merge into the same
    const std::function<void()> &Wait = SettleWait();
    return ReadSettled(FPath, Wait ? Wait : std::function<void()>(DefaultSettleWait), Known);
}

// Step 2: what cannot be read is kept aside before anything is written; Expected is
// what the path must still hold at the rename.
bool UserDefaults::KeepAsideUnreadable(const TDiskContent &Disk, std::optional<QByteArray> &Expected)
{
    Expected = Disk.Bytes;
    QString Error;
    if (Disk.Blank && Disk.Probe.Kind == TFileKind::Regular) {
        // An editor that truncated the file may still write on through its descriptor, after
        // the rename, into a file no name reaches any more: a second name keeps that file.
        const QString Aside = FreeName(Disk.Probe.Target + QStringLiteral(".truncated"));
        if (LinkAside(Disk.Probe.Target, Aside, Error))
            FTruncatedAside.append(Aside);
    }
    if (Disk.Domain) {
        if (FRemovedAll && FCopiedBeforeRemoval != Disk.Bytes && Disk.Bytes && !Disk.Blank) {
            const QString Aside = FreeName(Disk.Probe.Target + QStringLiteral(".before-removal"));
            if (WriteFileAtomically(Aside, *Disk.Bytes, Error) != TWriteOutcome::Written)
                return Failed(Disk.Probe.Target, QStringLiteral("no copy of it could be kept before removing every "
                                                                "entry (%1)")
                                                     .arg(Error));
            FCopiedBeforeRemoval = Disk.Bytes;
            Say(QStringLiteral("every preference is removed; the file as it was is kept as %1").arg(Native(Aside)));
        }
        return true;
    }
    if (Disk.Probe.Kind == TFileKind::Absent)
        return true;
    if (Disk.Bytes && FKeptAside == Disk.Bytes)
        return true; // kept at an earlier try of this save
    const bool ThroughLink = Disk.Probe.Kind == TFileKind::Regular && Disk.Probe.IsLink;
    const QString Link = ThroughLink ? QStringLiteral(", the file that the link %1 points at; the link stays")
                                           .arg(Native(FPath))
                                     : QString();
    if (!FUnreadableAtStart)
        Say(QStringLiteral("the preferences file %1 was changed on disk and cannot be read (%2); it is kept aside "
                           "and the preferences in memory are stored")
                .arg(Native(Disk.Probe.Target), Disk.Error));
    QString Aside;
    bool Moved = false;
    if (!KeepAside(Disk, FPath, Aside, Moved, Error))
        return Failed(Disk.Probe.Target, QStringLiteral("the unreadable file cannot be kept aside (%1)").arg(Error));
    Say(QStringLiteral("kept the unreadable preferences file as %1%2").arg(Native(Aside), Link));
    FKeptAside = Disk.Bytes;
    if (Moved)
        Expected.reset();
    return true;
}

// A truncated file kept by a second name goes when it is still blank; what an editor
// wrote into it after the rename stays, with a word.
void UserDefaults::SettleTruncatedAside()
{
    for (const QString &Aside : std::as_const(FTruncatedAside)) {
        QByteArray Data;
        QString Error;
        if (!ReadRegularFile(Aside, MaxPreferencesFileSize, Data, Error) || !Data.trimmed().isEmpty()) {
            if (QFileInfo::exists(Aside))
                Say(QStringLiteral("another program wrote into the preferences file after Vomelta had replaced it; "
                                   "what it wrote is kept as %1")
                        .arg(Native(Aside)));
            continue;
        }
        QFile::remove(Aside);
    }
    FTruncatedAside.clear();
}

// Step 3: the changes of this process carried into the file as read. A file that holds
// nothing readable (blank, unreadable, kept aside) takes the memory copy whole: an empty
// read never drops a task this process did not delete.
QVariantMap UserDefaults::Merged(const TDiskContent &Disk) const
{
    if (FRemovedAll || !Disk.Domain || Disk.Blank)
        return FDomain;
    return MergeChanges(*Disk.Domain, FDomain, FChanges);
}

// Step 4: the rename, unless the file no longer holds what was merged.
TWriteOutcome UserDefaults::Commit(const QString &Target, const QByteArray &Data,
                                   const std::optional<QByteArray> &Expected, QString &Error) const
{
    return WriteFileAtomically(Target, Data, Error, [&] {
        if (const std::function<void()> &Hook = BeforeRename())
            Hook();
        return StillHolds(Target, Expected);
    });
}

UserDefaults::DeferredSynchronize::DeferredSynchronize(std::chrono::milliseconds maxDelay)
    : FStore(standardUserDefaults())
    , FPreviousDelay(FStore.FDeferDelay)
{
    if (FStore.FDeferDepth++ == 0 || maxDelay < FStore.FDeferDelay)
        FStore.FDeferDelay = maxDelay;
    if (FStore.FDeferDepth == 1)
        FStore.FSinceWrite.start();
}

UserDefaults::DeferredSynchronize::~DeferredSynchronize()
{
    FStore.FDeferDelay = FPreviousDelay;
    if (--FStore.FDeferDepth == 0 && FStore.FDeferred) {
        FStore.FDeferred = false;
        FStore.Write();
    }
}

std::optional<bool> BoolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
    }
    const std::optional<double> number = NumberOf(value);
    if (!number)
        return std::nullopt;
    return *number != 0.0 && !std::isnan(*number);
}

std::optional<int> IntValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong: {
        const qlonglong n = value.toLongLong();
        return int(std::clamp<qlonglong>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    default:
        break;
    }
    const std::optional<double> number = NumberOf(value);
    if (!number)
        return std::nullopt;
    return ClampToInt(*number);
}

std::optional<float> FloatValue(const QVariant &value)
{
    const std::optional<double> number = NumberOf(value);
    if (!number)
        return std::nullopt;
    return ToFloat(*number);
}

std::optional<QString> StringValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}
