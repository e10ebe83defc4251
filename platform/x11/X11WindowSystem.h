#pragma once

#include "platform/base/WindowSystem.h"

#include <QSet>

class TX11SelectionWatch;
class TX11StackingWatch;

// The window system of an X server, spoken to through xcb: shapes, EWMH states and
// stacking, the window manager's moves, and the selections of trays and compositors.
class TX11WindowSystem final : public TWindowSystem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TX11WindowSystem)

public:
    TX11WindowSystem();
    ~TX11WindowSystem() override;

    bool BlendsTranslucentWindows() const override;
    std::optional<bool> SystemTrayPresent() const override;
    Qt::WindowFlags ClickThroughFlags() const override;
    void ClickThroughSet(QWindow &Window, bool On, bool FlagsChanged) override;
    void StackUnmanaged(QWindow &Window) override;
    void StackUnmanagedBelow(QWindow &Dialog) override;
    void StackUnmanagedAgain() override;
    void ShapeToPicture(QWindow &Window, const QImage &Picture, bool PassInput) override;
    void KeepOutOfTaskbar(QWindow &Window) override;
    bool StartSystemMove(QWindow &Window, QPointF PressAt) override;
    void CancelSystemMove(QWindow &Window) override;
    bool PointerButtonHeld() const override;
    bool ReportsWindowPositions() const override { return true; }
    std::optional<QPoint> ShownPosition(QWindow &Window) override;
    void RequestPosition(QWindow &Window, QPoint At) override;
    void OfferMoveOnly(QWindow &Dialog) override;
    std::optional<QMargins> FrameExtents(QWindow &Dialog) override;
    void BeforeWindowsGo(const QList<QWindow *> &) override {}

private:
    TX11SelectionWatch *FCompositorWatch = nullptr;
    TX11SelectionWatch *FTrayWatch = nullptr;
    TX11StackingWatch *FStackingWatch = nullptr;
    bool FBlends = false;
    // Windows whose map waits for the event loop, so that it carries every flag changed
    // together with click-through.
    QSet<QWindow *> FRemapPending;
};
