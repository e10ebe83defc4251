#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

struct xcb_connection_t;

// Reads window properties and the stacking order of a test's display, for what the
// window managers make of the application's windows.
class XProbe final
{
public:
    explicit XProbe(const QString &display);
    ~XProbe();
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    // A text property (UTF8_STRING or STRING) as bytes; empty when unset.
    QByteArray text(quint32 window, const char *property) const;
    // The 32-bit items of a property of the given type ("CARDINAL", "WINDOW", the type's own name).
    QList<quint32> values(quint32 window, const char *property, const char *type) const;
    // The names of the atoms in an ATOM[] property.
    QList<QByteArray> atomNames(quint32 window, const char *property) const;
    // Where the window lies, in root coordinates.
    QRect geometry(quint32 window) const;
    // The children of the root, bottom first.
    QList<quint32> stacking() const;
    // _NET_WORKAREA of the first desktop, or the whole screen.
    QRect workArea() const;
    quint32 root() const { return m_root; }
    // Mapped windows of the process that another program's window holds (a tray embeds
    // its icons so), at any depth.
    QList<quint32> embeddedWindowsOf(qint64 pid) const;

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};
