#pragma once

#include "platform/base/PreferencesFile.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The steps of one save of the preferences store, each on its own: read what is on
// disk, keep aside what cannot be read, merge, and the check that comes before the
// commit. None of them keeps state.

// What a read found at the preferences path.
struct TDiskContent
{
    TFileProbe Probe;
    // The bytes of a regular file as read; nothing for anything else or when reading failed.
    std::optional<QByteArray> Bytes;
    // Its dictionary: empty for a blank file; nothing when it cannot be read.
    std::optional<QVariantMap> Domain;
    // Empty or white space only, and still so on a second look: it holds nothing to merge.
    bool Blank = false;
    // Why there is no Domain.
    QString Error;
};

// Bytes whose dictionary is at hand already: what the store last read or wrote.
struct TKnownContent
{
    QByteArray Bytes;
    QVariantMap Domain;
};

// How often a read looks again at a blank or unreadable file before taking it as it is.
inline constexpr int SettleRounds = 8;

// The dictionary of a file's bytes; nothing, with the reason, for blank bytes, bad
// JSON or a top level that is no dictionary.
std::optional<QVariantMap> ParseDomain(const QByteArray &Data, QString &Error);

// Reads Path. A blank or unparsable file may be one an editor has truncated and not
// yet written again: Wait, then read once more, until two reads in a row agree (or
// the new one parses). Known spares parsing bytes the store already knows.
TDiskContent ReadSettled(const QString &Path, const std::function<void()> &Wait,
                         const std::optional<TKnownContent> &Known = std::nullopt);

// Keeps what stands at Path and cannot be read where no save writes over it. A FIFO,
// device or socket (or the link to one) is moved aside itself; the bytes read from a
// regular file are copied aside beside it, beside the link's target for a link, so a
// link stays a link; a file too big to read is moved. Aside gets the name used; Moved
// tells whether the file is gone from where it was.
bool KeepAside(const TDiskContent &Disk, const QString &Path, QString &Aside, bool &Moved, QString &Error);

// What a save carries into the file for one top-level key: the whole value (or its
// removal), or only some keys of its dictionary.
struct TChange
{
    bool Whole = false;
    QSet<QString> Keys;
};
using TChanges = QHash<QString, TChange>;

// Disk with the Changes made to Memory carried into it; every other key as on disk.
QVariantMap MergeChanges(const QVariantMap &Disk, const QVariantMap &Memory, const TChanges &Changes);

// Whether Path still holds Expected (nothing: still no file there), told by content alone.
bool StillHolds(const QString &Path, const std::optional<QByteArray> &Expected);

// Why a path that is no regular file cannot serve as the preferences file.
QString KindText(const TFileProbe &Probe);
