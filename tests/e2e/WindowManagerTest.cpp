#include "InputProbe.h"
#include "SessionFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const QRgb DesktopColour = qRgb(0x4a, 0x7a, 0xaa);
const QRgb BarColour = qRgb(0xfe, 0, 0);
// A task at scale 1 with no sub text: 600 x 200, the bar at (60, 150), nothing painted
// in the corners.
const QRect TaskPlace(20, 20, 600, 200);
const QPoint Bar(60, 150);
const QPoint EmptyCorner(3, 3);

// Where the settings dialog's controls lie in its client area.
const QSize ConfigDialogSize(459, 308);
const QPoint IgnoreClickBox(8 + 10, 253 + 9);
const QPoint OkButton(369 + 40, 277 + 11);

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

// The real binary on a desktop session, with a window of the test's own beneath it.
class WindowManagerTest : public SessionFixture
{
protected:
    void startSession(const Session &session)
    {
        // Beneath whatever the window manager stacks at the bottom, and there before the
        // compositor (xfwm4's paints a window lowered later above the others).
        SessionFixture::startSession(session, [&] {
            probe = std::make_unique<InputProbe>(server.display(), DesktopColour);
            ASSERT_TRUE(probe->isReady());
        });
    }

    void writeTask(bool ignoreClick)
    {
        writePreferences(QStringLiteral(R"({"20261201090000000": {"X": %1, "Y": %2, "IgnoreClick": %3}})")
                             .arg(TaskPlace.x())
                             .arg(TaskPlace.y())
                             .arg(ignoreClick ? QStringLiteral("true") : QStringLiteral("false"))
                             .toUtf8());
    }

    // The task window once it stands at its place with its bar drawn.
    std::optional<XWindow> waitForTask(const VomeltaRun &run, const QRect &place)
    {
        std::optional<XWindow> task;
        waitUntil([&] {
            for (const XWindow &w : client->windowsOf(run.pid()))
                if (w.geometry == place && pixel(place.topLeft() + Bar) == BarColour) {
                    task = w;
                    return true;
                }
            return false;
        });
        return task;
    }

    QRgb pixel(QPoint at) const { return client->pixel(at); }

    // A person's drag of the task: the button stays down until the task has followed the
    // pointer (a window manager takes the drag over only some time after the press).
    bool dragTask(const VomeltaRun &run, quint32 task, QPoint from, QPoint by)
    {
        const QRect start = findWindow(run, task).value_or(XWindow{}).geometry;
        // Xfwm4 now and then lets a drag pass without taking it (seen under the sanitizers):
        // the person lets go and drags again.
        return waitUntil([&] {
            if (!xdo(moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo(from + by / 2)))
                return false;
            const bool followed = waitUntil(
                [&] {
                    const std::optional<XWindow> now = findWindow(run, task);
                    return xdo(moveTo(from + by + QPoint(1, 0)) + moveTo(from + by)) && now
                        && now->geometry == start.translated(by);
                },
                3000);
            return xdo({QStringLiteral("mouseup"), QStringLiteral("1")}) && followed;
        }, 12000);
    }

    bool outOfTaskbars(quint32 window) const
    {
        if (!client->clientList().contains(window))
            return true;
        const QList<QByteArray> state = client->atomNames(window, "_NET_WM_STATE");
        return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
    }

    // Opens the settings dialog of the only task through the menu bar: on the tray icon
    // where a tray (or the window manager's toolbar) holds one, else on the task's right
    // button.
    std::optional<XWindow> openSettings(const VomeltaRun &run, const XWindow &task)
    {
        const std::vector<XWindow> tasks{task};
        chooseTaskCommand(run, tasks, task, 0, 0);
        if (HasFatalFailure())
            return std::nullopt;
        std::optional<XWindow> dialog;
        waitUntil([&] {
            for (const XWindow &w : windowsBesides(run, tasks))
                if (w.geometry.size() == ConfigDialogSize && client->inputFocus() == w.id) {
                    dialog = w;
                    return true;
                }
            return false;
        });
        return dialog;
    }

    std::unique_ptr<InputProbe> probe;
};

enum class Change { AtStartUp, AfterTheDialog };

