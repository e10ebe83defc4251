#pragma once

#include "platform/base/PlainWindowSystem.h"

// A native Wayland session: windows can neither be placed nor learn where they stand
// (xdg-shell), and click-through needs an empty input region.
class TWaylandWindowSystem final : public TPlainWindowSystem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWaylandWindowSystem)

public:
    TWaylandWindowSystem() = default;
    ~TWaylandWindowSystem() override;

    bool ReportsWindowPositions() const override { return false; }
    void ClickThroughSet(QWindow &Window, bool On, bool FlagsChanged) override;
    void BeforeWindowsGo(const QList<QWindow *> &Windows) override;
};
