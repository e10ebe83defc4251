#include "OtherWindow.h"
#include "SessionFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const QRgb BarColour = qRgb(0xfe, 0, 0);
const QRgb IconsColour = qRgb(0x30, 0x60, 0x30);
const QRgb OtherColour = qRgb(0xd0, 0xd0, 0xc0);
// The bar of a task at scale 0.5 with no sub text (300 x 100).
const QPoint HalfBar(30, 75);

// Every task visible and reachable under the window managers of the common desktops,
// whatever other program is active, with the desktop's icon window beneath.
class ReachTest : public SessionFixture, public ::testing::WithParamInterface<Session>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    }

    WindowManager wm() const { return GetParam().wm; }

    // Click-through is on only while a tray shows the icon: the menus stay reachable.
    bool hasTray() const
    {
        return GetParam().tray != TrayHost::None || wm() == WindowManager::Fluxbox || wm() == WindowManager::Icewm
            || wm() == WindowManager::I3;
    }

    // The task once it stands at place and shows its picture (of scale 0.5): the program
    // has seen it shown.
    std::optional<XWindow> waitForTaskAt(const VomeltaRun &run, QPoint place)
    {
        std::optional<XWindow> task;
        waitUntil([&] {
            for (const XWindow &w : client->windowsOf(run.pid()))
                if (w.geometry.topLeft() == place && w.geometry.width() > 64 && client->pixel(place + HalfBar) == BarColour) {
                    task = w;
                    return true;
                }
            return false;
        });
        return task;
    }

    QRect geometryOf(const VomeltaRun &run, quint32 id) const
    {
        return findWindow(run, id).value_or(XWindow{}).geometry;
    }

    quint32 activeWindow() const
    {
        const QList<quint32> active = client->values(client->root(), "_NET_ACTIVE_WINDOW", "WINDOW");
        return active.isEmpty() ? 0 : active.first();
    }

    // A click on the other program's window, as a user turns to it; true once it is active.
    bool turnTo(const OtherWindow &other, QPoint at)
    {
        return waitUntil([&] { return click(at) && waitUntil([&] { return activeWindow() == other.id(); }, 2000); });
    }

    QPoint storedPlace(const char *id) const
    {
        const QJsonObject task = storedPreferences().value(QLatin1String(id)).toObject();
        return QPoint(task.value(QStringLiteral("X")).toInt(-1), task.value(QStringLiteral("Y")).toInt(-1));
    }
};

