#include "SessionFixture.h"

#include "StatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The real binary with a D-Bus StatusNotifier tray only, as Waybar or GNOME's AppIndicator
// extension offer one: a watcher and its host on a private session bus.
class StatusNotifierTrayTest : public SessionFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startSession({WindowManager::Openbox, Compositor::None}));
        bus = std::make_unique<TPrivateBus>();
        ASSERT_FALSE(bus->Address().isEmpty()) << "dbus-daemon did not start";
        watcher = std::make_unique<TWatcher>(bus->Address());
    }

    std::unique_ptr<VomeltaRun> startOnBus()
    {
        auto run = std::make_unique<VomeltaRun>(server.display(), dir.path());
        run->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->Address());
        EXPECT_TRUE(run->start());
        return run;
    }

    bool registered() const
    {
        return waitUntil([&] { return watcher->Items().size() == 1; });
    }

    // A popup opens from the icon at the point the host gives, and Escape closes it.
    void popupOpens(const VomeltaRun &run, const std::vector<XWindow> &tasks, const QString &method, QPoint at)
    {
        watcher->Click(watcher->Items().value(0), method, at);
        ASSERT_TRUE(waitForOtherCount(run, tasks, 1)) << "nothing opened at " << method.toStdString();
        EXPECT_EQ(windowsBesides(run, tasks).front().geometry.topLeft(), at);
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitForOtherCount(run, tasks, 0));
    }

    std::unique_ptr<TPrivateBus> bus;
    std::unique_ptr<TWatcher> watcher;
};

TEST_F(StatusNotifierTrayTest, AHostAloneIsATrayThatComesAndGoes)
{
    ASSERT_TRUE(watcher->Start(true));
    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300, "IgnoreClick": true}})");
    auto run = startOnBus();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(registered()) << "the icon did not register once";
    const auto clickThrough = [&] { return client->shape(tasks[0].id, true).isEmpty(); };
    EXPECT_TRUE(waitUntil(clickThrough)) << "click-through waits although a tray shows the icon";

    // The left click lists the tasks; the right one opens the menu bar.
    ASSERT_NO_FATAL_FAILURE(popupOpens(*run, tasks, QStringLiteral("Activate"), QPoint(500, 450)));
    ASSERT_NO_FATAL_FAILURE(popupOpens(*run, tasks, QStringLiteral("ContextMenu"), QPoint(520, 470)));

    // The panel goes: the menus come back to the task's right button.
    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return !clickThrough(); }));
    ASSERT_TRUE(click(tasks[0].geometry.center(), 3));
    EXPECT_TRUE(waitForOtherCount(*run, tasks, 1)) << "the menus did not come back to the task window";
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 0));

    // The watcher restarts with a host: the icon registers again and works.
    watcher->Stop();
    ASSERT_TRUE(watcher->Start(true));
    EXPECT_TRUE(registered()) << "the icon did not register with the new watcher";
    EXPECT_TRUE(waitUntil(clickThrough));
    ASSERT_NO_FATAL_FAILURE(popupOpens(*run, tasks, QStringLiteral("Activate"), QPoint(500, 450)));
    endCleanly(*run);
}

// A panel that takes both kinds of icon (as one holding the X11 tray for older programs
// does) shows one: the StatusNotifier item while a host is there, else the X11 icon.
TEST_F(StatusNotifierTrayTest, WithAnX11TrayBesideTheIconShowsOnce)
{
    ASSERT_TRUE(desktop->startTray(TrayHost::Tint2));
    ASSERT_TRUE(watcher->Start(true));
    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300}})");
    auto run = startOnBus();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(registered()) << "the icon did not register once";

    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "the X11 tray did not get the icon";
    watcher->SetHost(true);
    EXPECT_TRUE(waitUntil([&] { return !trayIcon(*run).has_value(); })) << "the icon shows twice";
    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); }));
    // Qt's own icon never registered beside ours.
    EXPECT_EQ(watcher->Items().size(), 1);
    endCleanly(*run);
}

} // namespace
