#pragma once

#include <QByteArray>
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

// Applies Choose to this process; call before QApplication is constructed.
void Apply(int argc, char **argv);

} // namespace PlatformChoice