// Clicking another program leaves every task shown, kept on top or not, and out of the
// taskbars (kwin hides the utility windows of a program that is not active).
TEST_P(ReachTest, EveryTaskStaysShownWhileAnotherProgramIsActive)
{
    writePreferences(R"({"20261201090000000": {"X": 20, "Y": 20, "Scale": 0.5},
        "20261202090000000": {"X": 400, "Y": 20, "Scale": 0.5, "StayOnTop": false}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 2);
    ASSERT_EQ(tasks.size(), 2u);
    const OtherWindow other(server.display(), OtherWindow::Kind::Ordinary, QRect(200, 300, 400, 300), OtherColour);
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(turnTo(other, QPoint(400, 500))) << "the other program did not become active";
    // Kwin hides the windows a moment after the activation (200 ms), and nothing on the
    // display tells that it decided to leave them: they are watched for a second.
    const auto hidden = [&] {
        return std::any_of(tasks.begin(), tasks.end(), [&](const XWindow &task) {
            return !findWindow(*run, task.id)
                || client->atomNames(task.id, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN");
        });
    };
    EXPECT_FALSE(waitUntil(hidden, 1000)) << "a task was hidden";
    for (const XWindow &task : tasks) {
        EXPECT_TRUE(waitUntil([&] {
            const QList<QByteArray> state = client->atomNames(task.id, "_NET_WM_STATE");
            return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
        })) << "task at " << task.geometry.x() << " has a taskbar entry";
    }
    endCleanly(*run);
}

// A click-through task kept on top turns into a window that takes clicks when the tray
// goes: it comes back above the window that has the focus, does not ask for attention, and
// its right button opens the menus.
TEST_P(ReachTest, TaskKeptOnTopStaysAboveWhenTheTrayGoes)
{
    if (GetParam().tray == TrayHost::None)
        GTEST_SKIP() << "the window manager's own panel holds the tray";
    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300, "Scale": 0.5, "IgnoreClick": true}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u);
    const quint32 task = tasks.front().id;
    ASSERT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "no tray icon";
    const OtherWindow other(server.display(), OtherWindow::Kind::Ordinary, QRect(200, 250, 600, 400), OtherColour);
    ASSERT_TRUE(other.isReady());
    // The click lands on the task's picture and passes through it.
    ASSERT_TRUE(turnTo(other, QPoint(300, 300) + HalfBar)) << "the other program did not become active";

    ASSERT_TRUE(desktop->stopTray());
    // The task takes clicks again, as a window that the window manager manages.
    ASSERT_TRUE(waitUntil([&] { return client->clientList().contains(task) && !client->shape(task, true).isEmpty(); }))
        << "the task did not turn into a managed window that takes clicks";
    EXPECT_TRUE(waitUntil([&] {
        const qsizetype below = client->stacking().indexOf(client->toplevelOf(other.id()));
        return below >= 0 && stackingIndex(*run, task) > below;
    })) << "the task came back below the active window";
    EXPECT_TRUE(waitUntil([&] { return client->atomNames(task, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"); }))
        << client->atomNames(task, "_NET_WM_STATE").join(' ').toStdString();
    EXPECT_FALSE(client->atomNames(task, "_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION"));
    // A window manager that moves the focus as the tray host goes closes a menu that
    // opened at that moment: a user clicks again, and so does the test, a few times at most.
    const QRect now = geometryOf(*run, task);
    const std::vector<XWindow> known{XWindow{task, now, 0}};
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        opened = click(now.center(), 3) && waitUntil([&] { return !windowsBesides(*run, known).empty(); }, 3000);
    EXPECT_TRUE(opened) << "the right button did not open the menus";
    keys({QStringLiteral("Escape")});
    endCleanly(*run);
}

// A click-through task that is not kept on top lies above the desktop's icon window, also
// one that appears after it, and beneath ordinary windows.
TEST_P(ReachTest, ClickThroughTaskLiesAboveTheDesktopWindow)
{
    if (wm() == WindowManager::I3)
        GTEST_SKIP() << "i3 tiles a desktop window like any other";
    ASSERT_TRUE(hasTray());
    const OtherWindow icons(server.display(), OtherWindow::Kind::Desktop, {}, IconsColour);
    ASSERT_TRUE(icons.isReady());
    writePreferences(R"({"20261201090000000": {"X": 20, "Y": 20, "Scale": 0.5, "IgnoreClick": true,
        "StayOnTop": false}})");
    auto run = start();
    const QPoint bar = QPoint(20, 20) + HalfBar;
    ASSERT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "no tray icon";
    EXPECT_TRUE(waitUntil([&] { return client->pixel(bar) == BarColour; }))
        << "the desktop window covers the task: " << std::hex << client->pixel(bar);

    const OtherWindow laterIcons(server.display(), OtherWindow::Kind::Desktop, {}, IconsColour);
    ASSERT_TRUE(laterIcons.isReady());
    ASSERT_TRUE(waitUntil([&] { return client->toplevelOf(laterIcons.id()) != 0; }));
    EXPECT_TRUE(waitUntil([&] { return client->pixel(bar) == BarColour; }))
        << "a desktop window that came later covers the task: " << std::hex << client->pixel(bar);

    const OtherWindow other(server.display(), OtherWindow::Kind::Ordinary, QRect(0, 0, 500, 400), OtherColour);
    ASSERT_TRUE(other.isReady());
    EXPECT_TRUE(waitUntil([&] { return client->pixel(bar) == OtherColour; }))
        << "the task lies above an ordinary window: " << std::hex << client->pixel(bar);
    endCleanly(*run);
}

// A press and release without a pause on a task while another program has the focus
// (the window manager's focus click) leaves no move running: the pointer and the keyboard
// are free and the task stays where it is.
TEST_P(ReachTest, TapWhileAnotherWindowHasTheFocusStartsNoMove)
{
    writePreferences(R"({"20261201090000000": {"X": 100, "Y": 100, "Scale": 0.5}})");
    auto run = start();
    const std::optional<XWindow> task = waitForTaskAt(*run, QPoint(100, 100));
    ASSERT_TRUE(task) << "the task did not show at its place";
    const OtherWindow other(server.display(), OtherWindow::Kind::Ordinary, QRect(300, 300, 400, 300), OtherColour);
    ASSERT_TRUE(other.isReady());
    const QPoint bar = QPoint(100, 100) + HalfBar;
    for (int tap = 0; tap < 5; ++tap) {
        ASSERT_TRUE(turnTo(other, QPoint(500, 450))) << "tap " << tap << ": the other program did not become active";
        ASSERT_TRUE(xdo(moveTo(bar) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"),
                                                  QStringLiteral("mouseup"), QStringLiteral("1")}
                        + moveTo(bar + QPoint(300, 200))));
        EXPECT_TRUE(waitUntil([&] { return client->canGrabPointer() && client->canGrabKeyboard(); }, 3000))
            << "tap " << tap << ": the pointer or the keyboard stayed grabbed";
        ASSERT_TRUE(xdo(moveTo(bar + QPoint(200, 300))));
        EXPECT_EQ(geometryOf(*run, task->id).topLeft(), QPoint(100, 100)) << "tap " << tap << ": the task followed";
    }
    endCleanly(*run);
}

