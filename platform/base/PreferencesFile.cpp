/*
 * Handles the preferences file on disk: it probes what stands at a path, reads with a size bound,
 * replaces a file atomically through a hidden temporary in the same folder, removes temporaries
 * left by earlier processes, moves or links files aside and takes an advisory lock with a
 * deadline. It uses POSIX calls on paths encoded by QFile::encodeName and reports failures as
 * strerror text through an Error parameter. WriteFileAtomically names its temporary
 * ".NAME.XXXXXX", which IsTemporaryNameOf recognizes, and the process start time taken at static
 * initialization separates this process's temporaries from older ones.
 */
#include "platform/base/PreferencesFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Encoded(const QString &Path)
{
    return QFile::encodeName(Path);
}

QString Reason(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Records the file's identity (device and inode) and its size; times are not part of the stamp.
TFileStamp StampOf(const struct stat &St)
{
    TFileStamp Stamp;
    Stamp.Exists = true;
    Stamp.Device = std::uint64_t(St.st_dev);
    Stamp.Inode = std::uint64_t(St.st_ino);
    Stamp.Size = std::int64_t(St.st_size);
    return Stamp;
}

// Wall-clock nanoseconds, the same clock as st_mtim, so RemoveStaleTemporaries can compare the two
// directly.
std::int64_t NowNs()
{
    struct timespec Now {};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    return std::int64_t(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

// Taken before main runs: any temporary file of ours older than this is a dead process's.
const std::int64_t GProcessStartNs = NowNs();

// A file descriptor closed on every path.
class TDescriptor final
{
public:
    // Takes ownership of Fd; a negative value means there is nothing to close.
    explicit TDescriptor(int Fd)
        : FFd(Fd)
    {
    }
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Get() const { return FFd; }
    // Gives up ownership, so the caller can close the descriptor itself and check the result.
    int Release()
    {
        const int Fd = FFd;
        FFd = -1;
        return Fd;
    }

private:
    int FFd;
};

bool WriteAll(int Fd, const char *Data, std::size_t Size, int &Error)
{
    // Repeats after short writes and after EINTR; Error is set only on failure.
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, Size);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            Error = errno;
            return false;
        }
        Data += Written;
        Size -= std::size_t(Written);
    }
    return true;
}

QString FolderOf(const QString &Path)
{
    // Absolute even when Path is relative.
    return QFileInfo(Path).absolutePath();
}

} // namespace

TFileProbe ProbeFile(const QString &Path)
{
    TFileProbe Probe;
    Probe.Target = Path;
    const QByteArray Name = Encoded(Path);
    struct stat Link {};
    // lstat first, so that a link is seen as a link rather than as its target.
    if (::lstat(Name.constData(), &Link) != 0) {
        if (errno != ENOENT) {
            Probe.Kind = TFileKind::Unreachable;
            Probe.Error = Reason(errno);
        }
        // A missing path returns the probe with its default Kind and an empty Error.
        return Probe;
    }
    Probe.IsLink = S_ISLNK(Link.st_mode);
    struct stat St {};
    if (Probe.IsLink) {
        // stat follows the link; ENOENT here means the link points to nothing.
        if (::stat(Name.constData(), &St) != 0) {
            const int Error = errno;
            if (Error == ENOENT) {
                Probe.Kind = TFileKind::DanglingLink;
                Probe.LinkTarget = QFileInfo(Path).symLinkTarget();
            } else {
                Probe.Kind = TFileKind::Unreachable;
                Probe.Error = Reason(Error);
            }
            return Probe;
        }
        if (S_ISREG(St.st_mode)) {
            char Resolved[PATH_MAX];
            // Target becomes the fully resolved path only for a link to a regular file; if
            // realpath fails, Target stays Path.
            if (::realpath(Name.constData(), Resolved))
                Probe.Target = QFile::decodeName(Resolved);
        }
    } else {
        // For a plain entry the lstat result already describes the file.
        St = Link;
    }
    // For a link the stamp describes the file it points to.
    Probe.Stamp = StampOf(St);
    if (S_ISREG(St.st_mode))
        Probe.Kind = TFileKind::Regular;
    else if (S_ISDIR(St.st_mode))
        Probe.Kind = TFileKind::Directory;
    else
        Probe.Kind = TFileKind::Special;
    return Probe;
}

