#include "platform/x11/X11Dialog.h"

#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>

namespace X11 {

namespace {

// How long a window manager that claims to answer a frame request gets to do so.
constexpr int FrameRequestTimeoutMs = 250;

TXcbReply<xcb_get_property_reply_t> Property(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Name,
                                             xcb_atom_t Type, std::uint32_t Length)
{
    return TXcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(Connection, xcb_get_property(Connection, 0, Window, Name, Type, 0, Length), nullptr));
}

std::optional<xcb_window_t> WindowProperty(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Name)
{
    const auto Reply = Property(Connection, Window, Name, XCB_ATOM_WINDOW, 1);
    if (!Reply || xcb_get_property_value_length(Reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(Reply.get()));
}

// A window manager runs and says in _NET_SUPPORTED that it answers Hint.
bool WindowManagerSupports(xcb_connection_t *Connection, xcb_atom_t Hint)
{
    const xcb_atom_t Check = Atom("_NET_SUPPORTING_WM_CHECK");
    const std::optional<xcb_window_t> CheckWindow = WindowProperty(Connection, Root(), Check);
    return CheckWindow && WindowProperty(Connection, *CheckWindow, Check) == CheckWindow && RootSupports(Hint);
}

std::optional<QMargins> FrameExtentsProperty(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Extents)
{
    const auto Reply = Property(Connection, Window, Extents, XCB_ATOM_CARDINAL, 4);
    if (!Reply || xcb_get_property_value_length(Reply.get()) != 16)
        return std::nullopt;
    const auto *Value = static_cast<const std::uint32_t *>(xcb_get_property_value(Reply.get()));
    // left, right, top, bottom
    return QMargins(int(Value[0]), int(Value[2]), int(Value[1]), int(Value[3]));
}

// Ends a wait once the window manager has written the window's frame extents.
class TExtentsWritten final : public QAbstractNativeEventFilter
{
public:
    TExtentsWritten(xcb_window_t Window, xcb_atom_t Extents, QEventLoop &Loop)
        : FWindow(Window)
        , FExtents(Extents)
        , FLoop(Loop)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TExtentsWritten() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    TExtentsWritten(const TExtentsWritten &) = delete;
    TExtentsWritten &operator=(const TExtentsWritten &) = delete;

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *) override
    {
        const auto *Notify = EventOfType<xcb_property_notify_event_t>(EventType, Message, XCB_PROPERTY_NOTIFY);
        if (Notify && Notify->window == FWindow && Notify->atom == FExtents)
            FLoop.quit();
        return false;
    }

private:
    xcb_window_t FWindow;
    xcb_atom_t FExtents;
    QEventLoop &FLoop;
};

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t MwmHintsFunctions = 1u << 0;
constexpr std::uint32_t MwmHintsDecorations = 1u << 1;
constexpr std::uint32_t MwmFuncMove = 1u << 2;
constexpr std::uint32_t MwmDecorBorder = 1u << 1;
constexpr std::uint32_t MwmDecorTitle = 1u << 3;

} // namespace

void OfferMoveOnly(TWindowId Dialog)
{
    // Qt writes the Motif hints from the window flags, and no flag takes the close function
    // away: with no button asked for it offers every function. Written after it, once.
    xcb_connection_t *C = Connection();
    const xcb_atom_t Hints = Atom("_MOTIF_WM_HINTS");
    if (!C || !Dialog || Hints == XCB_ATOM_NONE)
        return;
    const std::array<std::uint32_t, 5> Value{MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove,
                                             MwmDecorBorder | MwmDecorTitle, 0, 0};
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, Dialog, Hints, Hints, 32, std::uint32_t(Value.size()),
                        Value.data());
    xcb_flush(C);
}

std::optional<QMargins> FrameExtents(TWindowId Dialog)
{
    xcb_connection_t *C = Connection();
    if (!C || !Dialog)
        return std::nullopt;
    const xcb_atom_t Request = Atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t Extents = Atom("_NET_FRAME_EXTENTS");
    if (!WindowManagerSupports(C, Request))
        return QMargins();
    if (const std::optional<QMargins> Known = FrameExtentsProperty(C, Dialog, Extents))
        return Known;

    // WORKAROUND(Qt 6.4, xcb): Qt learns a window's frame only once the window manager has
    // framed the mapped window, so a dialog centred by Qt's frame geometry jumps when it
    // shows. The window manager is asked before the map and given a moment to answer.
    QEventLoop Loop;
    const TExtentsWritten Written(Dialog, Extents, Loop);
    SendToRoot(Root(), Dialog, Request, {});
    xcb_flush(C);
    // A window manager may have answered before the filter could see it.
    if (const std::optional<QMargins> Known = FrameExtentsProperty(C, Dialog, Extents))
        return Known;
    QTimer::singleShot(FrameRequestTimeoutMs, &Loop, &QEventLoop::quit);
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    return FrameExtentsProperty(C, Dialog, Extents).value_or(QMargins());
}

} // namespace X11
