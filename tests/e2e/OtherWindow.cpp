/*
 * Makes a top-level window that stands for another program, over a connection of its own. It sits
 * at place, or over the whole screen for the desktop kind, and is filled with one colour. It
 * carries a name, position and size hints, an input hint and an EWMH window type for the window
 * manager to act on. Closing the connection in the destructor makes the server destroy the window.
 */
#include "OtherWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Interns the atom and creates it when it is absent. A failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

OtherWindow::OtherWindow(const QString &display, Kind kind, const QRect &place, QRgb colour)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The desktop kind ignores place.
    const QRect rect = kind == Kind::Desktop ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : place;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour & 0xFFFFFFu};
    // X carries positions as 16-bit signed and sizes as 16-bit unsigned values, hence the casts.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const char *name = kind == Kind::Desktop ? "desktop" : "other program";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(std::strlen(name)), name);
    // WM_NORMAL_HINTS: the position is the user's (USPosition, USSize), which every window
    // manager keeps.
    std::uint32_t hints[18] = {};
    // Flag bits 0 to 3 mark the position and size as given by both the user and the program. Words
    // 1 to 4 carry x, y, width and height, and the rest of the 18-word structure stays zero.
    hints[0] = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3);
    hints[1] = std::uint32_t(rect.x());
    hints[2] = std::uint32_t(rect.y());
    hints[3] = std::uint32_t(rect.width());
    hints[4] = std::uint32_t(rect.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // WM_HINTS: takes the focus when the window manager gives it.
    const std::uint32_t wmHints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    const xcb_atom_t type =
        atom(c, kind == Kind::Desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    xcb_map_window(c, window);
    // A reply comes only after every earlier request, so the properties and the map request have
    // reached the server before the constructor returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has done it
    m_window = window;
}

OtherWindow::~OtherWindow()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}
