/*
 * Reads the preferences file until it looks settled, keeps unreadable content aside, merges this
 * process's changes into what is on disk, and checks before the rename that the file still holds
 * what was read. Each function works on its arguments alone.
 */
#include "platform/base/StoreSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool IsDictionary(const QVariant &Value)
{
    return Value.typeId() == QMetaType::QVariantMap;
}

// One look at Path.
TDiskContent ReadOnce(const QString &Path, const std::optional<TKnownContent> &Known)
{
    TDiskContent Disk;
    Disk.Probe = ProbeFile(Path);
    // Only a regular file is read; for anything else Bytes and Domain stay empty and Error carries
    // KindText.
    if (Disk.Probe.Kind != TFileKind::Regular) {
        Disk.Error = KindText(Disk.Probe);
        return Disk;
    }
    QByteArray Data;
    if (!ReadRegularFile(Disk.Probe.Target, MaxPreferencesFileSize, Data, Disk.Error))
        return Disk;
    // Bytes equal to the known ones take Known's dictionary as is, without parsing.
    if (Known && Data == Known->Bytes)
        Disk.Domain = Known->Domain;
    else
        Disk.Domain = ParseDomain(Data, Disk.Error);
    Disk.Bytes = std::move(Data);
    return Disk;
}

// Read, but neither a dictionary nor anything that stays unreadable for certain.
bool MayBeHalfWritten(const TDiskContent &Disk)
{
    // A blank file counts too, since ParseDomain gives nothing for it.
    return Disk.Bytes.has_value() && !Disk.Domain.has_value();
}

} // namespace

std::optional<QVariantMap> ParseDomain(const QByteArray &Data, QString &Error)
{
    if (Data.trimmed().isEmpty()) {
        Error = QStringLiteral("it is empty");
        return std::nullopt;
    }
    QJsonParseError ParseError{};
    const QJsonDocument Doc = QJsonDocument::fromJson(Data, &ParseError);
    if (ParseError.error != QJsonParseError::NoError) {
        Error = QStringLiteral("%1 at byte %2").arg(ParseError.errorString()).arg(ParseError.offset);
        return std::nullopt;
    }
    if (!Doc.isObject()) {
        Error = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    return Doc.object().toVariantMap();
}

TDiskContent ReadSettled(const QString &Path, const std::function<void()> &Wait,
                         const std::optional<TKnownContent> &Known)
{
    TDiskContent Disk = ReadOnce(Path, Known);
    if (!MayBeHalfWritten(Disk))
        return Disk;
    bool Settled = false;
    // Each round waits, reads again and stops once two reads in a row give the same bytes or the
    // new read parses; a failed read has no Bytes and never settles. At most SettleRounds
    // re-reads.
    for (int Round = 0; Round < SettleRounds && MayBeHalfWritten(Disk); ++Round) {
        if (Wait)
            Wait();
        TDiskContent Again = ReadOnce(Path, Known);
        Settled = Again.Bytes && *Again.Bytes == *Disk.Bytes;
        Disk = std::move(Again);
        if (Settled)
            break;
    }
    if (!MayBeHalfWritten(Disk))
        return Disk;
    if (!Settled) {
        Disk.Error = QStringLiteral("it kept changing while being read; last %1").arg(Disk.Error);
        return Disk;
    }
    // Settled and blank becomes an empty dictionary with Blank set; settled and unparsable stays
    // without Domain.
    if (Disk.Bytes->trimmed().isEmpty()) {
        Disk.Blank = true;
        Disk.Domain = QVariantMap();
        Disk.Error.clear();
    }
    return Disk;
}

bool KeepAside(const TDiskContent &Disk, const QString &Path, QString &Aside, bool &Moved, QString &Error)
{
    // Moved stays true on every path except the successful copy, which leaves the file where it
    // was.
    Moved = true;
    if (Disk.Probe.Kind != TFileKind::Regular) {
        Aside = FreeName(Path + QStringLiteral(".corrupt"));
        return MoveAside(Path, Aside, Error);
    }
    const QString &Target = Disk.Probe.Target;
    Aside = FreeName(Target + QStringLiteral(".corrupt"));
    // A copy of the very bytes judged unreadable, not a second name: an editor writing in
    // place would change those too.
    if (Disk.Bytes && WriteFileAtomically(Aside, *Disk.Bytes, Error) == TWriteOutcome::Written) {
        Moved = false;
        return true;
    }
    return MoveAside(Target, Aside, Error);
}

QVariantMap MergeChanges(const QVariantMap &Disk, const QVariantMap &Memory, const TChanges &Changes)
{
    QVariantMap Result = Disk;
    for (auto It = Changes.cbegin(); It != Changes.cend(); ++It) {
        const auto Mine = Memory.constFind(It.key());
        // A key missing from Memory was removed in this process, so it goes from the result too.
        if (Mine == Memory.cend()) {
            Result.remove(It.key());
            continue;
        }
        const auto Theirs = Result.find(It.key());
        // A whole change, a key missing on disk, or a disk value that is no dictionary takes the
        // memory value whole.
        if (It->Whole || Theirs == Result.end() || !IsDictionary(*Theirs)) {
            Result.insert(It.key(), *Mine);
            continue;
        }
        QVariantMap Section = Theirs->toMap();
        const QVariantMap Own = Mine->toMap();
        // Only the listed keys follow memory's section. Example: disk {a:1,b:2}, memory {a:5},
        // Keys {a} gives {a:5,b:2}; Keys {b} gives {a:1}.
        for (const QString &Key : It->Keys) {
            const auto Value = Own.constFind(Key);
            if (Value == Own.cend())
                Section.remove(Key);
            else
                Section.insert(Key, *Value);
        }
        *Theirs = Section;
    }
    return Result;
}

bool StillHolds(const QString &Path, const std::optional<QByteArray> &Expected)
{
    const TFileProbe Probe = ProbeFile(Path);
    // With no expected bytes, the path must still be absent; anything that appeared there means
    // someone else wrote it.
    if (!Expected)
        return Probe.Kind == TFileKind::Absent;
    if (Probe.Kind != TFileKind::Regular)
        return false;
    QByteArray Data;
    QString Error;
    // A failed read counts as changed.
    return ReadRegularFile(Probe.Target, MaxPreferencesFileSize, Data, Error) && Data == *Expected;
}

QString KindText(const TFileProbe &Probe)
{
    const auto Native = [](const QString &Path) { return QDir::toNativeSeparators(Path); };
    switch (Probe.Kind) {
    case TFileKind::Directory:
        return QStringLiteral("a folder stands in its place");
    case TFileKind::Special:
        return QStringLiteral("it is not a regular file (a FIFO, device or socket%1)")
            .arg(Probe.IsLink ? QStringLiteral(", reached through a symbolic link") : QString());
    case TFileKind::DanglingLink:
        return QStringLiteral("it is a symbolic link to %1, which does not exist").arg(Native(Probe.LinkTarget));
    case TFileKind::Unreachable:
        return Probe.Error;
    case TFileKind::Absent:
    case TFileKind::Regular:
        break;
    }
    // Absent and Regular give an empty text: neither is a reason to refuse the path.
    return {};
}
