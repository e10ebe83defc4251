/*
 * Decides where a window's top-left goes so the user can still grab it, working one axis at a time
 * on spans of 64-bit integers. Reachable clamps the stored point, then for each screen in order
 * scales the logical size by that screen's ratio and asks Graspable whether enough painted pixels
 * fall in its available area. The first screen that passes keeps the stored point unchanged.
 * Otherwise the screen with the smallest squared gap wins, and Inside moves the window into that
 * screen's area. ToLogical and ToDevice scale only the offset from a screen's origin, treating a
 * non-positive ratio as 1.
 */
#include "platform/base/Placement.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Placement {

namespace {

// A half-open interval from Start to Start + Length on one axis; 64-bit so that coordinate plus
// length cannot overflow.
struct TSpan
{
    qint64 Start;
    qint64 Length;
};

// Length of the intersection, never negative: {0,10} and {8,10} give min(10,18) - max(0,8) = 2,
// while {0,10} and {10,5} only touch and give 0.
qint64 Overlap(TSpan A, TSpan B)
{
    return std::max<qint64>(0, std::min(A.Start + A.Length, B.Start + B.Length) - std::max(A.Start, B.Start));
}

// Inside the area where the window fits, else its start at the area's start.
qint64 Inside(TSpan Window, TSpan Area)
{
    // Also keeps std::clamp's upper bound at or above its lower bound, which std::clamp requires.
    if (Window.Length >= Area.Length)
        return Area.Start;
    // Moves the window only as far as needed: window {950,100} in area {0,1000} gives clamp(950,
    // 0, 900) = 900.
    return std::clamp(Window.Start, Area.Start, Area.Start + Area.Length - Window.Length);
}

// Zero only when the spans overlap; touching counts as a gap of 1, e.g. window {0,100} and area
// {100,50} give 100 - 100 + 1 = 1.
qint64 Gap(TSpan Window, TSpan Area)
{
    if (Window.Start + Window.Length <= Area.Start)
        return Area.Start - (Window.Start + Window.Length) + 1;
    if (Area.Start + Area.Length <= Window.Start)
        return Window.Start - (Area.Start + Area.Length) + 1;
    return 0;
}

// A negative logical length counts as zero; llround rounds half away from zero, so 101 at ratio
// 1.5 gives 151.5, which becomes 152.
qint64 DeviceLength(int Logical, double Ratio)
{
    return std::llround(double(std::max(Logical, 0)) * Ratio);
}

// Rounded the way Qt rounds its scaled points (qRound), after the clamp that keeps it defined.
int ClampToLimit(double Value)
{
    // Only the scaled offset is limited, so the caller's sum with the screen origin can still lie
    // beyond CoordinateLimit.
    return qRound(std::clamp(Value, -double(CoordinateLimit), double(CoordinateLimit)));
}

// Whether the user can take hold of a window at At on Screen: the painted pixels shown in
// its available area reach a grip's side across and down (or the picture's own extent, for
// a smaller one), and number at least a grip's worth (or all of them).
bool Graspable(QPoint At, QSize DeviceSize, const QList<QRect> &Painted, const TScreenArea &Screen)
{
    // Painted parts are clipped to this device-sized rectangle, so anything drawn outside the
    // window counts for nothing.
    const QRect Window(QPoint(0, 0), DeviceSize);
    const QList<QRect> Whole{Window};
    const TSpan AreaX{Screen.Available.x(), Screen.Available.width()};
    const TSpan AreaY{Screen.Available.y(), Screen.Available.height()};
    qint64 Shown = 0;
    qint64 All = 0;
    QRect Bounds;
    // With no painted rectangles the loop walks Whole, the full window; parts are summed one by
    // one, so an area covered by two parts counts twice in both All and Shown.
    for (const QRect &Part : Painted.isEmpty() ? Whole : Painted) {
        const QRect Inside = Part & Window;
        if (Inside.isEmpty())
            continue;
        // Bounds grows into the box around every clipped part; an empty QRect united with a part
        // gives that part.
        Bounds |= Inside;
        All += qint64(Inside.width()) * Inside.height();
        // Each part's visible pixels are the product of its overlaps on the two axes, since both
        // the part and the area are axis-aligned rectangles.
        Shown += Overlap({At.x() + qint64(Inside.x()), Inside.width()}, AreaX)
               * Overlap({At.y() + qint64(Inside.y()), Inside.height()}, AreaY);
    }
    if (Shown == 0)
        return false;
    // GripSide is in logical pixels, so it is scaled to device pixels: 24 at ratio 2.0 gives 48.
    const qint64 Side = std::llround(GripSide * (Screen.Ratio > 0 ? Screen.Ratio : 1.0));
    // Across and Down measure the box around all parts, so scattered parts can pass on extent
    // while Shown still counts only the pixels actually painted.
    const qint64 Across = Overlap({At.x() + qint64(Bounds.x()), Bounds.width()}, AreaX);
    const qint64 Down = Overlap({At.y() + qint64(Bounds.y()), Bounds.height()}, AreaY);
    // A 10×10 picture fully inside the area gives Across = Down = 10 ≥ min(24,10) and Shown = 100
    // ≥ min(100, 576), so it is graspable.
    return Across >= std::min<qint64>(Side, Bounds.width()) && Down >= std::min<qint64>(Side, Bounds.height())
        && Shown >= std::min(All, Side * Side);
}

} // namespace

