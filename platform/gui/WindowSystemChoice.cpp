/*
 * Picks the window-system object from the name of Qt's platform plug-in: "xcb" must match exactly,
 * while any name starting with "wayland" counts as Wayland.
 */
#include "platform/gui/WindowSystemChoice.h"

#include "platform/base/PlainWindowSystem.h"
#include "platform/wayland/WaylandWindowSystem.h"
#include "platform/x11/X11WindowSystem.h"

#include <QGuiApplication>

std::unique_ptr<TWindowSystem> PlatformWindowSystem()
{
    const QString Name = QGuiApplication::platformName();
    if (Name == QLatin1String("xcb"))
        return std::make_unique<TX11WindowSystem>();
    // "wayland", "wayland-egl" and the like.
    if (Name.startsWith(QLatin1String("wayland")))
        return std::make_unique<TWaylandWindowSystem>();
    // Any other platform name gets the plain implementation.
    return std::make_unique<TPlainWindowSystem>();
}
