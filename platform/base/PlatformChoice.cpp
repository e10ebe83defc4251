/*
 * Picks Qt's platform plug-ins before the application object exists, and tells whether any of them
 * can reach a display. Choose puts xcb ahead of wayland only when the user named no platform,
 * DISPLAY is set and the session looks like Wayland; Apply writes that choice into
 * QT_QPA_PLATFORM. Unreachable rebuilds the plug-in order with PlatformsToTry, probes each X
 * display or Wayland socket through the given probes, and returns empty at the first that answers.
 * Environment reads go through a callable so tests can supply their own values.
 */
#include "platform/base/PlatformChoice.h"

#include <QLatin1StringView>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace PlatformChoice {

namespace {

// The value of Qt's argument "-NAME VALUE" or "--NAME VALUE"; null when not given.
QString ArgumentValue(const QStringList &Arguments, QLatin1StringView Name)
{
    // Starts at 1 to skip the program name and stops before the last entry, which has no value
    // after it; a later occurrence overwrites an earlier one, so "-platform a -platform b" gives
    // "b".
    QString Result;
    for (qsizetype i = 1; i + 1 < Arguments.size(); ++i) {
        QStringView Argument = Arguments.at(i);
        // "--platform" loses one dash and is then matched as "-platform"; the size check rejects
        // longer words such as "-platformx".
        if (Argument.startsWith(QLatin1StringView("--")))
            Argument = Argument.mid(1);
        if (Argument.size() == Name.size() + 1 && Argument.startsWith(u'-') && Argument.mid(1) == Name)
            Result = Arguments.at(i + 1);
    }
    return Result;
}

bool PlatformArgumentGiven(const QStringList &Arguments)
{
    // Tests isNull, not isEmpty, because Result stays null only when the argument never appeared.
    return !ArgumentValue(Arguments, QLatin1StringView("platform")).isNull();
}

// The platform plug-ins Qt is going to try, in order, as it picks them itself.
QStringList PlatformsToTry(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments)
{
    // Each later source overrides the one before: the session default, then QT_QPA_PLATFORM, then
    // -platform.
    QString Names = QStringLiteral("xcb");
    const QByteArray Session = Environment("XDG_SESSION_TYPE");
    // Both desktop variables are lowercased and joined, so "GNOME" in either one matches.
    const QByteArray Desktops = Environment("XDG_CURRENT_DESKTOP").toLower() + Environment("XDG_SESSION_DESKTOP").toLower();
    // Qt 6.4 leaves GNOME's Wayland sessions to X11 unless told otherwise.
    if (Session == "wayland" && !Desktops.contains("gnome"))
        Names = QStringLiteral("wayland;xcb");
    if (const QByteArray Chosen = Environment("QT_QPA_PLATFORM"); !Chosen.isEmpty())
        Names = QString::fromLocal8Bit(Chosen);
    if (const QString Given = ArgumentValue(Arguments, QLatin1StringView("platform")); !Given.isNull())
        Names = Given;
    QStringList Result;
    // "wayland:foo;xcb" yields ["wayland", "xcb"]; empty entries between semicolons are skipped.
    for (const QString &Name : Names.split(u';', Qt::SkipEmptyParts))
        Result.append(Name.section(u':', 0, 0).trimmed()); // options follow a colon
    return Result;
}

// Where Qt's Wayland plug-in looks for the compositor; null when nothing can be found.
QString WaylandSocketPath(const std::function<QByteArray(const char *)> &Environment)
{
    QString Name = QString::fromLocal8Bit(Environment("WAYLAND_DISPLAY"));
    // Without WAYLAND_DISPLAY the socket name falls back to "wayland-0"; an absolute name is used
    // as it stands.
    if (Name.isEmpty())
        Name = QStringLiteral("wayland-0");
    if (Name.startsWith(u'/'))
        return Name;
    const QString RuntimeFolder = QString::fromLocal8Bit(Environment("XDG_RUNTIME_DIR"));
    if (RuntimeFolder.isEmpty())
        return {};
    return RuntimeFolder + u'/' + Name;
}

} // namespace

