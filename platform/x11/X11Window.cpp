#include "platform/x11/X11Window.h"

#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace X11 {

namespace {

constexpr std::uint32_t NetWmStateAdd = 1;
constexpr std::uint32_t MoveResizeMove = 8;
constexpr std::uint32_t MoveResizeCancel = 11;
// The source indication of client messages: a normal application (EWMH).
constexpr std::uint32_t SourceApplication = 1;

std::vector<xcb_atom_t> StateAtoms(xcb_connection_t *Connection, TWindowId Window)
{
    const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!Reply || Reply->format != 32)
        return {};
    const auto *Atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(Reply.get()));
    return std::vector<xcb_atom_t>(Atoms, Atoms + xcb_get_property_value_length(Reply.get()) / 4);
}

void WriteState(xcb_connection_t *Connection, TWindowId Window, const std::vector<xcb_atom_t> &Atoms)
{
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        std::uint32_t(Atoms.size()), Atoms.data());
}

// Waits for window managers to hand withdrawn windows back to the root.
class TReparentWatch final : public QAbstractNativeEventFilter
{
public:
    static TReparentWatch &Instance()
    {
        static TReparentWatch Watch;
        return Watch;
    }

    void MapOnceReleased(TWindowId Window, xcb_window_t Root, std::function<void()> Map)
    {
        if (FPending.empty() && QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
        FPending[Window] = {Root, std::move(Map)};
        // A window manager that never hands it back still gets it mapped.
        QTimer::singleShot(2000, QCoreApplication::instance(), [this, Window] { Release(Window); });
    }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *) override
    {
        const auto *Reparent = EventOfType<xcb_reparent_notify_event_t>(EventType, Message, XCB_REPARENT_NOTIFY);
        if (!Reparent)
            return false;
        const auto Found = FPending.find(Reparent->window);
        if (Found != FPending.end() && Reparent->parent == Found->second.Root)
            Release(Reparent->window);
        return false;
    }

private:
    struct TPending
    {
        xcb_window_t Root;
        std::function<void()> Map;
    };

    void Release(TWindowId Window)
    {
        const auto Found = FPending.find(Window);
        if (Found == FPending.end())
            return;
        const std::function<void()> Map = std::move(Found->second.Map);
        FPending.erase(Found);
        if (FPending.empty() && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        Map();
    }

    std::map<TWindowId, TPending> FPending;
};

} // namespace

bool Available()
{
    return Connection() != nullptr;
}

void SetShape(TWindowId Window, const QList<QRect> &Area, bool PassInput)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    std::vector<xcb_rectangle_t> Rectangles;
    Rectangles.reserve(std::size_t(Area.size()));
    for (const QRect &R : Area)
        Rectangles.push_back({std::int16_t(R.x()), std::int16_t(R.y()), std::uint16_t(R.width()),
                              std::uint16_t(R.height())});
    xcb_shape_rectangles(C, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, Window, 0, 0,
                         std::uint32_t(Rectangles.size()), Rectangles.data());
    // The input area is set in full each time: Qt leaves a stale rectangle there when
    // click-through is switched off.
    xcb_shape_rectangles(C, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_YX_BANDED, Window, 0, 0,
                         PassInput ? 0 : std::uint32_t(Rectangles.size()), Rectangles.data());
    xcb_flush(C);
}

QSize DeviceSize(TWindowId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return {};
    const TXcbReply<xcb_get_geometry_reply_t> Geometry(
        xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr));
    return Geometry ? QSize(Geometry->width, Geometry->height) : QSize();
}

bool IsMapped(TWindowId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return false;
    const TXcbReply<xcb_get_window_attributes_reply_t> Attributes(
        xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, Window), nullptr));
    return Attributes && Attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

void SkipTaskbarAndPager(TWindowId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const xcb_atom_t SkipTaskbar = Atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t SkipPager = Atom("_NET_WM_STATE_SKIP_PAGER");
    if (IsMapped(Window)) {
        SendToRoot(Root(), Window, Atom("_NET_WM_STATE"), {NetWmStateAdd, SkipTaskbar, SkipPager, SourceApplication, 0});
    } else {
        std::vector<xcb_atom_t> States = StateAtoms(C, Window);
        for (const xcb_atom_t State : {SkipTaskbar, SkipPager})
            if (std::find(States.begin(), States.end(), State) == States.end())
                States.push_back(State);
        WriteState(C, Window, States);
    }
    xcb_flush(C);
}

