/*
 * Watches an X selection through the XFixes extension. The constructor turns the name into an
 * atom, announces the XFixes version and asks for owner-change events on the screen's root window;
 * it then installs the object as a native event filter. The filter picks out XFixes
 * selection-notify events for that atom and emits OwnerChanged, queued. HasOwner asks the server
 * directly. Any failed setup step returns early with FWatching left false, so no filter is
 * installed and HasOwner returns false.
 */
#include "platform/SelectionWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb replies are allocated with malloc and must be released with free, so the unique_ptr uses
// this deleter rather than delete.
template <typename T>
struct TFreeDeleter
{
    void operator()(T *Reply) const { std::free(Reply); }
};
template <typename T>
using TXcbReply = std::unique_ptr<T, TFreeDeleter<T>>;

xcb_connection_t *X11Connection()
{
    // Null without a QGuiApplication or under a platform plug-in other than xcb, which leaves the
    // watch inactive.
    const auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

} // namespace

TSelectionWatch::TSelectionWatch(const QByteArray &Selection, QObject *Parent)
    : QObject(Parent)
{
    xcb_connection_t *Connection = X11Connection();
    if (!Connection)
        return;
    int ScreenNumber = 0;
    char *Host = nullptr;
    int Display = 0;
    // The screen of $DISPLAY, as the platform plug-in picks it.
    if (xcb_parse_display(nullptr, &Host, &Display, &ScreenNumber))
        std::free(Host);
    // For example, "SEL_S%1" on screen 1 becomes "SEL_S1"; the copy is needed because replace()
    // changes the array it is called on.
    const QByteArray Name = QByteArray(Selection).replace("%1", QByteArray::number(ScreenNumber));

    const xcb_query_extension_reply_t *XFixes = xcb_get_extension_data(Connection, &xcb_xfixes_id);
    if (!XFixes || !XFixes->present)
        return;
    // A client must announce the version it speaks before its first XFixes request.
    TXcbReply<xcb_xfixes_query_version_reply_t> Version(xcb_xfixes_query_version_reply(
        Connection, xcb_xfixes_query_version(Connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!Version)
        return;
    const TXcbReply<xcb_intern_atom_reply_t> Atom(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, std::uint16_t(Name.size()), Name.constData()), nullptr));
    if (!Atom)
        return;
    FSelection = Atom->atom;
    // The event codes of XFixes start at this base, which the server assigns per connection;
    // nativeEventFilter matches against it.
    FFirstXFixesEvent = XFixes->first_event;

    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    // Steps to the screen with that number but stops at the last one, so Screens.data stays valid
    // when the number exceeds the server's screen count.
    for (int I = 0; I < ScreenNumber && Screens.rem > 1; ++I)
        xcb_screen_next(&Screens);
    // The events name the root window; Qt passes events of windows it does not know through.
    xcb_xfixes_select_selection_input(Connection, Screens.data->root, FSelection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(Connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    FWatching = true;
}

TSelectionWatch::~TSelectionWatch()
{
    // When the watch outlives the application object, there is no filter list left to leave.
    if (FWatching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TSelectionWatch::HasOwner() const
{
    xcb_connection_t *Connection = FWatching ? X11Connection() : nullptr;
    if (!Connection)
        return false;
    const TXcbReply<xcb_get_selection_owner_reply_t> Owner(
        xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, FSelection), nullptr));
    // A failed request counts the same as XCB_NONE: no owner.
    return Owner && Owner->owner != XCB_NONE;
}

bool TSelectionWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t" || !Message)
        return false;
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    // Masking off the top bit, which marks events delivered through SendEvent, lets those events
    // match as well.
    if ((Event->response_type & 0x7f) != FFirstXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *Notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(Event);
    if (Notify->selection == FSelection)
        QMetaObject::invokeMethod(this, &TSelectionWatch::OwnerChanged, Qt::QueuedConnection);
    // Always false, so Qt and other filters still see every event.
    return false;
}
