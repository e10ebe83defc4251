/*
 * Runs the real binary against its own preferences file and checks the store it leaves behind. It
 * covers a new task for an empty store, migration of the older flat layout into one section under
 * a 17-digit id with defaults filled in, and a system-wide file that leaves the user's tasks
 * alone. It also covers untouched sections for tasks that were not moved, corrupt files kept
 * aside, a single instance, and Ctrl+Q. Each test writes the preferences, starts the process,
 * waits for its windows, and mostly ends it with endCleanly before reading storedPreferences back.
 * One test reads screen pixels to see that only the drawing shows without a compositor.
 */
#include "E2eSupport.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The real binary on a private X display, with its own preferences.
class StartupTest : public E2eTest
{
};

// Anchored at both ends, so the whole key must be exactly 17 digits.
const QRegularExpression TaskId(QStringLiteral("^\\d{17}$"));

TEST_F(StartupTest, EmptyStoreOpensOneNewTaskThatStoresOnlyItsPosition)
{
    auto run = start();
    const std::vector<XWindow> windows = waitForWindows(*run, 1);
    ASSERT_EQ(windows.size(), 1u);
    // With nothing stored, the one new task comes up at 0, 0 at the full 600 x 200.
    EXPECT_EQ(windows[0].geometry, QRect(0, 0, 600, 200));
    endCleanly(*run);

    const QJsonObject stored = storedPreferences();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(TaskId.match(stored.keys().first()).hasMatch()) << stored.keys().first().toStdString();
    // QJsonObject keeps its keys sorted, so this list is exactly X then Y: the new task stores
    // nothing else.
    EXPECT_EQ(stored.begin()->toObject().keys(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
}

TEST_F(StartupTest, OlderLayoutIsMigratedIntoOneSection)
{
    // The older layout holds one task's fields at the top level instead of under an id.
    writePreferences(R"({"X": 120, "Y": 80, "Deadline": "2027/04/01", "Color": 255, "Line1Text": "締切",
        "Line2Text": "旧タスク", "SubText1": "一", "SubText2": "", "Line1Font": "Noto Sans CJK JP",
        "Line2Font": "Noto Sans CJK JP", "IgnoreClick": false, "StayOnTop": false, "Scale": 0.5})");
    auto run = start();
    const std::vector<XWindow> windows = waitForWindows(*run, 1);
    ASSERT_EQ(windows.size(), 1u);
    // Scale 0.5 halves 600 x 200 to 300 x 150, at the stored 120, 80.
    EXPECT_EQ(windows[0].geometry, QRect(120, 80, 300, 150));

    // Read while the process still runs, so the migrated store must already be written at start.
    const QJsonObject stored = storedPreferences();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(TaskId.match(stored.keys().first()).hasMatch());
    const QJsonObject task = stored.begin()->toObject();
    // All 13 fields of the older layout move into the section.
    EXPECT_EQ(task.size(), 13);
    EXPECT_EQ(task.value(QStringLiteral("Deadline")).toString(), QStringLiteral("2027/04/01"));
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("旧タスク"));
    EXPECT_EQ(task.value(QStringLiteral("Color")).toInt(), 255);
    EXPECT_EQ(task.value(QStringLiteral("Scale")).toDouble(), 0.5);
    endCleanly(*run);
    // After the exit there is still only the one migrated section, not a second task beside it.
    EXPECT_EQ(storedPreferences().size(), 1);
}

TEST_F(StartupTest, OlderLayoutWithOnlyXGetsEveryDefault)
{
    // A file holding only X is still taken as the older layout and gets every other field by
    // default.
    writePreferences(R"({"X": 30})");
    auto run = start();
    ASSERT_EQ(waitForWindows(*run, 1).size(), 1u);
    const QJsonObject stored = storedPreferences();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject task = stored.begin()->toObject();
    EXPECT_EQ(task.size(), 13);
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 30);
    EXPECT_EQ(task.value(QStringLiteral("Line1Text")).toString(), QStringLiteral("納期"));
    // The default deadline is ten days after the current date, in the yyyy/MM/dd form.
    const QString tenDays = QDate::currentDate().addDays(10).toString(QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(task.value(QStringLiteral("Deadline")).toString(), tenDays);
    endCleanly(*run);
}

TEST_F(StartupTest, SystemWideXDoesNotWipeTheUsersTasks)
{
    // The system-wide copy holds an older-layout X under dir/system/vomelta; the user's own
    // sectioned task must come through with its Line2Text.
    QDir(dir.path()).mkpath(QStringLiteral("system/vomelta"));
    QFile system(dir.filePath(QStringLiteral("system/vomelta/vomelta.json")));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write(R"({"X": 5})");
    system.close();
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Line2Text": "mine"}})");
    auto run = start();
    ASSERT_EQ(waitForWindows(*run, 1).size(), 1u);
    endCleanly(*run);
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261201090000000")).toObject();
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("mine"));
}

