/*
 * Keeps one instance per configuration folder with a non-blocking flock on a file beside the
 * preferences. The winner keeps the descriptor open until its destruction and writes its process
 * ID into the file; a loser reads that ID for its message. Any failure other than a lock held by
 * another process lets the start go on unguarded.
 */
#include "platform/base/SingleInstance.h"

#include "platform/base/PreferencesFile.h"
#include "platform/base/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstance::TSingleInstance() = default;

TSingleInstance::~TSingleInstance()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString TSingleInstance::LockPath() const
{
    // Beside the preferences it guards, so each configuration folder has its own.
    const QString Preferences = UserDefaults::PreferencesPath();
    if (Preferences.isEmpty())
        return {};
    // For example, preferences at .../vomelta/vomelta.json give the lock
    // .../vomelta/vomelta.instance.lock.
    return QFileInfo(Preferences).absolutePath() + u'/' + UserDefaults::bundleIdentifier()
        + QStringLiteral(".instance.lock");
}

bool TSingleInstance::TryLock()
{
    const QString Path = LockPath();
    QString Error;
    // A folder we cannot write to is no sign of another instance.
    const auto Unguarded = [&Path](const QString &Why) {
        std::fprintf(stderr, "vomelta: cannot use the lock %s (%s); starting without the guard against a second "
                     "instance\n", qUtf8Printable(Path.isEmpty() ? QStringLiteral("file") : Path),
                     qUtf8Printable(Why));
        return true;
    };
    if (Path.isEmpty())
        return Unguarded(QStringLiteral("no configuration folder"));
    if (!MakeFolders(QFileInfo(Path).absolutePath(), Error))
        return Unguarded(Error);
    bool Writable = false;
    const int Fd = OpenLockFile(Path, Writable, Error);
    if (Fd < 0)
        return Unguarded(Error);
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        const int Failure = errno;
        // Only EWOULDBLOCK means another process holds the lock; any other flock error counts as
        // no guard at all.
        if (Failure != EWOULDBLOCK) {
            ::close(Fd);
            return Unguarded(QString::fromLocal8Bit(std::strerror(Failure)));
        }
        char Text[32] = {};
        const ssize_t Got = ::pread(Fd, Text, sizeof Text - 1, 0);
        ::close(Fd);
        // The holder's ID is the trimmed first line of at most 31 bytes; an empty file or text
        // that is no number gives 0.
        FHolderPid = Got > 0 ? QByteArray(Text, int(Got)).split('\n').first().trimmed().toLongLong() : 0;
        return false;
    }
    FFd = Fd;
    // Who holds it, for the message a second start gives; the lock itself is the flock.
    if (Writable) {
        const QByteArray Pid = QByteArray::number(qint64(::getpid())) + '\n';
        // Truncating first means a shorter ID leaves no digits of a longer earlier one behind.
        if (::ftruncate(Fd, 0) != 0 || ::pwrite(Fd, Pid.constData(), std::size_t(Pid.size()), 0) != Pid.size())
            std::fprintf(stderr, "vomelta: cannot write the process ID into %s\n", qUtf8Printable(Path));
    }
    return true;
}