bool ReadRegularFile(const QString &Path, std::int64_t MaxSize, QByteArray &Data, QString &Error)
{
    Data.clear();
    // O_NONBLOCK: should a FIFO slip in after the probe, opening it does not wait for a writer.
    TDescriptor Fd(::open(Encoded(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (Fd.Get() < 0) {
        Error = Reason(errno);
        return false;
    }
    struct stat St {};
    // fstat checks the file actually opened, not whatever stands at the path now.
    if (::fstat(Fd.Get(), &St) != 0) {
        Error = Reason(errno);
        return false;
    }
    if (!S_ISREG(St.st_mode)) {
        Error = QStringLiteral("not a regular file");
        return false;
    }
    // Whole MiB, computed once for both size checks: a MaxSize of 5 MiB reads "larger than 5 MiB".
    const QString TooLarge = QStringLiteral("larger than %1 MiB").arg(MaxSize / (1024 * 1024));
    if (St.st_size > MaxSize) {
        Error = TooLarge;
        return false;
    }
    // One byte more than the reported size, so a file that grew after fstat fills the buffer and
    // triggers the growth check.
    Data.resize(qsizetype(St.st_size) + 1);
    qsizetype Used = 0;
    for (;;) {
        // A full buffer beyond MaxSize means the file grew past the limit; growth stops at MaxSize
        // + 1. Example: size 10 and MaxSize 100 give 11 bytes, then min(22 + 4096, 101) = 101, and
        // filling those 101 bytes fails.
        if (Used == Data.size()) {
            if (Used > MaxSize) {
                Data.clear();
                Error = TooLarge;
                return false;
            }
            Data.resize(std::min<qsizetype>(Data.size() * 2 + 4096, qsizetype(MaxSize) + 1));
        }
        const ssize_t Got = ::read(Fd.Get(), Data.data() + Used, std::size_t(Data.size() - Used));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            Error = Reason(errno);
            Data.clear();
            return false;
        }
        if (Got == 0)
            break;
        Used += Got;
    }
    // Drops the spare bytes the read did not fill.
    Data.truncate(Used);
    return true;
}

bool MakeFolders(const QString &Path, QString &Error)
{
    const QByteArray Name = Encoded(QFileInfo(Path).absoluteFilePath());
    // Creates each prefix ending before a slash, starting with "/", then the full path, each with
    // mode 0700.
    for (qsizetype End = 1; End <= Name.size(); ++End) {
        if (End < Name.size() && Name.at(End) != '/')
            continue;
        const QByteArray Prefix = Name.left(End);
        if (::mkdir(Prefix.constData(), 0700) == 0)
            continue;
        const int Failure = errno;
        struct stat St {};
        // An existing folder is fine; EEXIST over something that is not a folder is reported as
        // ENOTDIR.
        if (::stat(Prefix.constData(), &St) == 0 && S_ISDIR(St.st_mode))
            continue;
        Error = QStringLiteral("cannot make the folder %1: %2")
                    .arg(QFile::decodeName(Prefix), Reason(Failure == EEXIST ? ENOTDIR : Failure));
        return false;
    }
    return true;
}

bool IsWritable(const QString &Path, QString &Error)
{
    const QByteArray Name = Encoded(Path);
    // AT_EACCESS checks with the effective user and group, not the real ones.
    if (::faccessat(AT_FDCWD, Name.constData(), W_OK, AT_EACCESS) == 0)
        return true;
    const int Failure = errno;
    struct stat St {};
    if (Failure == EACCES && ::stat(Name.constData(), &St) == 0) {
        // Mode as four octal digits, for example 0644.
        Error = QStringLiteral("the file is read-only for this user (mode %1, owner %2)")
                    .arg(St.st_mode & 07777, 4, 8, QLatin1Char('0'))
                    .arg(St.st_uid);
    } else {
        Error = Reason(Failure);
    }
    return false;
}

TWriteOutcome WriteFileAtomically(const QString &Target, const QByteArray &Data, QString &Error,
                                  const std::function<bool()> &BeforeRename)
{
    const QString Folder = FolderOf(Target);
    if (!MakeFolders(Folder, Error))
        return TWriteOutcome::Failed;
    const QByteArray Name = Encoded(Target);
    struct stat Existing {};
    // stat follows links, so the folder and writability checks apply to the file a link points to.
    const bool Exists = ::stat(Name.constData(), &Existing) == 0;
    if (Exists) {
        if (S_ISDIR(Existing.st_mode)) {
            Error = QStringLiteral("a folder stands in its place");
            return TWriteOutcome::Failed;
        }
        if (!IsWritable(Target, Error))
            return TWriteOutcome::Failed;
    }
    // The same folder keeps the rename within one file system: "prefs.ini" gets
    // ".prefs.ini.XXXXXX", and mkostemp replaces the Xs.
    QByteArray Temporary = Encoded(Folder) + "/." + Encoded(QFileInfo(Target).fileName()) + ".XXXXXX";
    TDescriptor Fd(::mkostemp(Temporary.data(), O_CLOEXEC));
    if (Fd.Get() < 0) {
        Error = QStringLiteral("cannot make a file in %1: %2").arg(Folder, Reason(errno));
        return TWriteOutcome::Failed;
    }
    // Removes the temporary and records the reason; the descriptor, if still held, is closed when
    // Fd is destroyed.
    const auto Fail = [&](int Failure) {
        ::unlink(Temporary.constData());
        Error = Reason(Failure);
        return TWriteOutcome::Failed;
    };
    // Copies the existing file's permission bits; without an existing file, the mode mkostemp gave
    // stays.
    if (Exists && ::fchmod(Fd.Get(), Existing.st_mode & 07777) != 0)
        return Fail(errno);
    int Failure = 0;
    if (!WriteAll(Fd.Get(), Data.constData(), std::size_t(Data.size()), Failure))
        return Fail(Failure);
    // The data reaches the disk before the rename, so a crash cannot leave a renamed but short
    // file.
    if (::fdatasync(Fd.Get()) != 0)
        return Fail(errno);
    // Release keeps the destructor from closing the descriptor a second time; a close error can
    // report a write that failed late.
    if (::close(Fd.Release()) != 0)
        return Fail(errno);
    // BeforeRename can call off the save at the last moment; the temporary is removed and the
    // target is left untouched.
    if (BeforeRename && !BeforeRename()) {
        ::unlink(Temporary.constData());
        return TWriteOutcome::Withdrawn;
    }
    // rename replaces the directory entry atomically; a link standing at Target is itself
    // replaced, not its target.
    if (::rename(Temporary.constData(), Name.constData()) != 0)
        return Fail(errno);
    // The rename lives in the folder: without this a power cut can bring the old file back.
    if (const TDescriptor FolderFd(::open(Encoded(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FolderFd.Get() >= 0)
        ::fsync(FolderFd.Get());
    return TWriteOutcome::Written;
}

bool IsTemporaryNameOf(const QString &Target, const QString &FileName)
{
    const QString Prefix = u'.' + QFileInfo(Target).fileName() + u'.';
    // Example: for "prefs.ini" it accepts ".prefs.ini.a1B2c3", exactly six letters or digits after
    // the prefix.
    if (FileName.size() != Prefix.size() + 6 || !FileName.startsWith(Prefix))
        return false;
    for (qsizetype I = Prefix.size(); I < FileName.size(); ++I) {
        const char16_t C = FileName.at(I).unicode();
        const bool Alphanumeric = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9');
        if (!Alphanumeric)
            return false;
    }
    return true;
}

std::int64_t ProcessStartNs()
{
    return GProcessStartNs;
}

// Removes only matching regular files modified before this process started; newer ones may belong
// to a save still running, including this process's own.
QStringList RemoveStaleTemporaries(const QString &Target)
{
    QStringList Removed;
    const QString Folder = FolderOf(Target);
    const QStringList Names = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &FileName : Names) {
        if (!IsTemporaryNameOf(Target, FileName))
            continue;
        const QString Path = Folder + u'/' + FileName;
        struct stat St {};
        // A link or anything but a plain file of that name is not one we made.
        if (::lstat(Encoded(Path).constData(), &St) != 0 || !S_ISREG(St.st_mode))
            continue;
        const std::int64_t Modified = std::int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
        if (Modified >= GProcessStartNs)
            continue;
        if (::unlink(Encoded(Path).constData()) == 0)
            Removed.append(Path);
    }
    return Removed;
}

QString FreeName(const QString &Base)
{
    QString Candidate = Base;
    struct stat St {};
    // Tries Base, then Base.1, Base.2 and so on until lstat finds nothing; a dangling link counts
    // as taken, and the name is not reserved once returned.
    for (int N = 1; ::lstat(Encoded(Candidate).constData(), &St) == 0; ++N)
        Candidate = Base + u'.' + QString::number(N);
    return Candidate;
}

bool MoveAside(const QString &Path, const QString &Aside, QString &Error)
{
    // rename replaces an existing Aside and fails across file systems.
    if (::rename(Encoded(Path).constData(), Encoded(Aside).constData()) == 0)
        return true;
    Error = Reason(errno);
    return false;
}

bool LinkAside(const QString &Path, const QString &Aside, QString &Error)
{
    // The hard link leaves Path in place; it fails if Aside already exists.
    if (::link(Encoded(Path).constData(), Encoded(Aside).constData()) == 0)
        return true;
    Error = Reason(errno);
    return false;
}

int OpenLockFile(const QString &Path, bool &Writable, QString &Error)
{
    const QByteArray Name = Encoded(Path);
    // O_NOFOLLOW refuses a link at Path, and O_NONBLOCK keeps a FIFO from blocking the open; the
    // caller owns the returned descriptor.
    int Fd = ::open(Name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    Writable = Fd >= 0;
    if (Writable)
        return Fd;
    const int CreateFailure = errno;
    // A read-only descriptor is enough for flock, so a lock file this user cannot write can still
    // be locked.
    Fd = ::open(Name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (Fd >= 0)
        return Fd;
    // No file to fall back on: why it could not be made is the answer.
    Error = Reason(errno == ENOENT ? CreateFailure : errno);
    return -1;
}

TFileLock::TFileLock(const QString &Path, int WaitMsecs)
{
    bool Writable = false;
    // Writable is not used here; a read-only descriptor serves the lock just as well.
    FFd = OpenLockFile(Path, Writable, FError);
    if (FFd < 0)
        return;
    // Polls the non-blocking lock every 5 ms until the deadline; with WaitMsecs 0 there is exactly
    // one attempt.
    QDeadlineTimer Deadline(WaitMsecs);
    for (;;) {
        if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
            FHeld = true;
            return;
        }
        // EINTR and a busy lock lead to another try; any other error ends the attempt.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            FError = Reason(errno);
            return;
        }
        if (Deadline.hasExpired()) {
            FError = QStringLiteral("another process holds it");
            return;
        }
        QThread::msleep(5); // a live holder is mid-save: a few milliseconds
    }
}

TFileLock::~TFileLock()
{
    // The lock file stays in place; only the descriptor and its lock go.
    if (FFd >= 0)
        ::close(FFd); // releases the lock
}
