#pragma once

#include <QRgb>
#include <QString>

struct xcb_connection_t;

// A window of the test's own beneath everything on the display, standing for the
// desktop: it shows one colour and counts the mouse events that reach it.
class InputProbe final
{
public:
    InputProbe(const QString &display, QRgb colour);
    ~InputProbe();

    bool isReady() const { return m_window != 0; }

    struct Counts
    {
        int presses = 0;
        int releases = 0;
        // Motion with the first button down.
        int drags = 0;
    };
    // Everything that arrived so far.
    Counts counts();

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
    Counts m_counts;
};
