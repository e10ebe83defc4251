/*
 * Tracks whether a compositing manager owns the _NET_WM_CM_S0 selection. The constructor takes a
 * first reading. Where the server has XFixes 1 or later, it also asks for owner-change
 * notifications on the root window and installs itself as Qt's native event filter.
 * nativeEventFilter then updates FRunning and emits Changed only when the state flips. Without an
 * X connection or XFixes, FFirstEvent stays 0, the filter ignores every event, and Running keeps
 * the first reading.
 */
#include "platform/X11CompositorWatch.h"

#include "platform/X11Connection.h"
#include "platform/X11Window.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

TX11CompositorWatch::TX11CompositorWatch(QObject *Parent)
    : QObject(Parent)
{
    FRunning = X11::CompositorRunning();
    xcb_connection_t *C = X11::Connection();
    if (!C)
        return;
    // The extension data carries first_event, the base that XFixes event codes are numbered from.
    const xcb_query_extension_reply_t *Extension = xcb_get_extension_data(C, &xcb_xfixes_id);
    if (!Extension || !Extension->present)
        return;
    // The version query comes before any other XFixes request; selection input needs major version
    // 1.
    const X11::TXcbReply<xcb_xfixes_query_version_reply_t> Version(xcb_xfixes_query_version_reply(
        C, xcb_xfixes_query_version(C, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!Version || Version->major_version < 1)
        return;
    FSelection = X11::Atom("_NET_WM_CM_S0");
    FFirstEvent = Extension->first_event;
    // The root of the first screen of the setup, whose selection owner is what the compositing
    // manager sets.
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    xcb_xfixes_select_selection_input(C, Root, FSelection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Flushing sends the selection request at once rather than with the next batch of requests.
    xcb_flush(C);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A change between the first look and the selection request would go unseen.
    FRunning = X11::CompositorRunning();
}

TX11CompositorWatch::~TX11CompositorWatch()
{
    // The check keeps the destructor from calling through a null instance when the watch outlives
    // the application object.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11CompositorWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (FFirstEvent == 0 || EventType != "xcb_generic_event_t")
        return false;
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    // The top bit of response_type only marks events sent by SendEvent; masking it lets those
    // match as well. The XFixes notify code is offset from FFirstEvent.
    if ((Event->response_type & ~0x80) != FFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *Notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(Event);
    if (Notify->selection != FSelection)
        return false;
    // A new owner means a manager took the selection; a destroyed owner window or a closed owner
    // client means it went away.
    const bool Running = Notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                      && Notify->owner != XCB_NONE;
    if (Running != FRunning) {
        FRunning = Running;
        Q_EMIT Changed(Running);
    }
    // Qt follows the same selection for its own purposes.
    return false;
}
