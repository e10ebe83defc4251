#include "platform/gui/DialogWindow.h"

#include "platform/gui/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <optional>

namespace {

using X11::Atom;
using X11::TXcbReply;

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
bool WindowManagerSupports(xcb_connection_t *Connection, xcb_window_t Root, xcb_atom_t Hint)
{
    const xcb_atom_t Check = Atom("_NET_SUPPORTING_WM_CHECK");
    const std::optional<xcb_window_t> CheckWindow = WindowProperty(Connection, Root, Check);
    return CheckWindow && WindowProperty(Connection, *CheckWindow, Check) == CheckWindow
        && X11::RootSupports(Root, Hint);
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
        const auto *Notify = X11::EventOfType<xcb_property_notify_event_t>(EventType, Message, XCB_PROPERTY_NOTIFY);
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

// Qt writes the Motif hints from the window flags, and no flag takes the close function
// away: with no button asked for it offers every function. Written after it, once.
void OfferMoveOnly(QWidget &Dialog)
{
    xcb_connection_t *Connection = X11::Connection();
    if (!Connection)
        return;
    const xcb_atom_t Hints = Atom("_MOTIF_WM_HINTS");
    if (Hints == XCB_ATOM_NONE)
        return;
    const std::array<std::uint32_t, 5> Value{MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove,
                                             MwmDecorBorder | MwmDecorTitle, 0, 0};
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, xcb_window_t(Dialog.winId()), Hints, Hints, 32,
                        std::uint32_t(Value.size()), Value.data());
    xcb_flush(Connection);
}

// Keeps a shown modal dialog in reach: raised above every other window of the application
// when it shows and whenever another one of them becomes active (a window manager raises
// what it activates), and back on the screen when a window manager minimises it.
class TKeepInReach final : public QObject
{
public:
    explicit TKeepInReach(QWidget &Dialog)
        : QObject(&Dialog)
        , FDialog(Dialog)
    {
        qApp->installEventFilter(this);
    }
    ~TKeepInReach() override { qApp->removeEventFilter(this); }
    TKeepInReach(const TKeepInReach &) = delete;
    TKeepInReach &operator=(const TKeepInReach &) = delete;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::Show:
            if (Watched == &FDialog && !Event->spontaneous())
                BringBack();
            break;
        case QEvent::WindowStateChange:
            if (Watched == &FDialog && FDialog.isMinimized())
                BringBack();
            break;
        case QEvent::WindowActivate:
            // Active, the dialog has its frame: the click-through tasks go beneath that.
            if (Watched == &FDialog)
                WindowSystem::StackUnmanagedBelow(FDialog);
            else if (FDialog.isVisible() && IsOtherWindow(Watched))
                BringBack();
            break;
        case QEvent::Hide:
            if (Watched == &FDialog)
                WindowSystem::StackUnmanagedAgain();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A top-level window that is neither the dialog nor one of its own (a colour picker).
    bool IsOtherWindow(QObject *Watched) const
    {
        auto *Window = qobject_cast<QWidget *>(Watched);
        if (!Window || !Window->isWindow() || Window->windowType() == Qt::Popup)
            return false;
        for (QWidget *Up = Window->parentWidget(); Up; Up = Up->parentWidget())
            if (Up == &FDialog)
                return false;
        return true;
    }

    // From the event loop: the window manager has then seen what the event reports.
    void BringBack()
    {
        QTimer::singleShot(0, this, [this] {
            if (!FDialog.isVisible())
                return;
            if (FDialog.isMinimized())
                FDialog.setWindowState(FDialog.windowState() & ~Qt::WindowMinimized);
            FDialog.raise();
            FDialog.activateWindow();
            WindowSystem::StackUnmanagedBelow(FDialog);
        });
    }

    QWidget &FDialog;
};

} // namespace

namespace DialogWindow {

void PrepareModal(QWidget &Dialog, QWidget &Owner)
{
    Dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint);
    Dialog.setWindowModality(Qt::WindowModal);
    Dialog.winId();
    if (QWindow *Native = Dialog.windowHandle())
        Native->setTransientParent(Owner.window()->windowHandle());
    OfferMoveOnly(Dialog);
    new TKeepInReach(Dialog);
}

QMargins FrameExtents(QWidget &Dialog)
{
    xcb_connection_t *Connection = X11::Connection();
    if (!Connection) {
        // Elsewhere the platform knows the frame as soon as the native window exists.
        Dialog.winId();
        const QRect Outer = Dialog.frameGeometry();
        const QRect Inner = Dialog.geometry();
        return {Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(),
                Outer.bottom() - Inner.bottom()};
    }
    const auto Window = xcb_window_t(Dialog.winId());
    const TXcbReply<xcb_get_geometry_reply_t> Geometry(
        xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Window), nullptr));
    if (!Geometry)
        return {};
    const xcb_atom_t Request = Atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t Extents = Atom("_NET_FRAME_EXTENTS");
    if (!WindowManagerSupports(Connection, Geometry->root, Request))
        return {};
    if (const std::optional<QMargins> Known = FrameExtentsProperty(Connection, Window, Extents))
        return *Known;

    QEventLoop Loop;
    const TExtentsWritten Written(Window, Extents, Loop);
    X11::SendToRoot(Geometry->root, Window, Request, {});
    xcb_flush(Connection);
    // A window manager may have answered before the filter could see it.
    if (const std::optional<QMargins> Known = FrameExtentsProperty(Connection, Window, Extents))
        return *Known;
    QTimer::singleShot(FrameRequestTimeoutMs, &Loop, &QEventLoop::quit);
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    return FrameExtentsProperty(Connection, Window, Extents).value_or(QMargins());
}

void MoveFrameTo(QWidget &Dialog, const QPoint &FrameTopLeft, const QMargins &Frame)
{
    // move() places the frame as far as Qt knows it, and on X11 it knows none before the
    // window manager has framed the window; the client then goes where the frame leaves it.
    const QPoint Known = Dialog.geometry().topLeft() - Dialog.frameGeometry().topLeft();
    Dialog.move(FrameTopLeft + QPoint(Frame.left(), Frame.top()) - Known);
}

} // namespace DialogWindow
