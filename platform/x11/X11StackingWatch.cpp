#include "platform/x11/X11StackingWatch.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>

TX11StackingWatch::TX11StackingWatch(QObject *Parent)
    : QObject(Parent)
{
    xcb_connection_t *C = X11::Connection();
    if (!C)
        return;
    FRoot = X11::Root();
    FClients = X11::Atom("_NET_CLIENT_LIST");
    FStacking = X11::Atom("_NET_CLIENT_LIST_STACKING");
    // Added to what the connection (Qt's) already selects on the root.
    const X11::TXcbReply<xcb_get_window_attributes_reply_t> Attributes(
        xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, FRoot), nullptr));
    const std::uint32_t Mask = (Attributes ? Attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(C, FRoot, XCB_CW_EVENT_MASK, &Mask);
    xcb_flush(C);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11StackingWatch::~TX11StackingWatch()
{
    if (FRoot != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11StackingWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    const auto *Property = X11::EventOfType<xcb_property_notify_event_t>(EventType, Message, XCB_PROPERTY_NOTIFY);
    if (Property && Property->window == FRoot && (Property->atom == FClients || Property->atom == FStacking))
        Q_EMIT Changed();
    // Qt reads the root's properties for its own purposes.
    return false;
}
