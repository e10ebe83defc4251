#include "platform/gui/WindowSystem.h"

#include "platform/base/PaintedArea.h"
#include "platform/x11/X11SelectionWatch.h"
#include "platform/x11/X11Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <QWidget>

#include <cmath>

namespace {

// A compositing manager owns _NET_WM_CM_S0 (EWMH).
TX11SelectionWatch *CompositorWatch()
{
    if (!X11::Available())
        return nullptr;
    static QPointer<TX11SelectionWatch> Watch;
    if (!Watch)
        Watch = new TX11SelectionWatch(QByteArrayLiteral("_NET_WM_CM_S0"), QCoreApplication::instance());
    return Watch;
}

// Unblended, a pixel shows its premultiplied colour on black: faint pixels (antialiased
// edges) are left out there. The dark shadow layer stays in and shows solid black, the
// backdrop that the light texts and the cut-out digits need.
constexpr int UnblendedMinAlpha = 128;

X11::TWindowId NativeId(QWidget &Window)
{
    return X11::TWindowId(Window.winId());
}

bool IsUnmanaged(const QWidget &Window)
{
    return Window.windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

} // namespace

namespace WindowSystem {

bool BlendsTranslucentWindows()
{
    const TX11SelectionWatch *Watch = CompositorWatch();
    return !Watch || Watch->Owned();
}

void OnBlendingChanged(QObject *Context, std::function<void()> Slot)
{
    TX11SelectionWatch *Watch = CompositorWatch();
    if (!Watch)
        return;
    // One compositing manager that replaces another changes nothing here.
    QObject::connect(Watch, &TX11SelectionWatch::Changed, Context,
                     [Slot = std::move(Slot), Blends = Watch->Owned()](bool Owned) mutable {
                         if (Owned == Blends)
                             return;
                         Blends = Owned;
                         Slot();
                     });
}

Qt::WindowFlags ClickThroughFlags()
{
    Qt::WindowFlags Flags = Qt::WindowTransparentForInput;
    // Window managers frame every window they manage, and no frame passes clicks on: the
    // frame of openbox, fluxbox and xfwm4 copies the window's outline but not its input
    // area. An override-redirect window has no frame.
    if (X11::Available())
        Flags |= Qt::BypassWindowManagerHint;
    return Flags;
}

bool NeedsRemap(const QWidget &Window)
{
    return X11::Available() && Window.testAttribute(Qt::WA_WState_Created) && X11::IsMapped(Window.effectiveWinId());
}

void Remap(QWidget &Window)
{
    X11::Remap(NativeId(Window), IsUnmanaged(Window), Window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void StackUnmanaged(QWidget &Window)
{
    if (X11::Available() && IsUnmanaged(Window) && Window.testAttribute(Qt::WA_WState_Created))
        X11::Restack(NativeId(Window), Window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void StackUnmanagedBelow(const QWidget &Dialog)
{
    if (!X11::Available() || !Dialog.testAttribute(Qt::WA_WState_Created))
        return;
    for (QWidget *Window : QApplication::topLevelWidgets())
        if (Window != &Dialog && Window->isVisible() && IsUnmanaged(*Window))
            X11::RestackBelow(NativeId(*Window), X11::TWindowId(Dialog.winId()));
}

void StackUnmanagedAgain()
{
    for (QWidget *Window : QApplication::topLevelWidgets())
        if (Window->isVisible())
            StackUnmanaged(*Window);
}

void ShapeToPicture(QWidget &Window, const QImage &Picture, bool PassInput)
{
    if (!X11::Available()) {
        if (!Window.mask().isEmpty())
            Window.clearMask();
        return;
    }
    if (Picture.isNull() || Window.width() <= 0 || Window.height() <= 0)
        return;
    // The shape is cut in device pixels, as the picture is drawn; a picture of another
    // size (a scale that does not give whole pixels) is fitted to the window first.
    const qreal Ratio = Window.devicePixelRatioF();
    const QSize Device(int(std::lround(Window.width() * Ratio)), int(std::lround(Window.height() * Ratio)));
    const QImage Fitted = Picture.size() == Device
                            ? Picture
                            : Picture.scaled(Device, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Blended, every pixel that shows anything stays; the window manager's frame copies
    // the outline, so empty pixels pass clicks on with or without a compositor.
    const int MinAlpha = BlendsTranslucentWindows() ? 1 : UnblendedMinAlpha;
    X11::SetShape(NativeId(Window), PaintedArea(Fitted, MinAlpha), PassInput);
}

void KeepOutOfTaskbar(QWidget &Window)
{
    if (X11::Available())
        X11::SkipTaskbarAndPager(NativeId(Window));
}

bool StartSystemMove(QWidget &Window, QPointF PressAt)
{
    if (!X11::Available())
        return Window.windowHandle() && Window.windowHandle()->startSystemMove();
    const qreal Ratio = Window.devicePixelRatioF();
    return X11::StartMove(NativeId(Window), (PressAt * Ratio).toPoint());
}

void CancelSystemMove(QWidget &Window)
{
    if (X11::Available())
        X11::CancelMove(NativeId(Window));
}

bool ReportsWindowPositions()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PassInputThrough(QWidget &Window, bool On)
{
    if (ReportsWindowPositions())
        return;
    QWindow *Native = Window.windowHandle();
    if (!Native)
        return;
    // WORKAROUND: Qt's Wayland plugin sends no input region for WindowTransparentForInput;
    // a mask on the native window (not on the widget, whose painting it would clip) becomes
    // the surface's input region. A region outside the surface leaves it none; an empty
    // mask would mean the whole surface.
    Native->setMask(On ? QRegion(-1, -1, 1, 1) : QRegion());
}

bool PointerButtonHeld()
{
    if (!X11::Available())
        return QGuiApplication::mouseButtons() != Qt::NoButton;
    return X11::PointerButtonHeld();
}

} // namespace WindowSystem
