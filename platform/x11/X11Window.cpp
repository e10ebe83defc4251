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
#include <set>
#include <vector>

namespace X11 {

namespace {

constexpr std::uint32_t NetWmStateRemove = 0;
constexpr std::uint32_t NetWmStateAdd = 1;
// WM_STATE (ICCCM 4.1.3.1).
constexpr std::uint32_t NormalState = 1;
constexpr std::uint32_t MoveResizeMove = 8;
constexpr std::uint32_t MoveResizeCancel = 11;
// The source indication of client messages: a normal application (EWMH).
constexpr std::uint32_t SourceApplication = 1;

bool ButtonOneHeld(xcb_connection_t *Connection, xcb_window_t Root)
{
    const TXcbReply<xcb_query_pointer_reply_t> Pointer(
        xcb_query_pointer_reply(Connection, xcb_query_pointer(Connection, Root), nullptr));
    return Pointer && (Pointer->mask & XCB_BUTTON_MASK_1);
}

std::vector<xcb_atom_t> StateAtoms(xcb_connection_t *Connection, TWindowId Window)
{
    const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!Reply || Reply->format != 32)
        return {};
    const auto *Atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(Reply.get()));
    return std::vector<xcb_atom_t>(Atoms, Atoms + xcb_get_property_value_length(Reply.get()) / 4);
}

// The children of Parent, bottom first.
std::vector<xcb_window_t> ChildrenOf(xcb_connection_t *Connection, xcb_window_t Parent)
{
    const TXcbReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Parent), nullptr));
    if (!Tree)
        return {};
    const xcb_window_t *Children = xcb_query_tree_children(Tree.get());
    return std::vector<xcb_window_t>(Children, Children + xcb_query_tree_children_length(Tree.get()));
}

// The child of the root that holds Window: its frame, or the window itself.
xcb_window_t ToplevelOf(xcb_connection_t *Connection, xcb_window_t Window)
{
    for (int Depth = 0; Depth < 8; ++Depth) {
        const TXcbReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Window), nullptr));
        if (!Tree || Tree->parent == XCB_NONE)
            return XCB_NONE;
        if (Tree->parent == Tree->root)
            return Window;
        Window = Tree->parent;
    }
    return XCB_NONE;
}

// Among the children of the root, the topmost that is or frames a window of type
// _NET_WM_WINDOW_TYPE_DESKTOP (the icon window of xfdesktop, pcmanfm, caja, nautilus);
// none besides Self.
xcb_window_t TopDesktopWindow(xcb_connection_t *Connection, TWindowId Self)
{
    const xcb_window_t Root = X11::Root();
    const std::vector<xcb_window_t> Stack = ChildrenOf(Connection, Root);
    // The window managers' client list names the desktop windows that they frame; the
    // children of the root are the desktop windows where nothing frames them.
    std::vector<xcb_window_t> Candidates = Stack;
    const TXcbReply<xcb_get_property_reply_t> Clients(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (Clients && Clients->format == 32) {
        const auto *Listed = static_cast<const xcb_window_t *>(xcb_get_property_value(Clients.get()));
        Candidates.insert(Candidates.end(), Listed, Listed + xcb_get_property_value_length(Clients.get()) / 4);
    }
    const xcb_atom_t Type = Atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t DesktopType = Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    std::vector<xcb_get_property_cookie_t> Cookies;
    Cookies.reserve(Candidates.size());
    for (const xcb_window_t Candidate : Candidates)
        Cookies.push_back(xcb_get_property(Connection, 0, Candidate, Type, XCB_ATOM_ATOM, 0, 1));
    qsizetype Top = -1;
    for (std::size_t i = 0; i < Candidates.size(); ++i) {
        const TXcbReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(Connection, Cookies[i], nullptr));
        if (!Reply || Reply->format != 32 || xcb_get_property_value_length(Reply.get()) < 4
            || *static_cast<const xcb_atom_t *>(xcb_get_property_value(Reply.get())) != DesktopType
            || Candidates[i] == Self)
            continue;
        const xcb_window_t Holder = i < Stack.size() ? Candidates[i] : ToplevelOf(Connection, Candidates[i]);
        const auto At = std::find(Stack.begin(), Stack.end(), Holder);
        if (At != Stack.end())
            Top = std::max<qsizetype>(Top, At - Stack.begin());
    }
    return Top >= 0 ? Stack[std::size_t(Top)] : xcb_window_t(XCB_NONE);
}

// A window manager manages the window: its WM_STATE is Normal.
bool Managed(xcb_connection_t *Connection, TWindowId Window)
{
    const xcb_atom_t WmState = Atom("WM_STATE");
    const TXcbReply<xcb_get_property_reply_t> Reply(
        xcb_get_property_reply(Connection, xcb_get_property(Connection, 0, Window, WmState, WmState, 0, 1), nullptr));
    if (!Reply || Reply->format != 32 || xcb_get_property_value_length(Reply.get()) < 4)
        return false;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(Reply.get())) == NormalState;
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

// Window managers mark a window that they did not give the focus at its map, or whose
// activation they refused, as asking for attention (kwin, mutter, metacity), which a task
// never does: the mark is asked away whenever it appears. For a while after a window is
// mapped again for a window manager to manage, the states it carried at the map are
// asked back too: metacity and mutter may clear them when they see a window withdrawn.
class TStateKeeper final : public QAbstractNativeEventFilter
{
public:
    static TStateKeeper &Instance()
    {
        static TStateKeeper Keeper;
        return Keeper;
    }

    void NeverAskForAttention(TWindowId Window)
    {
        Filter();
        FWatched.insert(Window);
    }

