#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

class QByteArray;

// The application's own X connection and what every X11 stand-in shares.
namespace X11 {

template <typename T>
struct TFreeDeleter
{
    void operator()(T *Reply) const { std::free(Reply); }
};
template <typename T>
using TXcbReply = std::unique_ptr<T, TFreeDeleter<T>>;

// Qt's connection; null when the application does not run on X11.
xcb_connection_t *Connection();
// The X screen of $DISPLAY, as the platform plug-in picks it.
int ScreenNumber();
// The root window of that screen; XCB_NONE when the application does not run on X11.
xcb_window_t Root();
// The atom of Name, asked of the server once per name.
xcb_atom_t Atom(const char *Name);
// Whether the window manager lists Feature in _NET_SUPPORTED on the root.
bool RootSupports(xcb_atom_t Feature);
// The name that the running window manager gives itself (EWMH _NET_SUPPORTING_WM_CHECK);
// empty where none names itself.
QByteArray WindowManagerName();
// Asks the window manager at Root, by a client message of Type about Window (EWMH).
void SendToRoot(xcb_window_t Root, xcb_window_t Window, xcb_atom_t Type, const std::array<std::uint32_t, 5> &Data);

// What a native event filter gets, when it is an X event of ResponseType, sent by the
// server or by a client; null otherwise.
const xcb_generic_event_t *EventOfType(const QByteArray &EventType, void *Message, std::uint8_t ResponseType);
template <typename TEvent>
const TEvent *EventOfType(const QByteArray &EventType, void *Message, std::uint8_t ResponseType)
{
    return reinterpret_cast<const TEvent *>(EventOfType(EventType, Message, ResponseType));
}

} // namespace X11
