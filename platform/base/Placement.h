#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <span>

// Where a window goes so that the user can reach it, in the device pixels of the
// screens (the pixels of the X screen on X11). Pure arithmetic: no window system.
namespace Placement {

// One screen: its area without panels, in device pixels, and how many device pixels
// make one logical pixel of Qt on it. Qt keeps a screen's origin unscaled.
struct TScreenArea
{
    QRect Available;
    QPoint Origin;
    double Ratio = 1.0;
};

// Far beyond any desktop, and far from the integer limits, so sums stay exact.
inline constexpr int CoordinateLimit = 1 << 20;

QPoint Clamped(QPoint Stored);

// The side of the square, in a screen's logical pixels, that a user needs to take hold of
// a window with the pointer.
inline constexpr int GripSide = 24;

// The top-left where a window of LogicalSize, stored at Stored, is shown: the stored place
// while the user can take hold of it there, that is while a grip's worth of its painted
// pixels (all of them, for a smaller picture) lies in one screen's available area;
// otherwise the nearest place inside the nearest area. Painted holds the painted pixels in
// device pixels from the window's top-left; empty, the whole window counts as painted.
// The index of the screen used goes to ScreenIndex (-1 without screens).
QPoint Reachable(QPoint Stored, QSize LogicalSize, std::span<const TScreenArea> Screens,
                 const QList<QRect> &Painted = {}, int *ScreenIndex = nullptr);

// Between device and logical pixels the way Qt maps them on one screen.
QPoint ToLogical(QPoint Device, const TScreenArea &Screen);
QPoint ToDevice(QPoint Logical, const TScreenArea &Screen);

} // namespace Placement
