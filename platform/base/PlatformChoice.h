#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Which window system Qt is to use, decided before the application object is made.
namespace PlatformChoice {

// A Wayland session does not let a window stand where its task says, nor tell it where
// the user left it; X11 does. Where the session also offers X11 (XWayland) and the user
// chose no platform (QT_QPA_PLATFORM, -platform), the result is the xcb plugin, with
// Wayland as the fallback when the X server cannot be reached. Empty: leave Qt's choice.
// Environment gives a variable's value, empty when unset.
QByteArray Choose(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments);

// The program's arguments as Qt reads them.
QStringList ArgumentList(int argc, char **argv);

// Applies Choose to this process; call before QApplication is constructed.
void Apply(int argc, char **argv);

// How the displays are reached before Qt tries them; tests put their own.
struct TDisplayProbes
{
    // Display as $DISPLAY or -display name one, never empty.
    std::function<bool(const QByteArray &Display)> XDisplay;
    // The path of a Wayland compositor's socket.
    std::function<bool(const QString &Path)> WaylandSocket;
};

// Qt ends the process with an abort when none of the platforms it tries can start. Empty
// when one of them can, as far as can be told beforehand (a platform other than X11 and
// Wayland is left to Qt); else one line naming every display that was tried.
QString Unreachable(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments,
                    const TDisplayProbes &Probes);

// Whether a program listens on the Unix socket at Path.
bool SocketListens(const QString &Path);

} // namespace PlatformChoice
