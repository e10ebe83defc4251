/*
 * Puts a one-colour window over the whole screen on a connection of its own, lowered beneath its
 * siblings, and counts the button presses, releases and first-button motions it receives. Each
 * call to counts() drains the queued events into running totals.
 */
#include "InputProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>

InputProbe::InputProbe(const QString &display, QRgb colour)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Override-redirect: no window manager frames, moves or stacks it.
    const std::uint32_t values[] = {colour & 0xFFFFFFu, 1,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                        | XCB_EVENT_MASK_BUTTON_1_MOTION};
    // The values follow the mask bits in ascending order, as the X protocol requires: background
    // pixel (the QRgb without its alpha byte), override-redirect, then the event mask.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    // A reply comes only after every earlier request, so the window is mapped and lowered before
    // the constructor returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has done it
    m_window = window;
}

InputProbe::~InputProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

InputProbe::Counts InputProbe::counts()
{
    // Without a connection the totals stay at zero.
    if (!m_connection)
        return m_counts;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // Clearing the high bit counts events sent by other clients like real ones.
        switch (event->response_type & ~0x80) {
        case XCB_BUTTON_PRESS: ++m_counts.presses; break;
        case XCB_BUTTON_RELEASE: ++m_counts.releases; break;
        case XCB_MOTION_NOTIFY: ++m_counts.drags; break;
        default: break;
        }
        std::free(event);
    }
    return m_counts;
}