// Wherever the user puts the task without dragging it, through the window manager's
// keyboard move or a tool that moves windows, is what is stored; the next run shows it
// there again.
TEST_P(ReachTest, MovesWithoutADragAreStored)
{
    writePreferences(R"({"20261201090000000": {"X": 200, "Y": 200, "Scale": 0.5}})");
    auto run = start();
    std::optional<XWindow> task = waitForTaskAt(*run, QPoint(200, 200));
    ASSERT_TRUE(task) << "the task did not show at its place";
    // Fluxbox has no keyboard move.
    if (wm() != WindowManager::Fluxbox) {
        if (wm() == WindowManager::I3) {
            // i3 moves the focused floating window by its own key bindings.
            ASSERT_TRUE(xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(task->id)}));
            ASSERT_TRUE(keys({QStringLiteral("alt+shift+Right"), QStringLiteral("alt+shift+Down")}));
        } else {
            ASSERT_TRUE(client->requestKeyboardMove(task->id));
            // The arrows move the window once the window manager holds the keyboard.
            ASSERT_TRUE(waitUntil([&] {
                return keys({QStringLiteral("Right"), QStringLiteral("Down")}) && waitUntil([&] {
                           const QPoint now = geometryOf(*run, task->id).topLeft();
                           return now.x() > 200 && now.y() > 200;
                       }, 500);
            })) << "no keyboard move began";
            ASSERT_TRUE(keys({QStringLiteral("Return")}));
            ASSERT_TRUE(waitUntil([&] { return client->canGrabKeyboard(); })) << "the keyboard move did not end";
        }
        QPoint moved;
        ASSERT_TRUE(waitUntil([&] {
            moved = geometryOf(*run, task->id).topLeft();
            return moved.x() > 200 && moved.y() > 200;
        })) << "the keyboard move did not move the task; it stands at " << moved.x() << "," << moved.y();
        endCleanly(*run);
        EXPECT_EQ(storedPlace("20261201090000000"), moved) << "the keyboard move was not stored";
        // A compositor's closing effect may still show the window of the run that ended.
        ASSERT_TRUE(waitUntil([&] { return client->pixel(moved + HalfBar) != BarColour; }));

        run = start();
        task = waitForTaskAt(*run, moved);
        ASSERT_TRUE(task) << "the next run did not show the task where the keyboard move left it";
    }
    ASSERT_TRUE(xdo({QStringLiteral("windowmove"), QString::number(task->id), QStringLiteral("333"),
                     QStringLiteral("244")}));
    EXPECT_TRUE(waitUntil([&] { return geometryOf(*run, task->id).topLeft() == QPoint(333, 244); }))
        << "xdotool did not move the task";
    endCleanly(*run);
    EXPECT_EQ(storedPlace("20261201090000000"), QPoint(333, 244)) << "the move by xdotool was not stored";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ReachTest, ::testing::ValuesIn(EveryDesktop), sessionName);

} // namespace
