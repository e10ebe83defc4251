#include "CaseName.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

namespace {

// The tray icon and the menus when tray hosts come and go while the application runs.
class TrayTest : public SessionFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startSession({WindowManager::Openbox, Compositor::None}));
    }
};

class LateTrayTest : public TrayTest, public ::testing::WithParamInterface<TrayHost>
{
};

// The usual race at login: the tray host starts after the application, and may go again.
TEST_P(LateTrayTest, TheIconFollowsATrayHostThatComesAndGoes)
{
    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(rightButtonMenuOpens(*run, tasks)) << "no menu without a tray";

    ASSERT_TRUE(desktop->startTray(GetParam()));
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "the late tray did not get the icon";
    // Trays that list their icons by name show the icon window's title.
    if (const std::optional<XWindow> icon = trayIcon(*run)) {
        EXPECT_EQ(client->text(icon->id, "_NET_WM_NAME"), QByteArray("Vomelta"));
    }

    ASSERT_TRUE(desktop->stopTray());
    EXPECT_TRUE(waitUntil([&] { return !trayIcon(*run).has_value(); }));
    EXPECT_TRUE(rightButtonMenuOpens(*run, tasks)) << "the menus did not come back to the task window";

    ASSERT_TRUE(desktop->startTray(GetParam()));
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "a returning tray did not get the icon";
    endCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(TrayHosts, LateTrayTest, ::testing::Values(TrayHost::Tint2, TrayHost::Trayer),
                         CaseName());

// Every task click-through and no tray: the task still opens the menus, so the user can
// turn click-through off or quit.
TEST_F(TrayTest, WithoutATrayAClickThroughTaskStillOpensTheMenus)
{
    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300, "IgnoreClick": true}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(rightButtonMenuOpens(*run, tasks));
    // Quitting from that menu ends the run cleanly.
    ASSERT_NO_FATAL_FAILURE(openMenuBar(*run, tasks, tasks[0]));
    // "Vomelta", then its only item, "Vomeltaを終了"
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")}));
    ASSERT_TRUE(run->waitForEnd(15000));
    EXPECT_EQ(run->exitCode(), 0);
}

// The tray's left click lists the tasks and brings the chosen one to the front while the
// settings dialog of another task runs; the dialog stays above every task. Openbox keeps a
// dialog together with the task it belongs to, so the chosen task comes before every task
// but the one being edited.
TEST_F(TrayTest, TheTaskListWorksWhileTheSettingsDialogRuns)
{
    ASSERT_TRUE(desktop->startTray(TrayHost::Tint2));
    writePreferences(R"({"20261201090000000": {"X": 400, "Y": 380}, "20261202090000000": {"X": 300, "Y": 220},
        "20261203090000000": {"X": 200, "Y": 150}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 3);
    ASSERT_EQ(tasks.size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); }));
    const auto above = [&](quint32 upper, quint32 lower) {
        const qsizetype down = stackingIndex(*run, lower);
        return down >= 0 && stackingIndex(*run, upper) > down;
    };
    // The list holds the tasks in the order of the task menu, which is the order above;
    // the lower of the two others is chosen.
    const XWindow edited = byPlace(tasks, QPoint(400, 380));
    const XWindow second = byPlace(tasks, QPoint(300, 220));
    const XWindow third = byPlace(tasks, QPoint(200, 150));
    const bool secondIsLower = above(third.id, second.id);
    const XWindow chosen = secondIsLower ? second : third;
    const XWindow other = secondIsLower ? third : second;
    const int chosenRow = secondIsLower ? 1 : 2;

    chooseTaskCommand(*run, tasks, edited, 0, 0);
    const std::optional<XWindow> dialog = waitForTitled(*run, "設定");
    ASSERT_TRUE(dialog) << "no settings dialog";
    std::vector<XWindow> known = tasks;
    known.push_back(*dialog);

    ASSERT_TRUE(click(trayIcon(*run)->geometry.center()));
    ASSERT_TRUE(waitUntil([&] { return windowsBesides(*run, known).size() == 1; })) << "no task list";
    ASSERT_TRUE(leaveMenu());
    QStringList walk;
    for (int row = 0; row <= chosenRow; ++row)
        walk << QStringLiteral("Down");
    ASSERT_TRUE(keys(walk << QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return above(chosen.id, other.id); })) << "the chosen task stayed behind";
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(tasks.begin(), tasks.end(), [&](const XWindow &t) { return above(dialog->id, t.id); });
    })) << "a task covers the dialog";
    EXPECT_EQ(windowsBesides(*run, tasks).size(), 1u) << "the dialog went";
    endCleanly(*run);
}

} // namespace
