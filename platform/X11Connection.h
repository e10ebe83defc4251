#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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
// Whether the window manager lists Feature in _NET_SUPPORTED on Root.
bool RootSupports(xcb_window_t Root, xcb_atom_t Feature);

} // namespace X11
