/*
 * Connects to an X server over xcb and answers a test's questions about its windows, properties,
 * focus, grabs and pixels, and makes a few changes such as the root background and resources.
 * XClient holds the one connection and the root of the setup's first screen; each method sends its
 * requests and waits for the replies before it returns. Replies are malloc'ed by xcb and held in
 * XcbReply so they are freed on every return path. When the connection failed, m_connection stays
 * null and every method returns an empty or false result.
 */
#include "XClient.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Deleter for replies and errors that xcb allocates with malloc, so they must go back through
// free.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Looks up the atom and creates it when the server has none of that name, since only_if_exists is
// 0; XCB_ATOM_NONE when the request fails.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Large enough for a window's icons.
constexpr quint32 LongestProperty = 1u << 20;

// Fetches the property from offset 0 without deleting it. The length counts 32-bit units, so up to
// 4 MiB are read, and a longer value arrives truncated.
XcbReply<xcb_get_property_reply_t> property(xcb_connection_t *c, quint32 window, xcb_atom_t name, xcb_atom_t type)
{
    return XcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, LongestProperty), nullptr));
}

// Converts a property reply into 32-bit items; empty for a null reply or any format other than 32.
// The value length is in bytes, so a 12-byte value gives 3 items.
QList<quint32> items32(const xcb_get_property_reply_t *reply)
{
    QList<quint32> result;
    if (!reply || reply->format != 32)
        return result;
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply));
    for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
        result.append(items[i]);
    return result;
}

// The children of the window, in the server's stacking order from bottom to top; empty when the
// window is gone or the query fails.
QList<quint32> childrenOf(xcb_connection_t *c, xcb_window_t parent)
{
    QList<quint32> result;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        result.append(children[i]);
    return result;
}

// Viewable means mapped with all ancestors mapped, so an unmapped frame hides everything inside
// it.
bool isViewable(xcb_connection_t *c, xcb_window_t w)
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The process that made the window (_NET_WM_PID), -1 when it names none.
qint64 pidOf(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    // Only the first 32-bit unit of a CARDINAL _NET_WM_PID is requested. A missing property or one
    // of another type yields no items and so -1.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    const QList<quint32> pid = items32(reply.get());
    return pid.isEmpty() ? qint64(-1) : qint64(pid.first());
}

} // namespace

XClient::XClient(const QString &display)
{
    // xcb_connect hands back a connection object even on failure, which must still be
    // disconnected. The null screen argument means the screen number is not reported, and m_root
    // is taken from the first screen in the setup.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XClient::~XClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Walks the tree depth first in each level's stacking order, so results come out bottom first.
std::vector<XWindow> XClient::windowsOf(qint64 pid) const
{
    std::vector<XWindow> result;
    if (!m_connection)
        return result;
    xcb_connection_t *c = m_connection;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    // Window managers put a client one or two levels below the root (frame, then a holder);
    // a tray host embeds icons in its own panel.
    const std::function<void(xcb_window_t, xcb_window_t, int)> visit = [&](xcb_window_t w, xcb_window_t toplevel,
                                                                         int depth) {
        // An unviewable window is skipped together with its whole subtree.
        if (!isViewable(c, w))
            return;
        // A match is recorded and not descended into, so windows of the same process nested inside
        // it are not listed separately.
        if (pidOf(c, w, pidAtom) == pid) {
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            // Translating the window's origin to the root gives its inside corner, excluding the
            // border, unlike geometry() below.
            XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, m_root, 0, 0), nullptr));
            if (geometry && origin)
                result.push_back({w, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                                  toplevel});
            return;
        }
        // Descends while depth is below 4, so windows from the root's children (depth 0) down to
        // depth 4 are examined.
        if (depth < 4)
            for (const xcb_window_t child : childrenOf(c, w))
                visit(child, toplevel, depth + 1);
    };
    // Each root child is its own toplevel, passed unchanged to every window visited below it.
    for (const xcb_window_t w : childrenOf(c, m_root))
        visit(w, w, 0);
    return result;
}