QByteArray Choose(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments)
{
    // The user's own choice, through the environment or an argument, is never overridden.
    if (!Environment("QT_QPA_PLATFORM").isEmpty() || PlatformArgumentGiven(Arguments))
        return {};
    // Without DISPLAY there is no X server to prefer, so Qt's own choice stands.
    if (Environment("DISPLAY").isEmpty())
        return {};
    // WAYLAND_SOCKET is a socket handed over by the compositor; XDG_SESSION_TYPE alone also
    // makes Qt pick Wayland.
    const bool Wayland = !Environment("WAYLAND_DISPLAY").isEmpty() || !Environment("WAYLAND_SOCKET").isEmpty()
        || Environment("XDG_SESSION_TYPE") == "wayland";
    // A semicolon-separated list: xcb is tried first and wayland only if xcb fails to start.
    return Wayland ? QByteArray("xcb;wayland") : QByteArray();
}

QString Unreachable(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments,
                    const TDisplayProbes &Probes)
{
    // Collects one reason for each plug-in that was tried and failed, in the order tried.
    QStringList Tried;
    for (const QString &Platform : PlatformsToTry(Environment, Arguments)) {
        if (Platform == QLatin1StringView("xcb")) {
            // A -display argument takes precedence over DISPLAY.
            QString Display = ArgumentValue(Arguments, QLatin1StringView("display"));
            if (Display.isEmpty())
                Display = QString::fromLocal8Bit(Environment("DISPLAY"));
            if (Display.isEmpty())
                Tried.append(QStringLiteral("no X display is set (DISPLAY)"));
            else if (Probes.XDisplay(Display.toLocal8Bit()))
                return {};
            else
                Tried.append(QStringLiteral("the X display \"%1\" does not answer").arg(Display));
        } else if (Platform.startsWith(QLatin1StringView("wayland"))) {
            // A socket handed over by the compositor is already connected.
            if (!Environment("WAYLAND_SOCKET").isEmpty())
                return {};
            const QString Path = WaylandSocketPath(Environment);
            if (Path.isNull())
                Tried.append(QStringLiteral("no Wayland socket can be found (XDG_RUNTIME_DIR is not set)"));
            else if (Probes.WaylandSocket(Path))
                return {};
            else
                Tried.append(QStringLiteral("the Wayland socket \"%1\" does not answer").arg(Path));
        } else {
            // Any other plug-in cannot be probed here, so it is assumed to start and nothing is
            // reported.
            return {};
        }
    }
    // With no plug-in names at all, nothing was tried and nothing is reported.
    if (Tried.isEmpty())
        return {};
    return QStringLiteral("no display to open: ") + Tried.join(QStringLiteral("; "));
}

bool SocketListens(const QString &Path)
{
    const QByteArray Native = Path.toLocal8Bit();
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, which the zeroed Address supplies, so a path that
    // fills sun_path exactly is refused.
    if (std::size_t(Native.size()) >= sizeof(Address.sun_path))
        return false;
    std::memcpy(Address.sun_path, Native.constData(), std::size_t(Native.size()));
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Socket < 0)
        return false;
    // Success means something accepts connections there; nothing is sent, and the socket is closed
    // at once.
    const bool Listens = ::connect(Socket, reinterpret_cast<const sockaddr *>(&Address), sizeof(Address)) == 0;
    ::close(Socket);
    return Listens;
}

QStringList ArgumentList(int argc, char **argv)
{
    QStringList Arguments;
    // Includes argv[0], which ArgumentValue skips.
    for (int i = 0; i < argc; ++i)
        Arguments.append(QString::fromLocal8Bit(argv[i]));
    return Arguments;
}

void Apply(int argc, char **argv)
{
    const QByteArray Chosen = Choose([](const char *Name) { return qgetenv(Name); }, ArgumentList(argc, argv));
    // Sets the variable only when Choose made a choice; Qt reads it when the application object is
    // constructed.
    if (!Chosen.isEmpty())
        qputenv("QT_QPA_PLATFORM", Chosen);
}

} // namespace PlatformChoice