void Remap(TWindowId Window, bool Unmanaged, bool Above)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const TXcbReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(C, xcb_query_tree(C, Window), nullptr));
    if (!Tree)
        return;
    const xcb_window_t Root = Tree->root;
    // A window manager that lets go of a window puts it back where it likes (fluxbox, now
    // and then, a title bar's height lower): it goes back to where it stands now.
    const TXcbReply<xcb_translate_coordinates_reply_t> Origin(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Window, Root, 0, 0), nullptr));
    const std::optional<QPoint> Place =
        Origin ? std::optional<QPoint>(QPoint(Origin->dst_x, Origin->dst_y)) : std::nullopt;
    const auto MapAgain = [Window, Unmanaged, Above, Place] {
        xcb_connection_t *C = Connection();
        if (!C)
            return;
        if (Place) {
            const std::uint32_t Position[] = {std::uint32_t(Place->x()), std::uint32_t(Place->y())};
            xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, Position);
        }
        // A window manager drops the states of a withdrawn window; it reads them again at the map.
        std::vector<xcb_atom_t> States{Atom("_NET_WM_STATE_SKIP_TASKBAR"), Atom("_NET_WM_STATE_SKIP_PAGER")};
        if (Above)
            States.push_back(Atom("_NET_WM_STATE_ABOVE"));
        WriteState(C, Window, States);
        xcb_map_window(C, Window);
        if (Unmanaged)
            Restack(Window, Above);
        xcb_flush(C);
    };
    xcb_unmap_window(C, Window);
    // ICCCM 4.1.4: a synthetic UnmapNotify withdraws the window also where it was never
    // reparented.
    xcb_unmap_notify_event_t Unmap{};
    Unmap.response_type = XCB_UNMAP_NOTIFY;
    Unmap.event = Root;
    Unmap.window = Window;
    xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&Unmap));
    xcb_flush(C);
    if (Tree->parent == Root) {
        MapAgain();
        return;
    }
    // Mapped inside the frame that is being taken down, the window would go down with it:
    // it is mapped again once the window manager has handed it back to the root.
    TReparentWatch::Instance().MapOnceReleased(Window, Root, MapAgain);
}

void Restack(TWindowId Window, bool Top)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    const std::uint32_t Mode = Top ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
    xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_STACK_MODE, &Mode);
    xcb_flush(C);
}

void RestackBelow(TWindowId Window, TWindowId Other)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window || !Other)
        return;
    // Stacking is among the root's children: Other's frame, or Other itself where no
    // window manager framed it.
    const xcb_window_t Root = X11::Root();
    xcb_window_t Sibling = Other;
    for (;;) {
        const TXcbReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(C, xcb_query_tree(C, Sibling), nullptr));
        if (!Tree || Tree->parent == XCB_NONE)
            return;
        if (Tree->parent == Root)
            break;
        Sibling = Tree->parent;
    }
    if (Sibling == Window)
        return;
    const std::uint32_t Values[] = {Sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, Values);
    xcb_flush(C);
}

bool PointerButtonHeld()
{
    xcb_connection_t *C = Connection();
    if (!C)
        return false;
    const TXcbReply<xcb_query_pointer_reply_t> Pointer(
        xcb_query_pointer_reply(C, xcb_query_pointer(C, Root()), nullptr));
    constexpr std::uint16_t Buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return Pointer && (Pointer->mask & Buttons) != 0;
}

bool StartMove(TWindowId Window, QPoint PressAt)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return false;
    const xcb_window_t Root = X11::Root();
    if (Root == XCB_NONE || !RootSupports(Atom("_NET_WM_MOVERESIZE")))
        return false;
    const TXcbReply<xcb_translate_coordinates_reply_t> Origin(xcb_translate_coordinates_reply(
        C, xcb_translate_coordinates(C, Window, Root, std::int16_t(PressAt.x()), std::int16_t(PressAt.y())),
        nullptr));
    if (!Origin)
        return false;
    // The press's implicit grab would keep the window manager from taking the pointer.
    xcb_ungrab_pointer(C, XCB_CURRENT_TIME);
    SendToRoot(Root, Window, Atom("_NET_WM_MOVERESIZE"),
                 {std::uint32_t(Origin->dst_x), std::uint32_t(Origin->dst_y), MoveResizeMove, XCB_BUTTON_INDEX_1,
                  SourceApplication});
    xcb_flush(C);
    // Released while the message was on its way: the window manager would wait for a
    // release that never comes.
    const TXcbReply<xcb_query_pointer_reply_t> Pointer(
        xcb_query_pointer_reply(C, xcb_query_pointer(C, Root), nullptr));
    if (Pointer && !(Pointer->mask & XCB_BUTTON_MASK_1))
        CancelMove(Window);
    return true;
}

void CancelMove(TWindowId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    SendToRoot(Root(), Window, Atom("_NET_WM_MOVERESIZE"), {0, 0, MoveResizeCancel, 0, SourceApplication});
    xcb_flush(C);
}

} // namespace X11