void PrintTo(Change change, std::ostream *os)
{
    *os << (change == Change::AtStartUp ? "atStartUp" : "afterTheDialog");
}

class ClickThroughTest : public WindowManagerTest, public ::testing::WithParamInterface<std::tuple<Session, Change>>
{
};

// Click-through stored or ticked in the dialog: whatever the window manager and the
// compositor, a press, a drag and a release on the painted picture reach the desktop
// beneath, and the task stays where it is.
TEST_P(ClickThroughTest, EveryMouseEventReachesTheWindowBeneath)
{
    const auto [session, change] = GetParam();
    // Under xfwm4's compositor neither the tray's icon nor the dialog's check box and OK
    // take a click from xdotool (seen, not understood); the change itself is the same as
    // under xfwm4 alone.
    if (change == Change::AfterTheDialog && session.compositor == Compositor::Xfwm4)
        GTEST_SKIP() << "the dialog is not driven under xfwm4's compositor";
    // Without a tray click-through waits, so that the menus stay reachable; fluxbox's
    // toolbar holds a tray of its own.
    const TrayHost tray = session.wm != WindowManager::Fluxbox ? TrayHost::Tint2 : TrayHost::None;
    ASSERT_NO_FATAL_FAILURE(startSession({session.wm, session.compositor, tray}));
    writeTask(change == Change::AtStartUp);
    auto run = start();
    const std::optional<XWindow> task = waitForTask(*run, TaskPlace);
    ASSERT_TRUE(task) << "the task was not drawn at its place";

    if (change == Change::AfterTheDialog) {
        const std::optional<XWindow> dialog = openSettings(*run, *task);
        ASSERT_TRUE(dialog) << "the settings dialog did not open";
        ASSERT_TRUE(click(dialog->geometry.topLeft() + IgnoreClickBox));
        ASSERT_TRUE(click(dialog->geometry.topLeft() + OkButton));
        ASSERT_TRUE(waitUntil([&] {
            return storedPreferences()
                .value(QStringLiteral("20261201090000000"))
                .toObject()
                .value(QStringLiteral("IgnoreClick"))
                .toBool();
        })) << "OK stored no click-through";
    }

    // The window leaves its frame after the change. Once its frame, its place, its input
    // region and the process's windows have stopped changing, one click must pass: a
    // click-through that comes late fails rather than being clicked at until it comes.
    const auto state = [&] {
        const XWindow now = findWindow(*run, task->id).value_or(XWindow{});
        return std::make_tuple(now.toplevel, now.geometry, client->shape(task->id, true),
                               client->windowsOf(run->pid()).size());
    };
    const auto settled = waitUntilSettled(state);
    ASSERT_TRUE(settled) << "the task kept changing";
    EXPECT_EQ(std::get<1>(*settled), TaskPlace);
    const QPoint bar = TaskPlace.topLeft() + Bar;
    const int released = probe->counts().releases;
    ASSERT_TRUE(click(bar));
    ASSERT_TRUE(waitUntil([&] { return probe->counts().releases > released; }))
        << "a click on the picture did not reach the window beneath";
    const InputProbe::Counts before = probe->counts();
    ASSERT_TRUE(drag(bar, QPoint(50, 40)));
    ASSERT_TRUE(waitUntil([&] { return probe->counts().releases > before.releases; }))
        << "the release of the drag did not reach the window beneath";
    const InputProbe::Counts after = probe->counts();
    EXPECT_GT(after.presses, before.presses);
    EXPECT_GT(after.drags, before.drags);
    const std::optional<XWindow> now = findWindow(*run, task->id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->geometry, TaskPlace);
    EXPECT_EQ(pixel(bar), BarColour);
    EXPECT_TRUE(waitUntil([&] { return outOfTaskbars(task->id); })) << "the task has a taskbar entry";
    endCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ClickThroughTest,
                         ::testing::Combine(::testing::ValuesIn(EverySession),
                                            ::testing::Values(Change::AtStartUp, Change::AfterTheDialog)),
                         [](const auto &info) {
                             return nameOf(std::get<0>(info.param)) + "_" + ::testing::PrintToString(std::get<1>(info.param));
                         });

