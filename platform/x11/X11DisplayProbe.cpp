#include "platform/x11/X11DisplayProbe.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace X11 {

bool DisplayReachable(const QByteArray &Display)
{
    xcb_connection_t *Connection = xcb_connect(Display.isEmpty() ? nullptr : Display.constData(), nullptr);
    // xcb hands out a connection object in an error state rather than null.
    const bool Reached = xcb_connection_has_error(Connection) == 0;
    xcb_disconnect(Connection);
    return Reached;
}

} // namespace X11
