/*
 * Opens one XCB connection to the named display and answers questions about its windows with
 * blocking request and reply round trips, each reply held in an XcbReply so it is released when it
 * goes out of scope. The constructor keeps the connection and the first screen's root only when
 * connecting succeeds; without a connection every query yields an empty result. text, values and
 * atomNames read properties through the atom and property helpers, with atomNames built on values.
 * geometry and stacking ask the server directly, workArea falls back from a root property to the
 * root's geometry, and embeddedWindowsOf walks the window tree below the root.
 */
#include "XProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Lets unique_ptr release xcb replies with std::free, which is how libxcb reply structures are
// freed.
template <typename T>
struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// Passes only_if_exists as 0, so the server creates an atom that does not exist yet; a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads from offset 0 without deleting the property; the length is counted in 32-bit units, so
// values longer than 4096 * 4 = 16384 bytes are cut. A null reply means the request failed.
XcbReply<xcb_get_property_reply_t> property(xcb_connection_t *c, quint32 window, xcb_atom_t name, xcb_atom_t type)
{
    return XcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
}

} // namespace

XProbe::XProbe(const QString &display)
{
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected; that is why the error check comes before keeping it.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    // Passing nullptr for the screen number ignores the screen the display name selects and takes
    // the root of the first screen in the setup.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XProbe::~XProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QByteArray XProbe::text(quint32 window, const char *name) const
{
    if (!m_connection)
        return {};
    // Asking for any type lets UTF8_STRING and STRING values both come back; the bytes are
    // returned undecoded, and an unset property has a zero-length value.
    const auto reply = property(m_connection, window, atom(m_connection, name), XCB_GET_PROPERTY_TYPE_ANY);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<quint32> XProbe::values(quint32 window, const char *name, const char *type) const
{
    QList<quint32> result;
    if (!m_connection)
        return result;
    const auto reply = property(m_connection, window, atom(m_connection, name), atom(m_connection, type));
    // Only 32-bit items are read, so a value of another format or a type that does not match gives
    // an empty list.
    if (!reply || reply->format != 32)
        return result;
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so a 16-byte value gives 4 items.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        result.append(items[i]);
    return result;
}

QList<QByteArray> XProbe::atomNames(quint32 window, const char *name) const
{
    QList<QByteArray> names;
    // Each atom's name takes its own round trip; atoms whose lookup fails are skipped, so the
    // result can be shorter than the property.
    for (const quint32 item : values(window, name, "ATOM")) {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, item), nullptr));
        if (reply)
            names.append(QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
    }
    return names;
}

QRect XProbe::geometry(quint32 window) const
{
    if (!m_connection)
        return {};
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // Geometry x and y are relative to the parent, so the inner origin (0, 0) is translated into
    // root coordinates instead.
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    // The border is part of what the window covers.
    const int border = geometry->border_width;
    // With origin (100, 50), border 2 and size 300 x 200 this gives (98, 48, 304, 204).
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

QList<quint32> XProbe::stacking() const
{
    QList<quint32> result;
    if (!m_connection)
        return result;
    // The tree reply lists the root's children bottom to top, mapped or not.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        result.append(children[i]);
    return result;
}

QRect XProbe::workArea() const
{
    const QList<quint32> area = values(m_root, "_NET_WORKAREA", "CARDINAL");
    // The first four CARDINALs are x, y, width and height of the first desktop; fewer than four
    // fall back to the root's geometry.
    if (area.size() >= 4)
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    return geometry(m_root);
}

QList<quint32> XProbe::embeddedWindowsOf(qint64 pid) const
{
    QList<quint32> result;
    if (!m_connection)
        return result;
    // A failed query gives an empty list, which ends the walk below that window.
    const auto children = [&](xcb_window_t parent) {
        QList<quint32> list;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
        if (tree) {
            const xcb_window_t *items = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                list.append(items[i]);
        }
        return list;
    };
    const auto mapped = [&](xcb_window_t w) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, w), nullptr));
        // Viewable means the window and all its ancestors are mapped, so an unmapped window hides
        // its whole subtree.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    const auto pidOf = [&](xcb_window_t w) {
        const QList<quint32> value = values(w, "_NET_WM_PID", "CARDINAL");
        // -1 marks a window without _NET_WM_PID.
        return value.isEmpty() ? qint64(-1) : qint64(value.first());
    };
    // Below a window of another program, down to where trays keep their icons.
    const std::function<void(xcb_window_t, int, bool)> visit = [&](xcb_window_t w, int depth, bool foreign) {
        if (!mapped(w))
            return;
        const qint64 owner = pidOf(w);
        // A window of the process ends the descent whether or not it is reported; it is reported
        // only when some window above it on the path carried a pid.
        if (owner == pid) {
            if (foreign)
                result.append(w);
            return;
        }
        // Top-level windows have depth 0, so windows down to depth 4 are checked, but windows at
        // depth 4 are not opened.
        if (depth < 4)
            for (const quint32 child : children(w))
                visit(child, depth + 1, foreign || owner >= 0);
    };
    // foreign starts false, so the process's own top-level windows are never reported.
    for (const quint32 top : children(m_root))
        visit(top, 0, false);
    return result;
}
