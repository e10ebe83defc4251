/*
 * Helpers for tests that run the binary under a real window manager, compositor and tray. They
 * start the session's programs in order, tell task windows from tray icons by size, and find menus
 * and dialogs as the process's windows beyond the known tasks. They also drive the menus with the
 * pointer and keyboard. Most lookups poll client->windowsOf through waitUntil and rebuild their
 * result on each poll. openMenuBar and chooseTaskCommand count the extra windows before and after
 * each step to tell that a menu or submenu has opened.
 */
#include "SessionFixture.h"

#include <algorithm>

namespace {

// Tray icons are small; a task window is never smaller than 60 x 20 and the tests use larger ones.
bool isIconSized(const XWindow &w)
{
    return w.geometry.width() <= 64 && w.geometry.height() <= 64;
}

} // namespace

std::string nameOf(const Session &session)
{
    // Joins the window manager and compositor names with an underscore and adds the tray host's
    // name only when there is one, so sessions that differ only in the tray still get distinct
    // names.
    std::string name = std::string(nameOf(session.wm)) + "_" + nameOf(session.compositor);
    if (session.tray != TrayHost::None)
        name += std::string("_") + nameOf(session.tray);
    return name;
}

void PrintTo(const Session &session, std::ostream *os)
{
    *os << nameOf(session);
}

std::string sessionName(const ::testing::TestParamInfo<Session> &info)
{
    // Name generator for INSTANTIATE_TEST_SUITE_P, giving each session instance its readable name.
    return nameOf(info.param);
}

XWindow byPlace(const std::vector<XWindow> &windows, QPoint place)
{
    // Matches the exact top-left corner; when two windows share one place, the first in the list
    // wins.
    const auto at = std::find_if(windows.begin(), windows.end(),
                                 [&](const XWindow &w) { return w.geometry.topLeft() == place; });
    return at != windows.end() ? *at : XWindow{};
}

// An ASSERT here returns only from this function, so a caller has to wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop its test. A fatal failure inside beforeCompositor ends the start
// before any compositor runs.
void SessionFixture::startSession(const Session &session, const std::function<void()> &beforeCompositor)
{
    ASSERT_TRUE(desktop->startWindowManager(session.wm)) << nameOf(session.wm) << " did not start";
    if (beforeCompositor) {
        ASSERT_NO_FATAL_FAILURE(beforeCompositor());
    }
    ASSERT_TRUE(desktop->startCompositor(session.compositor)) << nameOf(session.compositor) << " did not start";
    ASSERT_TRUE(desktop->startTray(session.tray)) << nameOf(session.tray) << " did not start";
}

std::vector<XWindow> SessionFixture::waitForTasks(const VomeltaRun &run, std::size_t count)
{
    std::vector<XWindow> tasks;
    // The result of waitUntil is ignored: on a timeout the caller gets what the last poll saw and
    // must check the count itself.
    waitUntil([&] {
        tasks.clear();
        for (const XWindow &w : client->windowsOf(run.pid()))
            if (!isIconSized(w))
                tasks.push_back(w);
        return tasks.size() == count;
    });
    return tasks;
}

std::optional<XWindow> SessionFixture::trayIcon(const VomeltaRun &run) const
{
    // An icon-sized window whose toplevel differs from its own id has been reparented, as an
    // embedded tray icon is.
    for (const XWindow &w : client->windowsOf(run.pid()))
        if (isIconSized(w) && w.toplevel != w.id)
            return w;
    // A tray that names its own process on its panel hides the icon from windowsOf.
    const QList<quint32> embedded = client->embeddedWindowsOf(run.pid());
    if (embedded.isEmpty())
        return std::nullopt;
    // toplevel is 0 here because the icon's frame is not looked up.
    return XWindow{embedded.first(), client->geometry(embedded.first()), 0};
}

