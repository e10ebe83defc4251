#pragma once

#include <QPointF>
#include <Qt>

#include <functional>

class QImage;
class QObject;
class QWidget;

// What the window system does with a borderless, transparent window; the stand-ins of
// the forms call these, and only these know which window system runs.
namespace WindowSystem {

// False where translucent pixels cannot be blended with the desktop (X11 without
// a compositing manager), which would show the whole window as an opaque box.
bool BlendsTranslucentWindows();
// Calls Slot (while Context lives) whenever BlendsTranslucentWindows changes.
void OnBlendingChanged(QObject *Context, std::function<void()> Slot);

// The window flags that let every mouse event pass through a window. On X11 the window
// also stays out of the window manager's hands: a frame would take the clicks.
Qt::WindowFlags ClickThroughFlags();
// Whether a change of ClickThroughFlags on a shown window needs it mapped again.
bool NeedsRemap(const QWidget &Window);
void Remap(QWidget &Window);
// Keeps a window that no window manager stacks on top, or beneath the others.
void StackUnmanaged(QWidget &Window);
// While Dialog waits for an answer, the windows that no window manager stacks (click-through
// tasks) stand beneath it; after it, they go back to their place.
void StackUnmanagedBelow(const QWidget &Dialog);
void StackUnmanagedAgain();

// Shows (and, unless PassInput, lets take clicks) only the painted pixels of Picture,
// which holds the window's client area in device pixels.
void ShapeToPicture(QWidget &Window, const QImage &Picture, bool PassInput);

// No taskbar or pager entry for the window; called before it is shown.
void KeepOutOfTaskbar(QWidget &Window);

// Hands a drag of the window to the window manager, PressAt being where the button went
// down (logical pixels inside the window). False where no window manager moves windows.
bool StartSystemMove(QWidget &Window, QPointF PressAt);
// The button came back to the window after StartSystemMove: the window manager has not
// taken the drag and must not start it any more.
void CancelSystemMove(QWidget &Window);

// False where a window cannot learn its own position (Wayland's xdg-shell): what Qt
// reports there is not where the window stands.
bool ReportsWindowPositions();

// Where Qt leaves Qt::WindowTransparentForInput unsent (Wayland in Qt 6.4), gives the
// window an input region that takes no pointer events; elsewhere the flag does it.
void PassInputThrough(QWidget &Window, bool On);

// True while a pointer button is held, also while the window manager holds the pointer
// for a move of its own (an Alt-drag), which the application's events do not show.
bool PointerButtonHeld();

} // namespace WindowSystem
