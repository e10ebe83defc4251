#include "SessionFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Where controls of the settings dialog lie in its client area, which is the whole
// X window here: the test displays run no window manager to add a frame.
const QSize ConfigDialogSize(459, 308);
const QPoint MainTaskEdit(8 + 100, 124 + 11);
const QPoint ColorButton(248 + 28, 28 + 11);
const QPoint OkButton(369 + 40, 277 + 11);

// The task commands, reached through the right-button menu of a task window, the only
// place the menus show on a display without a system tray.
class DialogTest : public SessionFixture
{
protected:
    // The task windows once exactly those at the given places are shown, in that order.
    std::vector<XWindow> waitForTasksAt(const VomeltaRun &run, const std::vector<QPoint> &places)
    {
        std::vector<XWindow> tasks;
        waitUntil([&] {
            const std::vector<XWindow> shown = client->windowsOf(run.pid());
            if (shown.size() != places.size())
                return false;
            tasks.clear();
            for (const QPoint &place : places) {
                tasks.push_back(byPlace(shown, place));
                if (tasks.back().id == 0)
                    return false;
            }
            return true;
        });
        return tasks;
    }
};

TEST_F(DialogTest, SettingsDialogStoresTheEditedTextAndColourWithEveryKey)
{
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5, "Line2Text": "old task",
        "Color": 65280}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasksAt(*run, {QPoint(10, 20)});
    ASSERT_EQ(tasks.size(), 1u);

    chooseTaskCommand(*run, tasks, tasks[0], 0, 0);
    const std::optional<XWindow> settings = waitForFocusedDialog(*run, tasks);
    ASSERT_TRUE(settings) << "the settings dialog did not open";
    ASSERT_EQ(settings->geometry.size(), ConfigDialogSize);
    const QPoint origin = settings->geometry.topLeft();

    ASSERT_TRUE(click(origin + MainTaskEdit));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(type(QStringLiteral("Renamed 42")));

    ASSERT_TRUE(click(origin + ColorButton));
    std::vector<XWindow> beneath = tasks;
    beneath.push_back(*settings);
    const std::optional<XWindow> picker = waitForFocusedDialog(*run, beneath);
    ASSERT_TRUE(picker) << "the colour dialog did not open";
    // "&HTML:" labels the field of the colour as text; Return presses the picker's default OK.
    ASSERT_TRUE(keys({QStringLiteral("alt+h"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(type(QStringLiteral("#3366cc")));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    // The picker covers the OK button of the settings dialog until it is gone.
    ASSERT_TRUE(waitForOtherCount(*run, beneath, 0)) << "the colour dialog did not close";

    ASSERT_TRUE(click(origin + OkButton));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 0)) << "the settings dialog did not close";
    const auto storedTask = [&] { return storedPreferences().value(QStringLiteral("20261201090000000")).toObject(); };
    EXPECT_TRUE(waitUntil([&] { return storedTask().value(QStringLiteral("Line2Text")).toString() == u"Renamed 42"; }))
        << "OK stored nothing";
    endCleanly(*run);

    const QJsonObject stored = storedPreferences();
    ASSERT_EQ(stored.keys(), QStringList{QStringLiteral("20261201090000000")});
    const QJsonObject task = storedTask();
    QStringList keysStored = task.keys();
    keysStored.sort();
    const QStringList allKeys{QStringLiteral("Color"),     QStringLiteral("Deadline"),  QStringLiteral("IgnoreClick"),
                              QStringLiteral("Line1Font"), QStringLiteral("Line1Text"), QStringLiteral("Line2Font"),
                              QStringLiteral("Line2Text"), QStringLiteral("Scale"),     QStringLiteral("StayOnTop"),
                              QStringLiteral("SubText1"),  QStringLiteral("SubText2"),  QStringLiteral("X"),
                              QStringLiteral("Y")};
    EXPECT_EQ(keysStored, allKeys);
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("Renamed 42"));
    EXPECT_EQ(task.value(QStringLiteral("Color")).toInteger() & 0xFFFFFF, 0x3366CC);
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 10);
    EXPECT_EQ(task.value(QStringLiteral("Y")).toInt(), 20);
    EXPECT_EQ(task.value(QStringLiteral("Scale")).toDouble(), 0.5);
}

TEST_F(DialogTest, ClosingATaskWithYesDeletesOnlyItsSectionForGood)
{
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5, "Line2Text": "first"},
        "20261202090000000": {"X": 950, "Y": 650, "Scale": 0.5, "Line2Text": "second"}})");
    const QJsonObject before = storedPreferences();
    const QStringList ids{QStringLiteral("20261201090000000"), QStringLiteral("20261202090000000")};
    const std::vector<QPoint> places{QPoint(10, 20), QPoint(950, 650)};
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasksAt(*run, places);
    ASSERT_EQ(tasks.size(), 2u);

    chooseTaskCommand(*run, tasks, tasks[0], 0, 1);
    ASSERT_TRUE(waitForFocusedDialog(*run, tasks)) << "no question was asked";
    ASSERT_TRUE(keys({QStringLiteral("Return")}));

    // The first submenu belongs to whichever task the store lists first: the window that
    // goes tells which one was closed.
    std::vector<XWindow> left;
    ASSERT_TRUE(waitUntil([&] {
        left = client->windowsOf(run->pid());
        return left.size() == 1 && (left[0].id == tasks[0].id || left[0].id == tasks[1].id);
    })) << "no task window went";
    const std::size_t kept = left[0].id == tasks[0].id ? 0 : 1;
    const std::size_t closed = 1 - kept;
    const QString closedId = ids[qsizetype(closed)];
    const QString keptId = ids[qsizetype(kept)];
    EXPECT_TRUE(waitUntil([&] { return !storedPreferences().contains(closedId); })) << "the section stayed";

    endCleanly(*run);
    const QJsonObject after = storedPreferences();
    EXPECT_EQ(after.keys(), QStringList{keptId}) << "a position save brought the closed task back";
    EXPECT_EQ(after.value(keptId).toObject(), before.value(keptId).toObject());
}

} // namespace
