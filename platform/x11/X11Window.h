#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>

// What Vomelta asks of X11 for its own windows, straight through xcb. Every call is a
// no-op (or false) when the application does not run on an X server.
namespace X11 {

using TWindowId = quint32;

bool Available();

// Cuts the window to Area (device pixels). Input then follows the same area, or passes
// through the whole window when PassInput is set.
void SetShape(TWindowId Window, const QList<QRect> &Area, bool PassInput);
// The size of the window in device pixels.
QSize DeviceSize(TWindowId Window);
bool IsMapped(TWindowId Window);
// Where the window's top-left stands in the root window now; nothing when it cannot be read.
std::optional<QPoint> RootPosition(TWindowId Window);
// Asks for the window at At in the root window (a configure request that a window manager
// answers).
void RequestPosition(TWindowId Window, QPoint At);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER: written into the
// property before the window is mapped, asked of the window manager afterwards.
void SkipTaskbarAndPager(TWindowId Window);
// Asks the window manager, whenever it marks the window as asking for attention, to
// take the mark away again.
void NeverDemandAttention(TWindowId Window);
// Withdraws the window and maps it again, so that a change of override-redirect takes
// effect; the window keeps its states and, unmanaged, gets its layer by Restack.
void Remap(TWindowId Window, bool Unmanaged, bool Above);
// Restacks a window that no window manager stacks: to the top, or beneath every other
// but the desktop's icon window (_NET_WM_WINDOW_TYPE_DESKTOP), which it lies directly on.
void Restack(TWindowId Window, bool Top);

// Restacks a window that no window manager stacks directly beneath Other, or beneath the
// frame that a window manager put around Other.
void RestackBelow(TWindowId Window, TWindowId Other);

// True while a pointer button is held, also while the window manager holds the pointer
// for a move of its own, which the application's events do not show.
bool PointerButtonHeld();

// _NET_WM_MOVERESIZE: the window manager moves the window from the pointer's press at
// PressAt (device pixels inside the window). False where no window manager offers it.
bool StartMove(TWindowId Window, QPoint PressAt);
// _NET_WM_MOVERESIZE_CANCEL: the button came back before the window manager took over.
void CancelMove(TWindowId Window);

} // namespace X11
