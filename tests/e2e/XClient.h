#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

#include <vector>

struct xcb_connection_t;

struct XWindow
{
    quint32 id = 0;
    QRect geometry; // in root coordinates
    // The child of the root that holds the window: the window manager's frame, or the
    // window itself where nothing reparents it.
    quint32 toplevel = 0;
};

// Reads windows, their properties and pixels straight from a test's X server.
class XClient final
{
public:
    explicit XClient(const QString &display);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    quint32 root() const { return m_root; }

    // The mapped client windows of the process, in stacking order (bottom first), also
    // inside a window manager's frames.
    std::vector<XWindow> windowsOf(qint64 pid) const;
    // Mapped windows of the process that another program's window holds (a tray embeds
    // its icons so), at any depth.
    QList<quint32> embeddedWindowsOf(qint64 pid) const;
    // The children of the root, bottom first.
    QList<quint32> stacking() const;
    // Where the window lies, border included, in root coordinates.
    QRect geometry(quint32 window) const;
    // _NET_WORKAREA of the first desktop, or the whole screen.
    QRect workArea() const;
    // The child of the root that holds the window (its frame), 0 when it is not there.
    quint32 toplevelOf(quint32 window) const;
    // The window that has the keyboard focus; 0 when none or only the root has it.
    quint32 inputFocus() const;
    // The windows that the window manager lists for taskbars and pagers (_NET_CLIENT_LIST).
    QList<quint32> clientList() const;
    // The window that owns the named selection, 0 when none does.
    quint32 selectionOwner(const char *selection) const;
    // The window manager's EWMH check window, 0 when no window manager names one.
    quint32 supportingWmCheck() const;

    // A text property (UTF8_STRING or STRING) as bytes; empty when unset.
    QByteArray text(quint32 window, const char *property) const;
    // The 32-bit items of a property of the given type ("CARDINAL", "WINDOW", the type's own name).
    QList<quint32> values(quint32 window, const char *property, const char *type) const;
    // The names of the atoms in an ATOM[] property.
    QList<QByteArray> atomNames(quint32 window, const char *property) const;
    // A window's bounding or input shape, in its own coordinates.
    QRegion shape(quint32 window, bool input) const;

    QImage grab(const QRect &rect) const;
    // One pixel of the screen; 0 when it cannot be read.
    QRgb pixel(QPoint at) const;
    // Gives the desktop (the root window of the 24-bit screen) one colour.
    bool setRootColour(QRgb colour) const;
    // What xrdb would load: Qt reads Xft.dpi from here at its start.
    bool setResources(const QByteArray &resources) const;
    // Asks the window manager for its keyboard move of the window (EWMH
    // _NET_WM_MOVERESIZE_MOVE_KEYBOARD), as its window menu's Move does.
    bool requestKeyboardMove(quint32 window) const;
    // False while another client holds the pointer (or the keyboard) grabbed.
    bool canGrabPointer() const;
    bool canGrabKeyboard() const;

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};