TEST_F(StartupTest, StoredTasksOpenAtTheirPlacesAndOnlyTheMovedOneChanges)
{
    // Three tasks with different fields and scales; the store before the run is kept to compare
    // with the one after.
    writePreferences(R"({
        "20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5, "Line2Text": "a", "Deadline": "2027/01/01"},
        "20261202090000000": {"X": 400, "Y": 300, "SubText1": "s", "Scale": 0.35, "Color": 65280},
        "20261203090000000": {"X": 700, "Y": 10, "SubText1": "s", "SubText2": "t", "Scale": 0.45}})");
    const QJsonObject before = storedPreferences();
    auto run = start();
    std::vector<XWindow> windows = waitForWindows(*run, 3);
    ASSERT_EQ(windows.size(), 3u);
    // Sorted by X window id; the checks below expect that order to follow the three tasks as
    // listed.
    std::sort(windows.begin(), windows.end(), [](const XWindow &a, const XWindow &b) { return a.id < b.id; });
    // Scale 0.5 gives 300 x 100; the other two differ in scale and in the SubText fields they
    // carry.
    EXPECT_EQ(windows[0].geometry, QRect(10, 20, 300, 100));
    EXPECT_EQ(windows[1].geometry, QRect(400, 300, 209, 104));
    EXPECT_EQ(windows[2].geometry, QRect(700, 10, 269, 179));

    // A drag on the middle window: the window system cannot move it here, the window moves itself.
    const QPoint from = windows[1].geometry.topLeft() + QPoint(100, 60);
    ASSERT_TRUE(drag(from, QPoint(50, 40)));
    ASSERT_TRUE(waitUntil([&] {
        // Only that same window id is polled, so another window standing at 450, 340 would not
        // count.
        for (const XWindow &w : client->windowsOf(run->pid()))
            if (w.id == windows[1].id)
                return w.geometry.topLeft() == QPoint(450, 340);
        return false;
    })) << "the window did not follow the drag";
    endCleanly(*run);

    const QJsonObject after = storedPreferences();
    // The same ids in the same order: no task was added or lost.
    ASSERT_EQ(after.keys(), before.keys());
    for (const QString &id : before.keys()) {
        QJsonObject expected = before.value(id).toObject();
        // Only the dragged task gets 400 + 50 and 300 + 40; every other section must compare
        // equal, field for field.
        if (id == QStringLiteral("20261202090000000")) {
            expected.insert(QStringLiteral("X"), 450);
            expected.insert(QStringLiteral("Y"), 340);
        }
        EXPECT_EQ(after.value(id).toObject(), expected) << id.toStdString();
    }
}

// Xvfb runs no compositor, so the task window is cut to its painted pixels: the desktop shows
// around the drawing and takes the clicks there.
TEST_F(StartupTest, WithoutACompositorOnlyThePaintedPixelsShowAndTakeClicks)
{
    // A known root colour: a corner pixel of this colour is the desktop showing through the
    // window.
    const QRgb desktop = qRgb(0x4a, 0x7a, 0xaa);
    ASSERT_TRUE(client->setRootColour(desktop));
    writePreferences(R"({"20261201090000000": {"X": 100, "Y": 100}})");
    auto run = start();
    const std::vector<XWindow> windows = waitForWindows(*run, 1);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].geometry, QRect(100, 100, 600, 200));

    const QPoint origin = windows[0].geometry.topLeft();
    // 60, 150 inside the window lies on the bar, which reads as 0xfe, 0, 0 once drawn.
    const QPoint bar = origin + QPoint(60, 150);
    ASSERT_TRUE(waitUntil([&] { return client->pixel(bar) == qRgb(0xfe, 0, 0); })) << "the bar was not drawn";
    // Each corner is 3 pixels in from the 600 x 200 frame: inside the window, outside the drawing.
    for (const QPoint corner : {QPoint(3, 3), QPoint(596, 3), QPoint(3, 196), QPoint(596, 196)})
        EXPECT_EQ(client->pixel(origin + corner), desktop) << corner.x() << "," << corner.y();

    // A drag from an empty corner reaches the desktop; only the one from the bar moves the window.
    ASSERT_TRUE(drag(origin + QPoint(3, 3), QPoint(30, 30)));
    ASSERT_TRUE(drag(bar, QPoint(50, 40)));
    // 150, 140 is 100, 100 plus only the bar's 50, 40; had the corner drag moved the window too,
    // it would stand 30, 30 further.
    const QRect moved = windows[0].geometry.translated(50, 40);
    EXPECT_EQ(waitForOnlyWindow(*run, moved).geometry, moved) << "the window did not follow the drag";
    endCleanly(*run);
}

TEST_F(StartupTest, CorruptPreferencesAreKeptAside)
{
    writePreferences("{ this is not json");
    auto run = start();
    ASSERT_EQ(waitForWindows(*run, 1).size(), 1u);
    endCleanly(*run);
    // The unreadable file is kept byte for byte beside the store with ".corrupt" appended, and a
    // fresh store with one task is written.
    QFile aside(preferencesFile() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ this is not json");
    EXPECT_EQ(storedPreferences().size(), 1);
}

TEST_F(StartupTest, SecondInstanceExitsAndTheFirstKeepsRunning)
{
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20}})");
    auto first = start();
    ASSERT_EQ(waitForWindows(*first, 1).size(), 1u);
    // Started while the first still runs; it must end by itself within 15000 ms.
    auto second = start();
    ASSERT_TRUE(second->waitForEnd(15000));
    EXPECT_NE(second->exitCode(), 0);
    // Besides a nonzero code, "already running" must be on its standard error, and the first
    // process keeps its one window.
    EXPECT_TRUE(second->standardError().contains("already running"));
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(client->windowsOf(first->pid()).size(), 1u);
    endCleanly(*first);
}

TEST_F(StartupTest, CtrlQOnATaskWindowQuitsAndStoresPositions)
{
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Line2Text": "keep"}})");
    auto run = start();
    const std::vector<XWindow> windows = waitForWindows(*run, 1);
    ASSERT_EQ(windows.size(), 1u);
    // Ctrl+Q reaches the focused window, so the task window is focused first.
    ASSERT_TRUE(focus(windows[0].id));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(run->waitForEnd(15000));
    EXPECT_EQ(run->exitCode(), 0);
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261201090000000")).toObject();
    // The window was never moved, so X stays 10, and an unrelated field survives the quit.
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 10);
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("keep"));
}

} // namespace
