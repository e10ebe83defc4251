#include "platform/base/PreferencesFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// A file descriptor closed on every path.
class Descriptor final
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, std::size_t size, int &error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

FileProbe ProbeFile(const QString &path)
{
    FileProbe probe;
    probe.target = path;
    const QByteArray name = encoded(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0) {
        if (errno != ENOENT) {
            probe.kind = FileKind::Unreachable;
            probe.error = reason(errno);
        }
        return probe;
    }
    probe.isLink = S_ISLNK(link.st_mode);
    struct stat st {};
    if (probe.isLink) {
        if (::stat(name.constData(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                probe.kind = FileKind::DanglingLink;
                probe.linkTarget = QFileInfo(path).symLinkTarget();
            } else {
                probe.kind = FileKind::Unreachable;
                probe.error = reason(error);
            }
            return probe;
        }
        if (S_ISREG(st.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(name.constData(), resolved))
                probe.target = QFile::decodeName(resolved);
        }
    } else {
        st = link;
    }
    probe.stamp = stampOf(st);
    if (S_ISREG(st.st_mode))
        probe.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        probe.kind = FileKind::Directory;
    else
        probe.kind = FileKind::Special;
    return probe;
}

bool ReadRegularFile(const QString &path, std::int64_t maxSize, QByteArray &data, FileStamp &stamp, QString &error)
{
    data.clear();
    // O_NONBLOCK: should a FIFO slip in after the probe, opening it does not wait for a writer.
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        error = reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    const QString tooLarge = QStringLiteral("larger than %1 MiB").arg(maxSize / (1024 * 1024));
    if (st.st_size > maxSize) {
        error = tooLarge;
        return false;
    }
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > maxSize) {
                data.clear();
                error = tooLarge;
                return false;
            }
            data.resize(std::min<qsizetype>(data.size() * 2 + 4096, qsizetype(maxSize) + 1));
        }
        const ssize_t got = ::read(fd.get(), data.data() + used, std::size_t(data.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = reason(errno);
            data.clear();
            return false;
        }
        if (got == 0)
            break;
        used += got;
    }
    data.truncate(used);
    stamp = stampOf(st);
    return true;
}

bool MakeFolders(const QString &path, QString &error)
{
    const QByteArray name = encoded(QFileInfo(path).absoluteFilePath());
    for (qsizetype end = 1; end <= name.size(); ++end) {
        if (end < name.size() && name.at(end) != '/')
            continue;
        const QByteArray prefix = name.left(end);
        if (::mkdir(prefix.constData(), 0700) == 0)
            continue;
        const int failure = errno;
        struct stat st {};
        if (::stat(prefix.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        error = QStringLiteral("cannot make the folder %1: %2")
                    .arg(QFile::decodeName(prefix), reason(failure == EEXIST ? ENOTDIR : failure));
        return false;
    }
    return true;
}

bool IsWritable(const QString &path, QString &error)
{
    const QByteArray name = encoded(path);
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
        return true;
    const int failure = errno;
    struct stat st {};
    if (failure == EACCES && ::stat(name.constData(), &st) == 0) {
        error = QStringLiteral("the file is read-only for this user (mode %1, owner %2)")
                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                    .arg(st.st_uid);
    } else {
        error = reason(failure);
    }
    return false;
}

bool WriteFileAtomically(const QString &target, const QByteArray &data, FileStamp &stamp, QString &error)
{
    const QString folder = folderOf(target);
    if (!MakeFolders(folder, error))
        return false;
    const QByteArray name = encoded(target);
    struct stat existing {};
    const bool exists = ::stat(name.constData(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            error = QStringLiteral("a folder stands in its place");
            return false;
        }
        if (!IsWritable(target, error))
            return false;
    }
    QByteArray temporary = encoded(folder) + "/." + encoded(QFileInfo(target).fileName()) + ".XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = QStringLiteral("cannot make a file in %1: %2").arg(folder, reason(errno));
        return false;
    }
    const auto fail = [&](int failure) {
        ::unlink(temporary.constData());
        error = reason(failure);
        return false;
    };
    if (exists && ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
        return fail(errno);
    int failure = 0;
    if (!writeAll(fd.get(), data.constData(), std::size_t(data.size()), failure))
        return fail(failure);
    if (::fdatasync(fd.get()) != 0)
        return fail(errno);
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0)
        return fail(errno);
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::rename(temporary.constData(), name.constData()) != 0)
        return fail(errno);
    // The rename lives in the folder: without this a power cut can bring the old file back.
    if (const Descriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folderFd.get() >= 0)
        ::fsync(folderFd.get());
    stamp = stampOf(written);
    // rename changes the ctime of the file it moves; look again so the stamp matches.
    struct stat after {};
    if (::lstat(name.constData(), &after) == 0 && after.st_ino == written.st_ino)
        stamp = stampOf(after);
    return true;
}

QString FreeName(const QString &base)
{
    QString candidate = base;
    struct stat st {};
    for (int n = 1; ::lstat(encoded(candidate).constData(), &st) == 0; ++n)
        candidate = base + u'.' + QString::number(n);
    return candidate;
}

bool MoveAside(const QString &path, const QString &aside, QString &error)
{
    if (::rename(encoded(path).constData(), encoded(aside).constData()) == 0)
        return true;
    error = reason(errno);
    return false;
}

bool CopyAside(const QString &path, const QString &aside, QString &error)
{
    if (::link(encoded(path).constData(), encoded(aside).constData()) == 0)
        return true;
    QByteArray data;
    FileStamp stamp;
    if (!ReadRegularFile(path, MaxPreferencesFileSize, data, stamp, error))
        return false;
    FileStamp written;
    return WriteFileAtomically(aside, data, written, error);
}

FileLock::FileLock(const QString &path, int waitMsecs)
{
    const QByteArray name = encoded(path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd < 0)
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (m_fd < 0) {
        m_error = reason(errno);
        return;
    }
    QDeadlineTimer deadline(waitMsecs);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = reason(errno);
            return;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("another process holds it");
            return;
        }
        QThread::msleep(5); // a live holder is mid-save: a few milliseconds
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}
