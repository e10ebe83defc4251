#pragma once

#include <QRect>
#include <QRgb>
#include <QString>

struct xcb_connection_t;

// A window of another program on the test's display, over a connection of its own: an
// ordinary window that the window manager frames and focuses, or the desktop's icon window
// as file managers draw it (_NET_WM_WINDOW_TYPE_DESKTOP over the whole screen).
class OtherWindow final
{
public:
    enum class Kind { Ordinary, Desktop };

    OtherWindow(const QString &display, Kind kind, const QRect &place, QRgb colour);
    ~OtherWindow();
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;

    bool isReady() const { return m_window != 0; }
    quint32 id() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
};
