#include "SessionFixture.h"

#include <algorithm>

namespace {

// Tray icons are small; a task window is never smaller than 60 x 20 and the tests use larger ones.
bool isIconSized(const XWindow &w)
{
    return w.geometry.width() <= 64 && w.geometry.height() <= 64;
}

} // namespace

std::string sessionName(const ::testing::TestParamInfo<Session> &info)
{
    std::string name = std::string(nameOf(info.param.wm)) + "_" + nameOf(info.param.compositor);
    if (info.param.tray != TrayHost::None)
        name += std::string("_") + nameOf(info.param.tray);
    return name;
}

void SessionTest::startSession(const Session &session)
{
    probe = std::make_unique<XProbe>(server.display());
    ASSERT_TRUE(desktop->startWindowManager(session.wm)) << nameOf(session.wm) << " did not start";
    ASSERT_TRUE(desktop->startCompositor(session.compositor)) << nameOf(session.compositor) << " did not start";
    ASSERT_TRUE(desktop->startTray(session.tray)) << nameOf(session.tray) << " did not start";
}

std::vector<XWindow> SessionTest::waitForTasks(const VomeltaRun &run, std::size_t count)
{
    std::vector<XWindow> tasks;
    waitUntil([&] {
        tasks.clear();
        for (const XWindow &w : client->windowsOf(run.pid()))
            if (!isIconSized(w))
                tasks.push_back(w);
        return tasks.size() == count;
    });
    return tasks;
}

std::optional<XWindow> SessionTest::trayIcon(const VomeltaRun &run) const
{
    for (const XWindow &w : client->windowsOf(run.pid()))
        if (isIconSized(w) && w.toplevel != w.id)
            return w;
    // A tray that names its own process on its panel hides the icon from windowsOf.
    const QList<quint32> embedded = probe->embeddedWindowsOf(run.pid());
    if (embedded.isEmpty())
        return std::nullopt;
    return XWindow{embedded.first(), probe->geometry(embedded.first()), 0};
}

std::optional<XWindow> SessionTest::waitForTitled(const VomeltaRun &run, const QByteArray &title)
{
    std::optional<XWindow> found;
    waitUntil([&] {
        for (const XWindow &w : client->windowsOf(run.pid()))
            if (probe->text(w.id, "_NET_WM_NAME") == title) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<XWindow> SessionTest::windowsBesides(const VomeltaRun &run, const std::vector<XWindow> &known) const
{
    std::vector<XWindow> others;
    for (const XWindow &w : client->windowsOf(run.pid()))
        if (!isIconSized(w) && std::none_of(known.begin(), known.end(), [&](const XWindow &k) { return k.id == w.id; }))
            others.push_back(w);
    return others;
}

bool SessionTest::keys(const QStringList &names)
{
    return xdotool(server.display(), QStringList{QStringLiteral("key")} + names);
}

bool SessionTest::click(const QPoint &at, int button)
{
    return xdotool(server.display(), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                      QStringLiteral("click"), QString::number(button)});
}

void SessionTest::openMenuBar(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &task)
{
    const std::size_t before = windowsBesides(run, known).size();
    if (const std::optional<XWindow> icon = trayIcon(run)) {
        ASSERT_TRUE(click(icon->geometry.center(), 3));
    } else {
        ASSERT_TRUE(xdotool(server.display(),
                            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(task.id)}));
        ASSERT_TRUE(click(task.geometry.topLeft() + QPoint(task.geometry.width() / 3, task.geometry.height() / 2), 3));
    }
    ASSERT_TRUE(waitUntil([&] { return windowsBesides(run, known).size() == before + 1; })) << "no menu bar opened";
    ASSERT_TRUE(leaveMenu());
}

bool SessionTest::leaveMenu()
{
    // A menu opens under the pointer, which may select its first item; away from the menu
    // nothing is selected, and the keyboard walk starts from the top.
    return xdotool(server.display(), {QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1")});
}

void SessionTest::chooseTaskCommand(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &via,
                                    int taskIndex, int row)
{
    openMenuBar(run, known, via);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::size_t open = windowsBesides(run, known).size();
    // "Vomelta", "タスク", "ヘルプ"
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(waitUntil([&] { return windowsBesides(run, known).size() == open + 1; })) << "no task menu";
    // "新規タスク", the separator, the tasks' submenus
    QStringList walk;
    for (int i = 0; i <= taskIndex; ++i)
        walk << QStringLiteral("Down");
    walk << QStringLiteral("Right");
    ASSERT_TRUE(keys(walk));
    ASSERT_TRUE(waitUntil([&] { return windowsBesides(run, known).size() == open + 2; })) << "no submenu of the task";
    walk.clear();
    for (int i = 0; i < row; ++i)
        walk << QStringLiteral("Down");
    walk << QStringLiteral("Return");
    ASSERT_TRUE(keys(walk));
}
