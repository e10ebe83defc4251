#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstring>

namespace X11 {

xcb_connection_t *Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *Native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return Native ? Native->connection() : nullptr;
}

int ScreenNumber()
{
    int Screen = 0;
    char *Host = nullptr;
    int Display = 0;
    if (xcb_parse_display(nullptr, &Host, &Display, &Screen))
        const std::unique_ptr<char, TFreeDeleter<char>> Release(Host);
    return Screen;
}

xcb_window_t Root()
{
    xcb_connection_t *C = Connection();
    if (!C)
        return XCB_NONE;
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(C));
    for (int I = ScreenNumber(); I > 0 && Screens.rem > 1; --I)
        xcb_screen_next(&Screens);
    return Screens.data->root;
}

xcb_atom_t Atom(const char *Name)
{
    xcb_connection_t *C = Connection();
    if (!C)
        return XCB_ATOM_NONE;
    // One connection for the life of the application: its atoms never change.
    static QHash<QByteArray, xcb_atom_t> Known;
    const QByteArray Key(Name);
    if (const auto Found = Known.constFind(Key); Found != Known.cend())
        return *Found;
    const TXcbReply<xcb_intern_atom_reply_t> Reply(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, std::uint16_t(std::strlen(Name)), Name), nullptr));
    const xcb_atom_t Result = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (Result != XCB_ATOM_NONE)
        Known.insert(Key, Result);
    return Result;
}

bool RootSupports(xcb_window_t Root, xcb_atom_t Feature)
{
    xcb_connection_t *C = Connection();
    if (!C || Feature == XCB_ATOM_NONE)
        return false;
    const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
        C, xcb_get_property(C, 0, Root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!Reply || Reply->format != 32)
        return false;
    const auto *Atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(Reply.get()));
    const int Count = xcb_get_property_value_length(Reply.get()) / 4;
    return std::find(Atoms, Atoms + Count, Feature) != Atoms + Count;
}

void SendToRoot(xcb_window_t Root, xcb_window_t Window, xcb_atom_t Type, const std::array<std::uint32_t, 5> &Data)
{
    xcb_connection_t *C = Connection();
    if (!C)
        return;
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = Window;
    Event.type = Type;
    std::copy(Data.begin(), Data.end(), Event.data.data32);
    xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&Event));
}

const xcb_generic_event_t *EventOfType(const QByteArray &EventType, void *Message, std::uint8_t ResponseType)
{
    if (EventType != "xcb_generic_event_t" || !Message)
        return nullptr;
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    // The high bit tells an event that a client sent.
    return (Event->response_type & 0x7f) == ResponseType ? Event : nullptr;
}

} // namespace X11