// Returns the windows of the process that sit below a window naming another process's pid.
QList<quint32> XClient::embeddedWindowsOf(qint64 pid) const
{
    QList<quint32> result;
    if (!m_connection)
        return result;
    xcb_connection_t *c = m_connection;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    // Below a window of another program, down to where trays keep their icons (icewm's
    // taskbar holds them six levels down).
    const std::function<void(xcb_window_t, int, bool)> visit = [&](xcb_window_t w, int depth, bool foreign) {
        if (!isViewable(c, w))
            return;
        // -1 here means the window names no pid at all; such windows do not make their subtree
        // foreign.
        const qint64 owner = pidOf(c, w, pidAtom);
        if (owner == pid) {
            // A window of the process found with no foreign ancestor, such as its own toplevel, is
            // neither listed nor searched further.
            if (foreign)
                result.append(w);
            return;
        }
        // Foreign becomes true for the children once any ancestor on the path names a pid other
        // than this one. Depths 0 through 8 are visited.
        if (depth < 8)
            for (const quint32 child : childrenOf(c, w))
                visit(child, depth + 1, foreign || owner >= 0);
    };
    for (const quint32 top : childrenOf(c, m_root))
        visit(top, 0, false);
    return result;
}

QList<quint32> XClient::stacking() const
{
    // Bottom-first order, as the server reports the root's children.
    return m_connection ? childrenOf(m_connection, m_root) : QList<quint32>();
}

QRect XClient::geometry(quint32 window) const
{
    if (!m_connection)
        return {};
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    // The border is part of what the window covers.
    const int border = geometry->border_width;
    // With origin (100, 50), border 2 and size 300x200, the result is QRect(98, 48, 304, 204).
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

// Climbs parents until the one whose parent is the root. Asking about the root gives 0, because
// its parent is None. So does a window more than 8 levels down.
quint32 XClient::toplevelOf(quint32 window) const
{
    if (!m_connection)
        return 0;
    xcb_window_t at = window;
    // Each step costs one query round trip, and eight steps bound the climb.
    for (int depth = 0; depth < 8; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr));
        if (!tree || tree->parent == XCB_NONE)
            return 0;
        if (tree->parent == m_root)
            return at;
        at = tree->parent;
    }
    return 0;
}

QRect XClient::workArea() const
{
    // _NET_WORKAREA holds x, y, width, height for each desktop in turn, so the first four items
    // are the first desktop.
    const QList<quint32> area = values(m_root, "_NET_WORKAREA", "CARDINAL");
    if (area.size() >= 4)
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    return geometry(m_root);
}

quint32 XClient::inputFocus() const
{
    if (!m_connection)
        return 0;
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // None is 0 already; PointerRoot and the root both count as no focus.
    if (!reply || reply->focus == m_root || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return reply->focus;
}

QList<quint32> XClient::clientList() const
{
    return values(m_root, "_NET_CLIENT_LIST", "WINDOW");
}

quint32 XClient::selectionOwner(const char *selection) const
{
    if (!m_connection)
        return 0;
    const xcb_atom_t atom = internAtom(m_connection, selection);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom), nullptr));
    return owner ? owner->owner : 0;
}

quint32 XClient::supportingWmCheck() const
{
    // A WM_CHECK left on the root after its window manager exits points to a window that no longer
    // exists. That window's property then reads empty, which does not match, so 0 is returned.
    const QList<quint32> window = values(m_root, "_NET_SUPPORTING_WM_CHECK", "WINDOW");
    // The check window names itself while its window manager runs.
    if (window.size() != 1 || values(window.first(), "_NET_SUPPORTING_WM_CHECK", "WINDOW") != window)
        return 0;
    return window.first();
}

QByteArray XClient::text(quint32 window, const char *name) const
{
    if (!m_connection)
        return {};
    // Any type and format are accepted, and the raw value bytes are returned without conversion.
    const auto reply = property(m_connection, window, internAtom(m_connection, name), XCB_GET_PROPERTY_TYPE_ANY);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<quint32> XClient::values(quint32 window, const char *name, const char *type) const
{
    if (!m_connection)
        return {};
    const auto reply =
        property(m_connection, window, internAtom(m_connection, name), internAtom(m_connection, type));
    return items32(reply.get());
}

QList<QByteArray> XClient::atomNames(quint32 window, const char *name) const
{
    QList<QByteArray> names;
    // Without a connection, values() is empty and the loop never uses the null connection. Each
    // atom costs one round trip, and atoms the server cannot name are dropped.
    for (const quint32 item : values(window, name, "ATOM")) {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, item), nullptr));
        if (reply)
            names.append(QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
    }
    return names;
}

