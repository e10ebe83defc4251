#include "platform/x11/X11SelectionWatch.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

namespace {

// The first event code of XFixes; 0 where the server lacks it. A client announces the
// version it speaks before its first XFixes request, once for its connection.
quint8 XFixesFirstEvent()
{
    static const quint8 FirstEvent = [] {
        xcb_connection_t *C = X11::Connection();
        const xcb_query_extension_reply_t *Extension = C ? xcb_get_extension_data(C, &xcb_xfixes_id) : nullptr;
        if (!Extension || !Extension->present)
            return quint8(0);
        const X11::TXcbReply<xcb_xfixes_query_version_reply_t> Version(xcb_xfixes_query_version_reply(
            C, xcb_xfixes_query_version(C, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        return Version && Version->major_version >= 1 ? quint8(Extension->first_event) : quint8(0);
    }();
    return FirstEvent;
}

bool HasOwner(xcb_connection_t *C, xcb_atom_t Selection)
{
    const X11::TXcbReply<xcb_get_selection_owner_reply_t> Owner(
        xcb_get_selection_owner_reply(C, xcb_get_selection_owner(C, Selection), nullptr));
    return Owner && Owner->owner != XCB_NONE;
}

} // namespace

TX11SelectionWatch::TX11SelectionWatch(const QByteArray &Selection, QObject *Parent)
    : QObject(Parent)
{
    xcb_connection_t *C = X11::Connection();
    if (!C)
        return;
    const QByteArray Name = QByteArray(Selection).replace("%1", QByteArray::number(X11::ScreenNumber()));
    FSelection = X11::Atom(Name.constData());
    if (FSelection == XCB_ATOM_NONE)
        return;
    FFirstXFixesEvent = XFixesFirstEvent();
    if (FFirstXFixesEvent != 0) {
        // The events name the root window; Qt passes events of windows it does not know through.
        xcb_xfixes_select_selection_input(C, X11::Root(), FSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(C);
        QCoreApplication::instance()->installNativeEventFilter(this);
        FWatching = true;
    }
    // Asked after the request: a change in between would go unseen.
    FOwned = HasOwner(C, FSelection);
}

TX11SelectionWatch::~TX11SelectionWatch()
{
    if (FWatching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11SelectionWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    const auto *Notify = X11::EventOfType<xcb_xfixes_selection_notify_event_t>(
        EventType, Message, std::uint8_t(FFirstXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY));
    if (!Notify || Notify->selection != FSelection)
        return false;
    FOwned = Notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && Notify->owner != XCB_NONE;
    Q_EMIT Changed(FOwned);
    // Qt follows selections for its own purposes.
    return false;
}
