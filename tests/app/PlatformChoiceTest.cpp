/*
 * Tests PlatformChoice with fake inputs. The environment is a map read through a lookup function,
 * and the argument list starts with a program name. The display probes answer from a set of names,
 * so no real display is needed. Choose gives "xcb;wayland" only where both Wayland and X are
 * present and no platform was chosen. Unreachable builds one message naming each display that
 * would be tried and does not answer. SocketListens is checked against a real Unix socket in a
 * temporary folder.
 */
#include "platform/base/PlatformChoice.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

using TEnvironment = std::map<QByteArray, QByteArray>;

// The lambda holds a reference to the map, so the map must outlive every call. A missing name
// reads as an empty QByteArray, the same as a variable set to empty.
std::function<QByteArray(const char *)> EnvironmentOf(const TEnvironment &Variables)
{
    return [&Variables](const char *Name) {
        const auto At = Variables.find(QByteArray(Name));
        return At == Variables.end() ? QByteArray() : At->second;
    };
}

// Puts a program name first, as argv has it, so the given arguments follow it.
QStringList ArgumentsOf(const std::vector<const char *> &Given)
{
    QStringList Arguments{QStringLiteral("vomelta")};
    for (const char *Argument : Given)
        Arguments.append(QString::fromUtf8(Argument));
    return Arguments;
}

// A listening Unix socket; its file stays behind when it closes, as a crashed server's does.
class TListeningSocket
{
public:
    // Listening is true only if socket, bind and listen all succeed. Binding creates the socket
    // file at Path.
    explicit TListeningSocket(const QByteArray &Path)
        : FSocket(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, Path.constData(), std::size_t(Path.size()));
        FListening = FSocket >= 0 && ::bind(FSocket, reinterpret_cast<const sockaddr *>(&Address), sizeof(Address)) == 0
            && ::listen(FSocket, 1) == 0;
    }
    ~TListeningSocket() { Close(); }
    TListeningSocket(const TListeningSocket &) = delete;
    TListeningSocket &operator=(const TListeningSocket &) = delete;

    bool Listening() const { return FListening; }
    // Closing stops the listening but leaves the file. A second call does nothing, because FSocket
    // is already -1.
    void Close()
    {
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
    }

private:
    int FSocket;
    bool FListening = false;
};

// A Wayland sign (WAYLAND_DISPLAY, WAYLAND_SOCKET or a wayland session type) together with a
// non-empty DISPLAY gives "xcb;wayland". A non-empty QT_QPA_PLATFORM, or -platform or --platform
// followed by a name, means the user chose, so the result is empty. An empty QT_QPA_PLATFORM,
// -platform without a name, or -platformtheme is not a choice.
TEST(PlatformChoiceTest, XWaylandIsChosenOnlyWhereTheUserChoseNothing)
{
    struct
    {
        const char *Name;
        TEnvironment Environment;
        std::vector<const char *> Arguments;
        QByteArray Chosen;
    } const Cases[] = {
        {"wayland and X", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, {}, "xcb;wayland"},
        {"socket and X", {{"WAYLAND_SOCKET", "5"}, {"DISPLAY", ":0"}}, {}, "xcb;wayland"},
        {"session type and X", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, {}, "xcb;wayland"},
        {"wayland alone", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, ""},
        {"X alone", {{"DISPLAY", ":0"}}, {}, ""},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}, ""},
        {"empty display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, {}, ""},
        {"chosen wayland", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, ""},
        {"chosen xcb", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, ""},
        {"empty choice", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}}, {}, "xcb;wayland"},
        {"-platform", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"-platform", "wayland"}, ""},
        {"--platform", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"--platform", "offscreen"}, ""},
        {"-platform without a name", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"-platform"}, "xcb;wayland"},
        {"other arguments", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"-platformtheme", "x"}, "xcb;wayland"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(PlatformChoice::Choose(EnvironmentOf(Case.Environment), ArgumentsOf(Case.Arguments)), Case.Chosen);
    }
}