// Keeps each coordinate within ±CoordinateLimit before any sum with lengths.
QPoint Clamped(QPoint Stored)
{
    return QPoint(std::clamp(Stored.x(), -CoordinateLimit, CoordinateLimit),
                  std::clamp(Stored.y(), -CoordinateLimit, CoordinateLimit));
}

QPoint Reachable(QPoint Stored, QSize LogicalSize, std::span<const TScreenArea> Screens, const QList<QRect> &Painted,
                 int *ScreenIndex)
{
    const QPoint At = Clamped(Stored);
    if (ScreenIndex)
        *ScreenIndex = -1;
    if (Screens.empty())
        return At;

    // Starting NearestGap at the maximum lets the first screen's distance replace it, so a screen
    // is always chosen.
    int Nearest = 0;
    qint64 NearestGap = std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i < Screens.size(); ++i) {
        const TScreenArea &Screen = Screens[i];
        // The same logical size becomes more device pixels on a screen with a higher ratio, so
        // each screen is tested with its own device size.
        const TSpan X{At.x(), DeviceLength(LogicalSize.width(), Screen.Ratio)};
        const TSpan Y{At.y(), DeviceLength(LogicalSize.height(), Screen.Ratio)};
        const TSpan AreaX{Screen.Available.x(), Screen.Available.width()};
        const TSpan AreaY{Screen.Available.y(), Screen.Available.height()};
        const QSize Device(int(X.Length), int(Y.Length));
        // The first passing screen in Screens order wins, even if a later one would show more of
        // the window.
        if (Graspable(At, Device, Painted, Screen)) {
            if (ScreenIndex)
                *ScreenIndex = int(i);
            return At;
        }
        const qint64 DX = Gap(X, AreaX);
        const qint64 DY = Gap(Y, AreaY);
        const qint64 Distance = DX * DX + DY * DY;
        // Only a strictly smaller distance replaces the current best, so a tie keeps the earlier
        // screen.
        if (Distance < NearestGap) {
            NearestGap = Distance;
            Nearest = int(i);
        }
    }
    const TScreenArea &Screen = Screens[std::size_t(Nearest)];
    if (ScreenIndex)
        *ScreenIndex = Nearest;
    const TSpan X{At.x(), DeviceLength(LogicalSize.width(), Screen.Ratio)};
    const TSpan Y{At.y(), DeviceLength(LogicalSize.height(), Screen.Ratio)};
    return QPoint(int(Inside(X, {Screen.Available.x(), Screen.Available.width()})),
                  int(Inside(Y, {Screen.Available.y(), Screen.Available.height()})));
}

QPoint ToLogical(QPoint Device, const TScreenArea &Screen)
{
    // A ratio of zero or less is read as 1, so there is never a division by zero.
    const double Ratio = Screen.Ratio > 0 ? Screen.Ratio : 1.0;
    const QPoint At = Clamped(Device);
    // Qt keeps the origin unscaled: with origin x 1920, device x 2920 and ratio 2, the result is
    // 1920 + 500 = 2420.
    return QPoint(Screen.Origin.x() + ClampToLimit((At.x() - Screen.Origin.x()) / Ratio),
                  Screen.Origin.y() + ClampToLimit((At.y() - Screen.Origin.y()) / Ratio));
}

QPoint ToDevice(QPoint Logical, const TScreenArea &Screen)
{
    const double Ratio = Screen.Ratio > 0 ? Screen.Ratio : 1.0;
    const QPoint At = Clamped(Logical);
    // The inverse mapping: logical x 2420 on the same screen gives 1920 + 1000 = 2920; after an
    // odd offset is halved and rounded, a round trip can shift by one pixel.
    return QPoint(Screen.Origin.x() + ClampToLimit((At.x() - Screen.Origin.x()) * Ratio),
                  Screen.Origin.y() + ClampToLimit((At.y() - Screen.Origin.y()) * Ratio));
}

} // namespace Placement