class SessionTest : public WindowManagerTest, public ::testing::WithParamInterface<Session>
{
};

// Only what is painted takes clicks, with or without a compositor; a drag on the picture
// moves the task by exactly the drag.
TEST_P(SessionTest, EmptyPixelsPassClicksAndThePictureMovesTheTask)
{
    ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    writeTask(false);
    auto run = start();
    const std::optional<XWindow> task = waitForTask(*run, TaskPlace);
    ASSERT_TRUE(task) << "the task was not drawn at its place";
    // Xfwm4's compositor leaves the test's desktop window out of its picture and shows
    // black there: the corners must show whatever the desktop shows beside the task.
    const QRgb beside = pixel(QPoint(900, 100));
    if (GetParam().compositor != Compositor::Xfwm4) {
        EXPECT_EQ(beside, DesktopColour);
    }
    for (const QPoint corner : {QPoint(3, 3), QPoint(596, 3), QPoint(3, 196), QPoint(596, 196)})
        EXPECT_TRUE(waitUntil([&] { return pixel(TaskPlace.topLeft() + corner) == beside; }))
            << corner.x() << "," << corner.y() << ": " << std::hex << pixel(TaskPlace.topLeft() + corner);

    ASSERT_TRUE(click(TaskPlace.topLeft() + EmptyCorner));
    EXPECT_TRUE(waitUntil([&] {
        const InputProbe::Counts counts = probe->counts();
        return counts.presses == 1 && counts.releases == 1;
    })) << "the click on an empty pixel did not reach the window beneath";

    EXPECT_TRUE(dragTask(*run, task->id, TaskPlace.topLeft() + Bar, QPoint(50, 40))) << "the task did not follow";
    const std::optional<XWindow> after = findWindow(*run, task->id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->geometry, TaskPlace.translated(50, 40));
    EXPECT_EQ(probe->counts().presses, 1) << "the drag on the picture reached the window beneath";
    endCleanly(*run);
}

// Neither a click-through task nor one that takes clicks has a taskbar or pager entry.
TEST_P(SessionTest, TasksTakeNoTaskbarOrPagerEntry)
{
    ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    writePreferences(R"({"20261201090000000": {"X": 20, "Y": 20, "IgnoreClick": true, "Scale": 0.5},
        "20261202090000000": {"X": 400, "Y": 20, "IgnoreClick": false, "StayOnTop": false, "Scale": 0.5}})");
    auto run = start();
    std::vector<XWindow> tasks;
    ASSERT_TRUE(waitUntil([&] {
        tasks.clear();
        for (const XWindow &w : client->windowsOf(run->pid()))
            if (w.geometry.size() == QSize(300, 100))
                tasks.push_back(w);
        return tasks.size() == 2;
    })) << "the two tasks did not show";
    // The task that takes clicks is the window manager's to list, once it has taken it.
    for (const XWindow &task : tasks)
        EXPECT_TRUE(waitUntil([&] {
            return (task.geometry.x() != 400 || client->clientList().contains(task.id)) && outOfTaskbars(task.id);
        })) << "task at " << task.geometry.x() << ": " << client->atomNames(task.id, "_NET_WM_STATE").join(' ').toStdString();
    endCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTest, ::testing::ValuesIn(EverySession),
                         sessionName);

class CompositorSessionTest : public WindowManagerTest, public ::testing::WithParamInterface<Session>
{
};