// Which platforms Qt is going to try and what is asked of each display before it does.
TEST(PlatformChoiceTest, NamesEveryDisplayTriedWhenNoneAnswers)
{
    struct
    {
        const char *Name;
        TEnvironment Environment;
        std::vector<const char *> Arguments;
        // The displays and sockets that answer.
        std::set<std::string> Answering;
        std::string Problem;
    } const Cases[] = {
        {"nothing set", {}, {}, {}, "no display to open: no X display is set (DISPLAY)"},
        {"X answers", {{"DISPLAY", ":0"}}, {}, {":0"}, ""},
        {"dead X", {{"DISPLAY", ":7"}}, {}, {}, "no display to open: the X display \":7\" does not answer"},
        {"-display", {{"DISPLAY", ":7"}}, {"-display", ":8"}, {":8"}, ""},
        {"dead -display", {{"DISPLAY", ":0"}}, {"-display", ":8"}, {":0"},
         "no display to open: the X display \":8\" does not answer"},
        {"X fallback to Wayland", {{"DISPLAY", ":7"}, {"XDG_RUNTIME_DIR", "/run/u"}, {"QT_QPA_PLATFORM", "xcb;wayland"}},
         {}, {"/run/u/wayland-0"}, ""},
        {"both dead", {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "w-1"}, {"XDG_RUNTIME_DIR", "/run/u"},
                       {"QT_QPA_PLATFORM", "xcb;wayland"}}, {}, {},
         "no display to open: the X display \":7\" does not answer; the Wayland socket \"/run/u/w-1\" does not answer"},
        {"dangling Wayland socket", {{"WAYLAND_DISPLAY", "/tmp/w"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, {},
         "no display to open: the Wayland socket \"/tmp/w\" does not answer"},
        {"Wayland answers", {{"WAYLAND_DISPLAY", "/tmp/w"}, {"QT_QPA_PLATFORM", "wayland-egl"}}, {}, {"/tmp/w"}, ""},
        {"handed-over socket", {{"WAYLAND_SOCKET", "5"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, {}, ""},
        {"no runtime folder", {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, {},
         "no display to open: no Wayland socket can be found (XDG_RUNTIME_DIR is not set)"},
        {"Wayland session", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/r"}}, {}, {},
         "no display to open: the Wayland socket \"/r/wayland-0\" does not answer; no X display is set (DISPLAY)"},
        {"GNOME's Wayland session", {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, {}, {},
         "no display to open: no X display is set (DISPLAY)"},
        {"-platform wins", {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/r"}}, {"-platform", "wayland"}, {":0"},
         "no display to open: the Wayland socket \"/r/wayland-0\" does not answer"},
        {"platform options", {{"DISPLAY", ":7"}}, {"--platform", "xcb:x=1"}, {},
         "no display to open: the X display \":7\" does not answer"},
        {"a platform of its own", {}, {"-platform", "offscreen"}, {}, ""},
    };
    // The Wayland path joins XDG_RUNTIME_DIR with WAYLAND_DISPLAY, or with wayland-0 when that is
    // unset, and an absolute WAYLAND_DISPLAY is used as it is. -display replaces DISPLAY, and
    // options after a colon in the platform name are dropped. A handed-over socket or offscreen
    // needs no check. Each failure is added after "no display to open: ", joined by "; ".
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The X probe looks up display names and the Wayland probe looks up socket paths, both in
        // the same set, so a case lists whatever should answer.
        const PlatformChoice::TDisplayProbes Probes{
            [&](const QByteArray &Display) { return Case.Answering.count(Display.toStdString()) > 0; },
            [&](const QString &Path) { return Case.Answering.count(Path.toStdString()) > 0; }};
        EXPECT_EQ(PlatformChoice::Unreachable(EnvironmentOf(Case.Environment), ArgumentsOf(Case.Arguments), Probes).toStdString(), Case.Problem);
    }
}

TEST(PlatformChoiceTest, ASocketAnswersOnlyWhileSomeoneListens)
{
    // Covers a missing file, a listening socket, the file left after closing, and a 200-character
    // name longer than a Unix socket address holds. Only the listening socket answers.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Path = Folder.filePath(QStringLiteral("display-0"));
    EXPECT_FALSE(PlatformChoice::SocketListens(Path));
    TListeningSocket Server(Path.toLocal8Bit());
    ASSERT_TRUE(Server.Listening());
    EXPECT_TRUE(PlatformChoice::SocketListens(Path));
    Server.Close();
    ASSERT_TRUE(QFileInfo::exists(Path));
    EXPECT_FALSE(PlatformChoice::SocketListens(Path));
    EXPECT_FALSE(PlatformChoice::SocketListens(Folder.filePath(QString(200, u'x'))));
}

} // namespace
