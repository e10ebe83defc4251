#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What a path holds, taken from the file system without opening anything, so a
// device or a FIFO in place of a preferences file is never touched.
struct FileStamp
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;

    bool operator==(const FileStamp &) const = default;
};

enum class FileKind {
    Absent,
    Regular,
    Directory,
    Special, // FIFO, device, socket
    DanglingLink,
    Unreachable, // the path cannot even be looked at
};

struct FileProbe
{
    FileKind kind = FileKind::Absent;
    // Where reads and writes go: the final target when the path is a symbolic link
    // to a regular file, so a link kept in a dotfiles folder stays a link.
    QString target;
    bool isLink = false;
    QString linkTarget; // for a dangling link, what it points at
    QString error;      // for Unreachable
    FileStamp stamp;
};

FileProbe ProbeFile(const QString &path);

// The most a preferences file may hold: tens of thousands of tasks with long
// texts stay far below it, and a bigger "file" (a device, a runaway hand edit)
// would cost the start-up its memory.
inline constexpr std::int64_t MaxPreferencesFileSize = 16 * 1024 * 1024;

// Reads a regular file of at most maxSize bytes; false with a reason for anything
// else. Never blocks on a FIFO and never reads more than maxSize + 1 bytes.
bool ReadRegularFile(const QString &path, std::int64_t maxSize, QByteArray &data, FileStamp &stamp,
                     QString &error);

// Replaces target by data through a temporary file in the same folder (one fsync,
// then rename), creating the folder when missing. A target that exists keeps its
// permissions; one the user cannot write is left alone.
bool WriteFileAtomically(const QString &target, const QByteArray &data, FileStamp &stamp, QString &error);

// A file the user made read-only, or another user's, is not replaced behind their back.
bool IsWritable(const QString &path, QString &error);

// base, else base.1, base.2 ... whichever names nothing yet (links included).
QString FreeName(const QString &base);

// Renames the entry itself (a symbolic link moves, not what it points at).
bool MoveAside(const QString &path, const QString &aside, QString &error);
// Keeps the current content under another name as well: a hard link, else a copy.
bool CopyAside(const QString &path, const QString &aside, QString &error);

// An exclusive lock the kernel drops when its holder dies, so a lock left by a
// killed process never blocks anyone.
class FileLock final
{
public:
    // Waits for a live holder at most waitMsecs.
    FileLock(const QString &path, int waitMsecs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isHeld() const { return m_held; }
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_held = false;
    QString m_error;
};

// Creates every missing folder of path; false with the reason otherwise.
bool MakeFolders(const QString &path, QString &error);