    void Keep(TWindowId Window, std::vector<xcb_atom_t> Wanted)
    {
        Filter();
        FWanted[Window] = std::move(Wanted);
        QTimer::singleShot(3000, QCoreApplication::instance(), [this, Window] { FWanted.erase(Window); });
    }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *) override
    {
        if (const auto *Destroy = EventOfType<xcb_destroy_notify_event_t>(EventType, Message, XCB_DESTROY_NOTIFY)) {
            FWatched.erase(Destroy->window);
            FWanted.erase(Destroy->window);
            return false;
        }
        const auto *Property = EventOfType<xcb_property_notify_event_t>(EventType, Message, XCB_PROPERTY_NOTIFY);
        if (!Property || (Property->atom != Atom("_NET_WM_STATE") && Property->atom != Atom("WM_STATE")))
            return false;
        const auto Wanted = FWanted.find(Property->window);
        if (Wanted != FWanted.end() || FWatched.count(Property->window) > 0)
            AskBack(Property->window, Wanted != FWanted.end() ? Wanted->second : std::vector<xcb_atom_t>{});
        return false;
    }

private:
    void Filter()
    {
        if (!FFiltering && QCoreApplication::instance()) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            FFiltering = true;
        }
    }

    static void AskBack(TWindowId Window, const std::vector<xcb_atom_t> &Wanted)
    {
        xcb_connection_t *C = Connection();
        if (!C || !Managed(C, Window))
            return;
        const std::vector<xcb_atom_t> States = StateAtoms(C, Window);
        const auto Has = [&](xcb_atom_t State) { return std::find(States.begin(), States.end(), State) != States.end(); };
        for (const xcb_atom_t State : Wanted)
            if (!Has(State))
                SendToRoot(Root(), Window, Atom("_NET_WM_STATE"), {NetWmStateAdd, State, 0, SourceApplication, 0});
        const xcb_atom_t Attention = Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        if (Has(Attention))
            SendToRoot(Root(), Window, Atom("_NET_WM_STATE"), {NetWmStateRemove, Attention, 0, SourceApplication, 0});
        xcb_flush(C);
    }

    std::set<TWindowId> FWatched;
    std::map<TWindowId, std::vector<xcb_atom_t>> FWanted;
    bool FFiltering = false;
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

std::optional<QPoint> RootPosition(TWindowId Window)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return std::nullopt;
    const TXcbReply<xcb_translate_coordinates_reply_t> Origin(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Window, Root(), 0, 0), nullptr));
    if (!Origin)
        return std::nullopt;
    return QPoint(Origin->dst_x, Origin->dst_y);
}

void RequestPosition(TWindowId Window, QPoint At)
{
    xcb_connection_t *C = Connection();
    if (!C || !Window)
        return;
    if (RootSupports(Atom("_NET_MOVERESIZE_WINDOW"))) {
        // Where the user left the window, asked back on the user's behalf: as a pager asks
        // (EWMH source 2), which metacity, mutter and kwin let stand partly off the screen.
        constexpr std::uint32_t StaticGravity = 10;
        constexpr std::uint32_t XAndY = (1u << 8) | (1u << 9);
        constexpr std::uint32_t SourcePager = 2u << 12;
        SendToRoot(Root(), Window, Atom("_NET_MOVERESIZE_WINDOW"),
                   {StaticGravity | XAndY | SourcePager, std::uint32_t(At.x()), std::uint32_t(At.y()), 0, 0});
    } else {
        const std::uint32_t Position[] = {std::uint32_t(At.x()), std::uint32_t(At.y())};
        xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, Position);
    }
    xcb_flush(C);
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

void NeverDemandAttention(TWindowId Window)
{
    if (Connection() && Window)
        TStateKeeper::Instance().NeverAskForAttention(Window);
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
        else
            TStateKeeper::Instance().Keep(Window, States);
        xcb_flush(C);
    };
    const bool WasManaged = Tree->parent != Root || Managed(C, Window);
    xcb_unmap_window(C, Window);
    // ICCCM 4.1.4: a synthetic UnmapNotify withdraws the window also where it was never
    // reparented. Only a managed window gets it: metacity and mutter clear the states of a
    // window that they see withdrawn, also one they never managed, and they could do so
    // after the states are written for the map below.
    if (WasManaged) {
        xcb_unmap_notify_event_t Unmap{};
        Unmap.response_type = XCB_UNMAP_NOTIFY;
        Unmap.event = Root;
        Unmap.window = Window;
        xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&Unmap));
    }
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
    const xcb_window_t Desktop = Top ? xcb_window_t(XCB_NONE) : TopDesktopWindow(C, Window);
    if (Desktop != XCB_NONE) {
        const std::uint32_t Values[] = {Desktop, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, Values);
    } else {
        const std::uint32_t Mode = Top ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        xcb_configure_window(C, Window, XCB_CONFIG_WINDOW_STACK_MODE, &Mode);
    }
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
    // A window manager that took the release for itself (icewm and i3 after a focus click)
    // leaves Qt believing the button is down: a move started now would follow the pointer
    // until the next click. The drag is over, and nothing is left to move.
    if (!ButtonOneHeld(C, Root))
        return true;
    // The press's implicit grab would keep the window manager from taking the pointer.
    xcb_ungrab_pointer(C, XCB_CURRENT_TIME);
    SendToRoot(Root, Window, Atom("_NET_WM_MOVERESIZE"),
                 {std::uint32_t(Origin->dst_x), std::uint32_t(Origin->dst_y), MoveResizeMove, XCB_BUTTON_INDEX_1,
                  SourceApplication});
    xcb_flush(C);
    // Released while the message was on its way: the window manager would wait for a
    // release that never comes.
    if (!ButtonOneHeld(C, Root))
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
