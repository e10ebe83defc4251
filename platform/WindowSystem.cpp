#include "platform/WindowSystem.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename T>
struct TFreeDeleter
{
    void operator()(T *Reply) const { std::free(Reply); }
};
template <typename T>
using TXcbReply = std::unique_ptr<T, TFreeDeleter<T>>;

xcb_connection_t *X11Connection()
{
    const auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

// A compositing manager owns the selection _NET_WM_CM_S0 (EWMH).
bool X11CompositorRunning()
{
    xcb_connection_t *Connection = X11Connection();
    if (!Connection)
        return true;

    // The atom never changes for the one connection; only the owner is asked each time.
    static const xcb_atom_t Selection = [Connection] {
        static const char Name[] = "_NET_WM_CM_S0";
        const TXcbReply<xcb_intern_atom_reply_t> Atom(
            xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, sizeof Name - 1, Name), nullptr));
        return Atom ? Atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    if (Selection == XCB_ATOM_NONE)
        return true;
    const TXcbReply<xcb_get_selection_owner_reply_t> Owner(
        xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, Selection), nullptr));
    return !Owner || Owner->owner != XCB_NONE;
}

} // namespace

namespace WindowSystem {

bool BlendsTranslucentWindows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return X11CompositorRunning();
}

bool ReportsWindowPositions()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PassInputThrough(QWidget &Window, bool On)
{
    if (ReportsWindowPositions())
        return;
    QWindow *Native = Window.windowHandle();
    if (!Native)
        return;
    // WORKAROUND: Qt's Wayland plugin sends no input region for WindowTransparentForInput;
    // a mask on the native window (not on the widget, whose painting it would clip) becomes
    // the surface's input region. A region outside the surface leaves it none; an empty
    // mask would mean the whole surface.
    Native->setMask(On ? QRegion(-1, -1, 1, 1) : QRegion());
}

bool PointerButtonHeld()
{
    xcb_connection_t *Connection = X11Connection();
    if (!Connection)
        return QGuiApplication::mouseButtons() != Qt::NoButton;
    const xcb_screen_t *Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    if (!Screen)
        return false;
    const TXcbReply<xcb_query_pointer_reply_t> Pointer(
        xcb_query_pointer_reply(Connection, xcb_query_pointer(Connection, Screen->root), nullptr));
    constexpr std::uint16_t Buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return Pointer && (Pointer->mask & Buttons) != 0;
}

void ShapeToPicture(QWidget &Window, const QImage &Picture)
{
    if (BlendsTranslucentWindows()) {
        if (!Window.mask().isEmpty())
            Window.clearMask();
        return;
    }
    if (Picture.isNull() || Window.width() <= 0 || Window.height() <= 0)
        return;
    // Unblended, a pixel shows its premultiplied colour on black. Faint pixels (antialiased
    // edges) are left out; the dark shadow layer stays in and shows solid black, the backdrop
    // that the light texts and the cut-out digits need. The window keeps its alpha visual so
    // that a compositor started later can blend it once the cut is dropped.
    const QImage Logical = Picture.convertToFormat(QImage::Format_ARGB32)
                               .scaled(Window.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Window.setMask(QBitmap::fromImage(Logical.createAlphaMask(Qt::ThresholdAlphaDither)));
}

} // namespace WindowSystem