// A compositor that starts or stops while the task shows: the task keeps showing only its
// picture (no box around it), and its outline follows: blended, the faint edge pixels
// join it; unblended they would show dark and are cut away again.
TEST_P(CompositorSessionTest, CompositorStartedAndStoppedWhileRunning)
{
    const Session session = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSession({session.wm, Compositor::None}));
    writeTask(false);
    auto run = start();
    const std::optional<XWindow> task = waitForTask(*run, TaskPlace);
    ASSERT_TRUE(task) << "the task was not drawn at its place";
    const auto cornersShowTheDesktop = [&] {
        for (const QPoint corner : {QPoint(3, 3), QPoint(596, 3), QPoint(3, 196), QPoint(596, 196)})
            if (pixel(TaskPlace.topLeft() + corner) != DesktopColour)
                return false;
        return pixel(TaskPlace.topLeft() + Bar) == BarColour;
    };
    ASSERT_TRUE(cornersShowTheDesktop());
    const qint64 cut = areaOf(client->shape(task->id, false));
    ASSERT_GT(cut, 0);

    ASSERT_TRUE(desktop->startCompositor(session.compositor));
    EXPECT_TRUE(waitUntil([&] { return areaOf(client->shape(task->id, false)) > cut; }))
        << "the outline did not take the blended edge pixels in";
    EXPECT_TRUE(waitUntil(cornersShowTheDesktop)) << "a box around the picture with the compositor";

    ASSERT_TRUE(desktop->stopCompositor());
    EXPECT_TRUE(waitUntil([&] { return areaOf(client->shape(task->id, false)) == cut; }))
        << "the outline kept the edge pixels that now show dark";
    EXPECT_TRUE(waitUntil(cornersShowTheDesktop)) << "a box around the picture after the compositor stopped";
    endCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Sessions, CompositorSessionTest,
                         ::testing::Values(Session{WindowManager::Openbox, Compositor::Picom},
                                           Session{WindowManager::Fluxbox, Compositor::Picom},
                                           Session{WindowManager::Xfwm4, Compositor::Xfwm4}),
                         sessionName);

// A press and release without a pause (a touchpad tap) starts no move: the window does
// not follow the pointer afterwards, nothing keeps the pointer or the keyboard, and the
// next drag moves the task by exactly the drag.
TEST_P(SessionTest, TapStartsNoMove)
{
    ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    writeTask(false);
    auto run = start();
    const std::optional<XWindow> task = waitForTask(*run, TaskPlace);
    ASSERT_TRUE(task) << "the task was not drawn at its place";
    const QPoint bar = TaskPlace.topLeft() + Bar;
    ASSERT_TRUE(xdo(moveTo(bar) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"),
                                              QStringLiteral("mouseup"), QStringLiteral("1")}
                    + moveTo(bar + QPoint(300, 200))));
    // A move that starts late would carry the task after the pointer: its place is read
    // once it has stopped changing, and must be the stored one.
    const std::optional<QRect> tapped =
        waitUntilSettled([&] { return findWindow(*run, task->id).value_or(XWindow{}).geometry; });
    ASSERT_TRUE(tapped) << "the task kept moving after the tap";
    EXPECT_EQ(*tapped, TaskPlace);
    EXPECT_TRUE(dragTask(*run, task->id, bar, QPoint(50, 40)))
        << "the task did not follow the next drag; it stands at "
        << findWindow(*run, task->id).value_or(XWindow{}).geometry.topLeft().x() << ","
        << findWindow(*run, task->id).value_or(XWindow{}).geometry.topLeft().y();
    EXPECT_TRUE(waitUntil([&] { return client->canGrabPointer() && client->canGrabKeyboard(); }))
        << "the pointer or the keyboard stayed grabbed";
    endCleanly(*run);
}

// Without a compositor at display scale 2 the cut-out follows device pixels: a picture
// cut in logical pixels would have every edge on an even device pixel.
TEST_F(WindowManagerTest, OutlineFollowsDevicePixelsAtScaleTwo)
{
    ASSERT_TRUE(client->setRootColour(DesktopColour));
    writePreferences(R"({"20261201090000000": {"X": 50, "Y": 50, "Scale": 0.5}})");
    VomeltaRun run(server.display(), dir.path());
    run.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    ASSERT_TRUE(run.start());
    // Stored positions are device pixels; the size doubles.
    const std::optional<XWindow> task = waitForTask(run, QRect(50, 50, 600, 200));
    ASSERT_TRUE(task) << "the task was not drawn at twice its logical size";
    const QRegion outline = client->shape(task->id, false);
    ASSERT_FALSE(outline.isEmpty());
    const bool oddEdge = std::any_of(outline.begin(), outline.end(), [](const QRect &r) {
        return (r.x() | r.y() | r.width() | r.height()) & 1;
    });
    EXPECT_TRUE(oddEdge) << "every edge of the outline lies on an even device pixel";
    EXPECT_EQ(pixel(QPoint(53, 53)), DesktopColour);
    endCleanly(run);
}

} // namespace
