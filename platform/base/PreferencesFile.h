#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Which file a path holds and how big it is, taken without opening anything, so a
// device or a FIFO in place of a preferences file is never touched. No times: on
// file systems with whole-second stamps two writes in one second look the same,
// so whether a file changed is told by its content alone.
struct TFileStamp
{
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;

    bool operator==(const TFileStamp &) const = default;
};

enum class TFileKind {
    Absent,
    Regular,
    Directory,
    Special, // FIFO, device, socket
    DanglingLink,
    Unreachable, // the path cannot even be looked at
};

struct TFileProbe
{
    TFileKind Kind = TFileKind::Absent;
    // Where reads and writes go: the final target when the path is a symbolic link
    // to a regular file, so a link kept in a dotfiles folder stays a link.
    QString Target;
    bool IsLink = false;
    QString LinkTarget; // for a dangling link, what it points at
    QString Error;      // for Unreachable
    TFileStamp Stamp;
};

TFileProbe ProbeFile(const QString &Path);

// The most a preferences file may hold: tens of thousands of tasks with long
// texts stay far below it, and a bigger "file" (a device, a runaway hand edit)
// would cost the start-up its memory.
inline constexpr std::int64_t MaxPreferencesFileSize = 16 * 1024 * 1024;

// Reads a regular file of at most MaxSize bytes; false with a reason for anything
// else. Never blocks on a FIFO and never reads more than MaxSize + 1 bytes.
bool ReadRegularFile(const QString &Path, std::int64_t MaxSize, QByteArray &Data, QString &Error);

enum class TWriteOutcome {
    Written,
    Failed,   // Error says why; the target is as it was
    Withdrawn // BeforeRename said no; the target is as it was
};

// Replaces Target by Data through a temporary file in the same folder (one fsync,
// then rename), creating the folder when missing. A target that exists keeps its
// permissions; one the user cannot write is left alone. BeforeRename, when given,
// runs once the data is safely in the temporary file and may still call the
// replacement off: the last moment to see whether someone else wrote the target.
TWriteOutcome WriteFileAtomically(const QString &Target, const QByteArray &Data, QString &Error,
                                  const std::function<bool()> &BeforeRename = {});

// The name of the temporary files of WriteFileAtomically for Target: "." + its
// name + "." + six letters or digits.
bool IsTemporaryNameOf(const QString &Target, const QString &FileName);

// Removes the temporary files of Target that a killed save left behind: only those
// made before this process started, so a save of a live process is never touched.
// Returns the paths it removed.
QStringList RemoveStaleTemporaries(const QString &Target);

// The wall-clock time this process started at, in nanoseconds since the epoch.
std::int64_t ProcessStartNs();

// A file the user made read-only, or another user's, is not replaced behind their back.
bool IsWritable(const QString &Path, QString &Error);

// Base, else Base.1, Base.2 ... whichever names nothing yet (links included).
QString FreeName(const QString &Base);

// Renames the entry itself (a symbolic link moves, not what it points at).
bool MoveAside(const QString &Path, const QString &Aside, QString &Error);
// Gives the file at Path a second name: whatever is written into it later shows there too.
bool LinkAside(const QString &Path, const QString &Aside, QString &Error);

// An exclusive lock the kernel drops when its holder dies, so a lock left by a
// killed process never blocks anyone.
class TFileLock final
{
public:
    // Waits for a live holder at most WaitMsecs.
    TFileLock(const QString &Path, int WaitMsecs);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    bool IsHeld() const { return FHeld; }
    const QString &Error() const { return FError; }

private:
    int FFd = -1;
    bool FHeld = false;
    QString FError;
};

// Opens Path for a lock, creating it when it can; when it cannot, an existing one
// is opened for reading. Returns the descriptor, or -1 with the reason of the call
// that really failed: a folder that refuses the new file says so, not that the
// file is missing.
int OpenLockFile(const QString &Path, bool &Writable, QString &Error);

// Creates every missing folder of Path; false with the reason otherwise.
bool MakeFolders(const QString &Path, QString &Error);