QRegion XClient::shape(quint32 window, bool input) const
{
    QRegion region;
    if (!m_connection)
        return region;
    // A window with no shape set reports its default rectangle, so the region is not empty for an
    // unshaped window.
    XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        m_connection,
        xcb_shape_get_rectangles(m_connection, window, input ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING),
        nullptr));
    if (!reply)
        return region;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

QImage XClient::grab(const QRect &rect) const
{
    if (!m_connection)
        return {};
    xcb_connection_t *c = m_connection;
    // Reads all planes of the root in ZPixmap format. Coordinates are narrowed to the 16-bit
    // ranges the protocol carries.
    XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        nullptr));
    // Only depth 24 is read, whose pixels are laid out as the 32-bit words that Format_RGB32
    // expects.
    if (!image || image->depth != 24)
        return {};
    const uchar *data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    // The bytes per row come from the data length, so any padding the server adds at the end of a
    // row is kept as stride.
    const int stride = length / rect.height();
    // copy() is needed because the image data belongs to the reply, which is freed on return.
    return QImage(data, rect.width(), rect.height(), stride, QImage::Format_RGB32).copy();
}

QRgb XClient::pixel(QPoint at) const
{
    // A grab that fails and a pure black pixel both give 0.
    const QImage image = grab(QRect(at, QSize(1, 1)));
    return image.isNull() ? QRgb(0) : image.pixel(0, 0);
}

bool XClient::setRootColour(QRgb colour) const
{
    if (!m_connection)
        return false;
    // The alpha byte is cleared, leaving the 24-bit RGB pixel value.
    const quint32 pixel = colour & 0xFFFFFFu;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, &pixel);
    // A zero width and height clear the whole window. Checking this request makes the call wait
    // until the server has handled it and has repainted the background.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_clear_area_checked(m_connection, 0, m_root, 0, 0, 0, 0)));
    return !error;
}

bool XClient::setResources(const QByteArray &resources) const
{
    if (!m_connection)
        return false;
    // Replaces the whole RESOURCE_MANAGER string on the root. Its length counts 8-bit units, so it
    // is the byte count.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, m_root,
                                                  XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                                                  quint32(resources.size()), resources.constData())));
    return !error;
}

bool XClient::requestKeyboardMove(quint32 window) const
{
    if (!m_connection)
        return false;
    // Named EWMH values for the direction and the request source of _NET_WM_MOVERESIZE.
    constexpr std::uint32_t MoveKeyboard = 10;
    constexpr std::uint32_t SourcePager = 2;
    const QRect at = geometry(window);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(m_connection, "_NET_WM_MOVERESIZE");
    // The root coordinates passed are those of the window's centre, border included.
    message.data.data32[0] = std::uint32_t(at.center().x());
    message.data.data32[1] = std::uint32_t(at.center().y());
    message.data.data32[2] = MoveKeyboard;
    message.data.data32[3] = 0;
    message.data.data32[4] = SourcePager;
    // EWMH requires the message to go to the root with both substructure masks, so the window
    // manager's redirect receives it. Success only means the server accepted the send, not that a
    // move began.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection,
        xcb_send_event_checked(m_connection, 0, m_root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char *>(&message))));
    return !error;
}

bool XClient::canGrabPointer() const
{
    if (!m_connection)
        return false;
    // Takes a real grab on the root and releases it at once. A grab that another client holds
    // gives AlreadyGrabbed instead of Success.
    XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        m_connection,
        xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    // The flush sends the unchecked ungrab now rather than leaving it queued, which would keep
    // this client holding the grab.
    xcb_flush(m_connection);
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool XClient::canGrabKeyboard() const
{
    if (!m_connection)
        return false;
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    // As with the pointer, this ungrab and flush release the probe grab straight away.
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}
