#pragma once

#include "ProcessGroup.h"

#include <QString>
#include <QTemporaryDir>

// A headless weston for one test, in a runtime folder of its own; with XWayland, an X
// server that weston starts when the first X client connects.
class Weston final
{
public:
    explicit Weston(bool xwayland);
    ~Weston() = default;
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    // The socket's absolute path, which WAYLAND_DISPLAY takes as it is; empty when weston
    // did not come up.
    QString socket() const { return m_socket; }
    // XWayland's display (":N"); empty without XWayland.
    QString xDisplay() const { return m_xDisplay; }

private:
    QTemporaryDir m_runtime;
    // With XWayland among its children.
    GroupLeader m_process;
    QString m_socket;
    QString m_xDisplay;
};

// The mapped windows of the process on the X display, also inside a window manager's frames.
int mappedXWindowsOf(const QString &display, qint64 pid);