std::optional<XWindow> SessionFixture::waitForTitled(const VomeltaRun &run, const QByteArray &title)
{
    std::optional<XWindow> found;
    waitUntil([&] {
        for (const XWindow &w : client->windowsOf(run.pid()))
            if (client->text(w.id, "_NET_WM_NAME") == title) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<XWindow> SessionFixture::windowsBesides(const VomeltaRun &run, const std::vector<XWindow> &known) const
{
    std::vector<XWindow> others;
    for (const XWindow &w : client->windowsOf(run.pid()))
        if (!isIconSized(w) && std::none_of(known.begin(), known.end(), [&](const XWindow &k) { return k.id == w.id; }))
            others.push_back(w);
    return others;
}

bool SessionFixture::waitForOtherCount(const VomeltaRun &run, const std::vector<XWindow> &known, std::size_t count)
{
    return waitUntil([&] { return windowsBesides(run, known).size() == count; });
}

std::optional<XWindow> SessionFixture::waitForFocusedDialog(const VomeltaRun &run, const std::vector<XWindow> &known)
{
    std::optional<XWindow> dialog;
    waitUntil([&] {
        const std::vector<XWindow> others = windowsBesides(run, known);
        // Both must hold in the same poll: exactly one other window, and that window has the input
        // focus.
        if (others.size() != 1 || client->inputFocus() != others.front().id)
            return false;
        dialog = others.front();
        return true;
    });
    return dialog;
}

qsizetype SessionFixture::stackingIndex(const VomeltaRun &run, quint32 id) const
{
    const QList<quint32> order = client->stacking();
    // The frame (toplevel) is looked up because the root's stacking lists a managed window's
    // frame, not the client window; indexOf gives -1 when that frame is not in the list.
    const std::optional<XWindow> window = findWindow(run, id);
    return window ? order.indexOf(window->toplevel) : -1;
}

void SessionFixture::openMenuBar(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &task)
{
    // Counted first, so the menu is recognised as one window more than whatever was already open.
    const std::size_t before = windowsBesides(run, known).size();
    if (const std::optional<XWindow> icon = trayIcon(run)) {
        // With a tray icon, a right click on its centre opens the menu.
        ASSERT_TRUE(click(icon->geometry.center(), 3));
    } else {
        // Keys go to the focused window; the application hands them to its open menu.
        ASSERT_TRUE(focus(task.id));
        // A right click a third of the way across and halfway down: for a 600 x 200 window at 0, 0
        // that is 200, 100.
        ASSERT_TRUE(click(task.geometry.topLeft() + QPoint(task.geometry.width() / 3, task.geometry.height() / 2), 3));
    }
    ASSERT_TRUE(waitForOtherCount(run, known, before + 1)) << "no menu bar opened";
    // Runs only once the menu is there, so the pointer leaves a menu that is open.
    ASSERT_TRUE(leaveMenu());
}

bool SessionFixture::rightButtonMenuOpens(const VomeltaRun &run, const std::vector<XWindow> &tasks)
{
    const XWindow &task = tasks.front();
    // Not where openMenuBar clicks: a second press there so soon would be a double click.
    const QPoint at = task.geometry.center();
    // Three clicks at most, each waiting up to 3000 ms for any window besides the tasks.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!click(at, 3))
            return false;
        if (waitUntil([&] { return !windowsBesides(run, tasks).empty(); }, 3000)) {
            keys({QStringLiteral("Escape")});
            // Success needs the menu both to appear and to close again after Escape.
            return waitUntil([&] { return windowsBesides(run, tasks).empty(); });
        }
    }
    return false;
}

bool SessionFixture::leaveMenu()
{
    // A menu opens under the pointer, which may select its first item; away from the menu
    // nothing is selected, and the keyboard walk starts from the top.
    return xdo(moveTo(QPoint(1, 1)));
}

void SessionFixture::chooseTaskCommand(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &via,
                                       int taskIndex, int row)
{
    ASSERT_NO_FATAL_FAILURE(openMenuBar(run, known, via));
    // The count with the menu bar open: the task menu makes it open + 1, and the task's submenu
    // open + 2.
    const std::size_t open = windowsBesides(run, known).size();
    // "Vomelta", "タスク", "ヘルプ"
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(waitForOtherCount(run, known, open + 1)) << "no task menu";
    // "新規タスク", the separator, the tasks' submenus
    QStringList walk;
    // taskIndex + 1 presses of Down; for taskIndex 1 that is two Downs, then Right opens that
    // task's submenu.
    for (int i = 0; i <= taskIndex; ++i)
        walk << QStringLiteral("Down");
    walk << QStringLiteral("Right");
    ASSERT_TRUE(keys(walk));
    ASSERT_TRUE(waitForOtherCount(run, known, open + 2)) << "no submenu of the task";
    walk.clear();
    // row presses of Down, then Return; row 1 sends one Down and Return.
    for (int i = 0; i < row; ++i)
        walk << QStringLiteral("Down");
    walk << QStringLiteral("Return");
    ASSERT_TRUE(keys(walk));
}
