#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <Qt>

#include <memory>
#include <optional>

class QImage;
class QWindow;

// What the forms and dialogs ask of the window system they run on. One implementation
// per window system (X11, Wayland, and a plain one for every other platform), chosen once
// when the application object is made; nothing else asks which platform runs.
class TWindowSystem : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWindowSystem)

public:
    TWindowSystem() = default;
    ~TWindowSystem() override;

    // False where translucent pixels cannot be blended with the desktop (X11 without a
    // compositing manager), which would show the whole window as an opaque box.
    virtual bool BlendsTranslucentWindows() const = 0;
    // Whether a system tray shows icons now, as the window system itself tells (the X11
    // tray selection); nothing where it cannot tell.
    virtual std::optional<bool> SystemTrayPresent() const = 0;

    // The window flags that let every mouse event pass through a window.
    virtual Qt::WindowFlags ClickThroughFlags() const = 0;
    // Click-through was set on Window (FlagsChanged: ClickThroughFlags were added or taken
    // away just now): whatever else the window system needs for every event to pass, or
    // to be taken again.
    virtual void ClickThroughSet(QWindow &Window, bool On, bool FlagsChanged) = 0;
    // Keeps a click-through window at its layer where no window manager stacks it.
    virtual void StackUnmanaged(QWindow &Window) = 0;
    // While Dialog waits for an answer, the windows that no window manager stacks stand
    // beneath it; afterwards they go back to their layer.
    virtual void StackUnmanagedBelow(QWindow &Dialog) = 0;
    virtual void StackUnmanagedAgain() = 0;

    // Shows (and, unless PassInput, lets take clicks) only the painted pixels of Picture,
    // which holds the window's client area in device pixels.
    virtual void ShapeToPicture(QWindow &Window, const QImage &Picture, bool PassInput) = 0;
    // No taskbar or pager entry for the window, and no call for the user's attention, which
    // only a taskbar would show; called before it is mapped.
    virtual void KeepOutOfTaskbar(QWindow &Window) = 0;

    // Hands a drag of the window to the window manager, PressAt being where the button went
    // down (logical pixels inside the window). False where none moves windows.
    virtual bool StartSystemMove(QWindow &Window, QPointF PressAt) = 0;
    // The button came back to the window after StartSystemMove: the move must not start.
    virtual void CancelSystemMove(QWindow &Window) = 0;
    // True while a pointer button is held, also while the window manager holds the pointer
    // for a move of its own (an Alt-drag), which the application's events do not show.
    virtual bool PointerButtonHeld() const = 0;
    // False where a window cannot learn its own position (Wayland's xdg-shell): what Qt
    // reports there is not where the window stands.
    virtual bool ReportsWindowPositions() const = 0;
    // Where the window stands now (its client area's top-left, device pixels), asked of the
    // window system rather than taken from what it last reported; nothing where it cannot tell.
    virtual std::optional<QPoint> ShownPosition(QWindow &Window) = 0;
    // Asks the window system to put the window at At (device pixels), whatever Qt believes
    // its position to be.
    virtual void RequestPosition(QWindow &Window, QPoint At) = 0;

    // A modal dialog's title bar offers moving only, where the window manager reads hints.
    virtual void OfferMoveOnly(QWindow &Dialog) = 0;
    // The frame the window manager will put around Dialog, asked before it is shown;
    // nothing where the window system does not tell before mapping.
    virtual std::optional<QMargins> FrameExtents(QWindow &Dialog) = 0;

    // The windows are about to be destroyed at the end of the run.
    virtual void BeforeWindowsGo(const QList<QWindow *> &Windows) = 0;

Q_SIGNALS:
    // BlendsTranslucentWindows changed.
    void BlendingChanged();
    // SystemTrayPresent may have changed. Sent from inside Qt's event handling: whatever
    // makes or destroys windows connects queued.
    void SystemTrayChanged();
};

// The window system of this run; the plain one until another is set.
TWindowSystem &WindowSystem();
bool WindowSystemChosen();
// Replaces the window system of this run: the platform's at start, a fake in tests.
void SetWindowSystem(std::unique_ptr<TWindowSystem> System);
