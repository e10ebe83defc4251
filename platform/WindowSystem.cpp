#include "platform/WindowSystem.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QImage>
#include <QWidget>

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

// A compositing manager owns the selection _NET_WM_CM_S0 (EWMH).
bool X11CompositorRunning()
{
    const auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *Connection = X11 ? X11->connection() : nullptr;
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
