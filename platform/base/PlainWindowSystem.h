/*
 * Serves every window through Qt alone: most hooks do nothing, translucent blending and window
 * positions are reported as available, tray presence, shown position and frame extents come back
 * unknown, and click-through relies on Qt's input-transparent flag.
 */
#pragma once

#include "platform/base/WindowSystem.h"

// A window system that Qt alone serves (offscreen, and the base of others): every
// window is shown whole, stacked and moved as Qt does it.
class TPlainWindowSystem : public TWindowSystem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPlainWindowSystem)

public:
    TPlainWindowSystem() = default;
    ~TPlainWindowSystem() override;

    bool BlendsTranslucentWindows() const override { return true; }
    std::optional<bool> SystemTrayPresent() const override { return std::nullopt; }
    // Click-through rests on this flag alone, since ClickThroughSet does nothing here.
    Qt::WindowFlags ClickThroughFlags() const override { return Qt::WindowTransparentForInput; }
    void ClickThroughSet(QWindow &, bool, bool) override {}
    void StackUnmanaged(QWindow &) override {}
    void StackUnmanagedBelow(QWindow &) override {}
    void StackUnmanagedAgain() override {}
    void ShapeToPicture(QWindow &Window, const QImage &Picture, bool PassInput) override;
    void KeepOutOfTaskbar(QWindow &) override {}
    bool StartSystemMove(QWindow &Window, QPointF PressAt) override;
    void CancelSystemMove(QWindow &) override {}
    bool PointerButtonHeld() const override;
    bool ReportsWindowPositions() const override { return true; }
    // No position comes from the window system; nullopt leaves the caller to what Qt reports.
    std::optional<QPoint> ShownPosition(QWindow &) override { return std::nullopt; }
    void RequestPosition(QWindow &, QPoint) override {}
    void OfferMoveOnly(QWindow &) override {}
    std::optional<QMargins> FrameExtents(QWindow &) override { return std::nullopt; }
    void BeforeWindowsGo(const QList<QWindow *> &) override {}
};
