#include "platform/x11/X11WindowSystem.h"

#include "platform/base/PaintedArea.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Dialog.h"
#include "platform/x11/X11SelectionWatch.h"
#include "platform/x11/X11StackingWatch.h"
#include "platform/x11/X11Window.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QWindow>

#include <cmath>

namespace {

// Unblended, a pixel shows its premultiplied colour on black: faint pixels (antialiased
// edges) are left out there. The dark shadow layer stays in and shows solid black, the
// backdrop that the light texts and the cut-out digits need.
constexpr int UnblendedMinAlpha = 128;

X11::TWindowId NativeId(const QWindow &Window)
{
    return X11::TWindowId(Window.winId());
}

bool IsUnmanaged(const QWindow &Window)
{
    return Window.flags().testFlag(Qt::BypassWindowManagerHint);
}

bool Above(const QWindow &Window)
{
    return Window.flags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

TX11WindowSystem::TX11WindowSystem()
    // A compositing manager owns _NET_WM_CM_S<screen>, a tray host _NET_SYSTEM_TRAY_S<screen> (EWMH).
    : FCompositorWatch(new TX11SelectionWatch(QByteArrayLiteral("_NET_WM_CM_S%1"), this))
    , FTrayWatch(new TX11SelectionWatch(QByteArrayLiteral("_NET_SYSTEM_TRAY_S%1"), this))
    , FStackingWatch(new TX11StackingWatch(this))
    , FBlends(FCompositorWatch->Owned())
{
    // One compositing manager that replaces another changes nothing here.
    connect(FCompositorWatch, &TX11SelectionWatch::Changed, this, [this](bool Owned) {
        if (Owned == FBlends)
            return;
        FBlends = Owned;
        Q_EMIT BlendingChanged();
    });
    connect(FTrayWatch, &TX11SelectionWatch::Changed, this, &TWindowSystem::SystemTrayChanged);
    // A desktop icon window that appears, or one that the window manager restacks, would
    // cover the click-through tasks beneath the ordinary windows.
    connect(FStackingWatch, &TX11StackingWatch::Changed, this, [] {
        for (QWindow *Window : QGuiApplication::topLevelWindows())
            if (Window->isVisible() && Window->handle() && IsUnmanaged(*Window) && !Above(*Window))
                X11::Restack(NativeId(*Window), false);
    });
}

TX11WindowSystem::~TX11WindowSystem() = default;

bool TX11WindowSystem::BlendsTranslucentWindows() const
{
    return FBlends;
}

std::optional<bool> TX11WindowSystem::SystemTrayPresent() const
{
    // The server's word; Qt's own answer may still name a tray that has just gone.
    if (!FTrayWatch->Watching())
        return std::nullopt;
    return FTrayWatch->Owned();
}

Qt::WindowFlags TX11WindowSystem::ClickThroughFlags() const
{
    // WORKAROUND(window manager): the compositors of kwin, mutter and metacity draw every
    // override-redirect window above the windows they manage, so a task that is not kept on
    // top would cover them. These leave a frameless window unframed (mutter, metacity) or
    // give their frame the window's input area (kwin): a managed window lets clicks through.
    static const QList<QByteArray> PassingInput{"KWin", "Mutter", "GNOME Shell", "Metacity", "Marco"};
    if (PassingInput.contains(X11::WindowManagerName()))
        return Qt::WindowTransparentForInput;
    // Other window managers frame every window they manage, and no frame passes clicks on:
    // the frame of openbox, fluxbox and xfwm4 copies the window's outline but not its input
    // area. An override-redirect window has no frame.
    return Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint;
}

void TX11WindowSystem::ClickThroughSet(QWindow &Window, bool, bool FlagsChanged)
{
    // Only a change of override-redirect needs the map; a managed window that passes clicks
    // has them back with its input area.
    if (!FlagsChanged || !ClickThroughFlags().testFlag(Qt::BypassWindowManagerHint) || FRemapPending.contains(&Window)
        || !X11::IsMapped(NativeId(Window)))
        return;
    // WORKAROUND(Qt 6.4, xcb; fluxbox): override-redirect is read only when a window is
    // mapped, and Qt changes the attribute of a shown window without mapping it again, so
    // the window manager's frame stays and takes the clicks (fluxbox's does). The window is
    // withdrawn and mapped again, from the event loop, with every flag changed meanwhile.
    FRemapPending.insert(&Window);
    const QPointer<QWindow> Guard(&Window);
    QMetaObject::invokeMethod(
        this,
        [this, Guard, Pending = &Window] {
            FRemapPending.remove(Pending);
            if (Guard)
                X11::Remap(NativeId(*Guard), IsUnmanaged(*Guard), Above(*Guard));
        },
        Qt::QueuedConnection);
}

void TX11WindowSystem::StackUnmanaged(QWindow &Window)
{
    if (IsUnmanaged(Window) && Window.handle())
        X11::Restack(NativeId(Window), Above(Window));
}

void TX11WindowSystem::StackUnmanagedBelow(QWindow &Dialog)
{
    if (!Dialog.handle())
        return;
    for (QWindow *Window : QGuiApplication::topLevelWindows())
        if (Window != &Dialog && Window->isVisible() && IsUnmanaged(*Window))
            X11::RestackBelow(NativeId(*Window), NativeId(Dialog));
}

void TX11WindowSystem::StackUnmanagedAgain()
{
    for (QWindow *Window : QGuiApplication::topLevelWindows())
        if (Window->isVisible())
            StackUnmanaged(*Window);
}

void TX11WindowSystem::ShapeToPicture(QWindow &Window, const QImage &Picture, bool PassInput)
{
    if (Picture.isNull() || Window.width() <= 0 || Window.height() <= 0)
        return;
    // The shape is cut in device pixels, as the picture is drawn; a picture of another
    // size (a scale that does not give whole pixels) is fitted to the window first.
    const qreal Ratio = Window.devicePixelRatio();
    const QSize Device(int(std::lround(Window.width() * Ratio)), int(std::lround(Window.height() * Ratio)));
    const QImage Fitted = Picture.size() == Device
                            ? Picture
                            : Picture.scaled(Device, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Blended, every pixel that shows anything stays; the window manager's frame copies
    // the outline, so empty pixels pass clicks on with or without a compositor.
    const int MinAlpha = FBlends ? 1 : UnblendedMinAlpha;
    X11::SetShape(NativeId(Window), PaintedArea(Fitted, MinAlpha), PassInput);
}

void TX11WindowSystem::KeepOutOfTaskbar(QWindow &Window)
{
    X11::SkipTaskbarAndPager(NativeId(Window));
    // Only a taskbar would show the call.
    X11::NeverDemandAttention(NativeId(Window));
}

bool TX11WindowSystem::StartSystemMove(QWindow &Window, QPointF PressAt)
{
    // Not QWindow::startSystemMove(): on xcb it starts the move where the pointer is now,
    // past the drag distance, so the window would trail the pointer by that distance, and
    // it has no cancel for a release that reaches us before the window manager takes over.
    return X11::StartMove(NativeId(Window), (PressAt * Window.devicePixelRatio()).toPoint());
}

void TX11WindowSystem::CancelSystemMove(QWindow &Window)
{
    X11::CancelMove(NativeId(Window));
}

bool TX11WindowSystem::PointerButtonHeld() const
{
    return X11::PointerButtonHeld();
}

std::optional<QPoint> TX11WindowSystem::ShownPosition(QWindow &Window)
{
    return X11::RootPosition(NativeId(Window));
}

void TX11WindowSystem::RequestPosition(QWindow &Window, QPoint At)
{
    X11::RequestPosition(NativeId(Window), At);
}

void TX11WindowSystem::OfferMoveOnly(QWindow &Dialog)
{
    X11::OfferMoveOnly(NativeId(Dialog));
}

std::optional<QMargins> TX11WindowSystem::FrameExtents(QWindow &Dialog)
{
    return X11::FrameExtents(NativeId(Dialog));
}
