/*
 * Gives the X11 code Qt's own xcb connection and the lookups built on it: the screen and its root
 * window, interned atoms, the window manager's EWMH name and _NET_SUPPORTED list, client messages
 * to the root, and a test on native events. Each lookup first asks Connection() and returns a none
 * value when it is null, so callers may run on any platform. The root and the atoms are cached in
 * function statics for the one connection. The _NET_SUPPORTED list lives in a singleton native
 * event filter, which drops it when the root's property changes so that the next query reads it
 * again.
 */
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace X11 {

// qGuiApp is checked because it is null before the application object exists.
xcb_connection_t *Connection()
{
    // Null on every platform but xcb.
    const auto *Native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return Native ? Native->connection() : nullptr;
}

int ScreenNumber()
{
    int Screen = 0;
    char *Host = nullptr;
    int Display = 0;
    // xcb_parse_display allocates Host only on success, and it is freed at once; Screen stays 0
    // when the display string cannot be parsed.
    if (xcb_parse_display(nullptr, &Host, &Display, &Screen))
        const std::unique_ptr<char, TFreeDeleter<char>> Release(Host);
    return Screen;
}

xcb_window_t Root()
{
    xcb_connection_t *C = Connection();
    if (!C)
        return XCB_NONE;
    // One connection for the life of the application: its root never changes.
    static const xcb_window_t Found = [C] {
        xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(C));
        // Steps past ScreenNumber screens but never beyond the last one: with screen 2 asked on a
        // server of two screens, rem goes from 2 to 1 after one step and the loop stops on the
        // last screen.
        for (int I = ScreenNumber(); I > 0 && Screens.rem > 1; --I)
            xcb_screen_next(&Screens);
        return Screens.data->root;
    }();
    return Found;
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
    // only_if_exists is 0, so the server creates the atom when no such name exists yet.
    const TXcbReply<xcb_intern_atom_reply_t> Reply(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, std::uint16_t(std::strlen(Name)), Name), nullptr));
    const xcb_atom_t Result = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // Only a found atom is kept, so a failed lookup is asked of the server again on the next call.
    if (Result != XCB_ATOM_NONE)
        Known.insert(Key, Result);
    return Result;
}

namespace {

// _NET_SUPPORTED of the root, read once and again only after a window manager changed it
// (Qt listens to the root's property changes; a filter sees them too).
class TSupportedList final : public QAbstractNativeEventFilter
{
public:
    static TSupportedList &Instance()
    {
        static TSupportedList List;
        return List;
    }

    bool Contains(xcb_connection_t *C, xcb_atom_t Feature)
    {
        // The list is read lazily and read again only after the filter has marked it stale; the
        // filter is installed once, and not before an application object exists.
        if (!FKnown) {
            Read(C);
            if (!FFiltering && QCoreApplication::instance()) {
                QCoreApplication::instance()->installNativeEventFilter(this);
                FFiltering = true;
            }
        }
        return std::find(FAtoms.begin(), FAtoms.end(), Feature) != FAtoms.end();
    }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *) override
    {
        const auto *Notify = EventOfType<xcb_property_notify_event_t>(EventType, Message, XCB_PROPERTY_NOTIFY);
        if (Notify && Notify->window == Root() && Notify->atom == Atom("_NET_SUPPORTED"))
            FKnown = false;
        // False leaves the event to Qt as well.
        return false;
    }

private:
    void Read(xcb_connection_t *C)
    {
        FAtoms.clear();
        const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
            C, xcb_get_property(C, 0, Root(), Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
        // A root without the property gives format 0: the list stays empty but counts as known
        // until the next change.
        if (Reply && Reply->format == 32) {
            const auto *Atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(Reply.get()));
            // The value length is in bytes, so dividing by 4 gives the atom count; at most 4096
            // atoms are asked for.
            FAtoms.assign(Atoms, Atoms + xcb_get_property_value_length(Reply.get()) / 4);
        }
        FKnown = true;
    }

    std::vector<xcb_atom_t> FAtoms;
    bool FKnown = false;
    bool FFiltering = false;
};

} // namespace

QByteArray WindowManagerName()
{
    xcb_connection_t *C = Connection();
    if (!C)
        return {};
    // Reads one window id from _NET_SUPPORTING_WM_CHECK on Window, or XCB_NONE when the property
    // is missing or shorter than one 32-bit value.
    const auto CheckWindow = [C](xcb_window_t Window) -> xcb_window_t {
        const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
            C, xcb_get_property(C, 0, Window, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!Reply || Reply->format != 32 || xcb_get_property_value_length(Reply.get()) < 4)
            return XCB_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(Reply.get()));
    };
    const xcb_window_t Check = CheckWindow(Root());
    // The check window names itself while its window manager runs.
    if (Check == XCB_NONE || CheckWindow(Check) != Check)
        return {};
    // Up to 256 32-bit units of the name are asked for, that is 1024 bytes.
    const TXcbReply<xcb_get_property_reply_t> Name(xcb_get_property_reply(
        C, xcb_get_property(C, 0, Check, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 256), nullptr));
    if (!Name)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(Name.get())),
                      xcb_get_property_value_length(Name.get()));
}

bool RootSupports(xcb_atom_t Feature)
{
    xcb_connection_t *C = Connection();
    // An unknown atom never counts as supported, and the list is not read for it.
    if (!C || Feature == XCB_ATOM_NONE)
        return false;
    return TSupportedList::Instance().Contains(C, Feature);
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
    // With propagate 0, the substructure masks make the root's redirecting client, the window
    // manager, receive the message. Nothing is flushed here; callers flush, as FrameExtents does.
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
