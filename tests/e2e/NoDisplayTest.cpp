/*
 * Checks how the program fails when no display can be opened. Each case leaves nothing, a dead X
 * display, a Wayland socket that nobody listens on, or both, or asks for Wayland by argument. The
 * program then runs with the session's display variables cleared. It must exit with code 1 and
 * write one line to standard error that starts with "vomelta: " and names each expected endpoint.
 * The preferences file must stay byte for byte as written, with no other file beside it.
 */
#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>

namespace {

// What a start finds where there is no display to open.
enum class Gone { Nothing, XServer, WaylandCompositor, Both, ChosenWayland };

struct NoDisplayCase
{
    // Also the test name's suffix, so it may hold only letters, digits and underscores, as gtest
    // requires.
    const char *name;
    Gone gone;
    // What the one line names.
    std::vector<const char *> named;
};

// A Unix socket whose server went: the file is there, nobody listens.
bool leaveDanglingSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating zero, which the zeroed address supplies, so a
    // path as long as sun_path is refused.
    if (std::size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Closing the descriptor leaves the bound file in place, so a later connect finds the path but
    // is refused. A path that already exists makes bind fail.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
        && ::listen(fd, 1) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound && QFile::exists(path);
}

void PrintTo(const NoDisplayCase &c, std::ostream *out)
{
    *out << c.name;
}

// An X display whose server died: its socket file is left, nobody listens. The number is
// far above those that the X servers of tests running beside pick (the lowest free one),
// and its lock names this process.
class DeadXDisplay final
{
public:
    DeadXDisplay()
    {
        // Starting at 5000 plus the process id modulo 1000 spreads parallel runs apart: id 12345
        // starts at 5345 and scans up to 6999, stopping at the first number that works.
        for (int number = 5000 + int(::getpid() % 1000); number < 7000 && m_display.isEmpty(); ++number) {
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(lock) || QFile::exists(socket))
                continue;
            QFile lockFile(lock);
            // NewOnly fails if another process made the lock meanwhile, so that number is skipped.
            if (!lockFile.open(QIODevice::NewOnly | QIODevice::WriteOnly))
                continue;
            // The id is padded to ten columns: 4321 becomes six spaces, 4321 and a newline.
            lockFile.write(QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
            lockFile.close();
            m_lock = lock;
            // The lock is recorded first, so the destructor removes it even when the socket cannot
            // be made. display() then stays empty.
            if (!leaveDanglingSocket(socket))
                return;
            m_socket = socket;
            m_display = QStringLiteral(":%1").arg(number);
        }
    }
    ~DeadXDisplay()
    {
        if (!m_socket.isEmpty())
            QFile::remove(m_socket);
        if (!m_lock.isEmpty())
            QFile::remove(m_lock);
    }
    DeadXDisplay(const DeadXDisplay &) = delete;
    DeadXDisplay &operator=(const DeadXDisplay &) = delete;

    // Empty when none could be made.
    QString display() const { return m_display; }

private:
    QString m_display;
    QString m_lock;
    QString m_socket;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase>
{
};

TEST_P(NoDisplayTest, OneLineNamesWhatWasTriedAndNothingIsTouched)
{
    const NoDisplayCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("vomelta")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("runtime")));
    const QByteArray preferences = R"({"20261201090000000": {"X": 300, "Y": 300, "Line1Text": "残す"}})";
    QFile file(dir.filePath(QStringLiteral("vomelta/vomelta.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(preferences);
    file.close();

    std::unique_ptr<DeadXDisplay> deadServer;
    QString display;
    // Only the X cases get a dead display; elsewhere display stays empty and DISPLAY stays
    // cleared.
    if (c.gone == Gone::XServer || c.gone == Gone::Both) {
        deadServer = std::make_unique<DeadXDisplay>();
        display = deadServer->display();
        ASSERT_FALSE(display.isEmpty()) << "no display number to leave a dead socket at";
    }
    const QString socket = dir.filePath(QStringLiteral("runtime/wayland-gone"));
    // In ChosenWayland no variable names this socket, and the expected line names wayland-0 in the
    // runtime directory instead.
    if (c.gone == Gone::WaylandCompositor || c.gone == Gone::Both || c.gone == Gone::ChosenWayland) {
        ASSERT_TRUE(leaveDanglingSocket(socket));
    }

    VomeltaRun run(display, dir.path());
    // Only what the case sets; none of the session the tests run in.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"})
        run.setEnvironment(QString::fromLatin1(name), QString());
    if (!display.isEmpty())
        run.setEnvironment(QStringLiteral("DISPLAY"), display);
    if (c.gone == Gone::WaylandCompositor || c.gone == Gone::Both)
        run.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), socket);
    // Only the lone Wayland case declares a Wayland session; in Both, WAYLAND_DISPLAY alone points
    // there.
    if (c.gone == Gone::WaylandCompositor)
        run.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (c.gone == Gone::ChosenWayland)
        run.setArguments({QStringLiteral("-platform"), QStringLiteral("wayland")});

    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForEnd(15000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(run.standardError());
    // One line exactly: the prefix, a single newline, and that newline last.
    EXPECT_TRUE(said.startsWith(QStringLiteral("vomelta: ")) && said.endsWith(u'\n') && said.count(u'\n') == 1)
        << said.toStdString();
    QStringList named;
    for (const char *what : c.named)
        named.append(QString::fromLatin1(what));
    // With display :5345, for example, DeadXServer expects X display ":5345" in the message.
    named.replaceInStrings(QStringLiteral("$DISPLAY"), display);
    named.replaceInStrings(QStringLiteral("$SOCKET"), socket);
    named.replaceInStrings(QStringLiteral("$RUNTIME"), dir.filePath(QStringLiteral("runtime")));
    for (const QString &what : named)
        EXPECT_TRUE(said.contains(what)) << said.toStdString() << " does not name " << what.toStdString();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), preferences);
    // Hidden files are listed too, so a temporary or lock file left beside the preferences fails
    // the test.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("vomelta"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vomelta.json")});
}

// DanglingWaylandSocket expects DISPLAY to be named beside the socket, as DISPLAY is left unset
// there.
const NoDisplayCase NoDisplayCases[] = {
    {"NothingSet", Gone::Nothing, {"DISPLAY"}},
    {"DeadXServer", Gone::XServer, {"X display \"$DISPLAY\""}},
    {"DanglingWaylandSocket", Gone::WaylandCompositor, {"Wayland socket \"$SOCKET\"", "DISPLAY"}},
    {"XWaylandAndItsCompositorGone", Gone::Both, {"X display \"$DISPLAY\"", "Wayland socket \"$SOCKET\""}},
    {"ChosenPlatformCannotStart", Gone::ChosenWayland, {"Wayland socket \"$RUNTIME/wayland-0\""}},
};

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest, ::testing::ValuesIn(NoDisplayCases),
                         [](const ::testing::TestParamInfo<NoDisplayCase> &info) { return std::string(info.param.name); });

} // namespace
