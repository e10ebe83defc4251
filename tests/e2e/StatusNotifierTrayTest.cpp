#include "SessionFixture.h"

#include "ProcessGroup.h"
#include "StatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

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
    ASSERT_TRUE(registered()) << "the icon did not register once: " << watcher->Items().join(u' ').toStdString();
    const auto clickThrough = [&] { return client->shape(tasks[0].id, true).isEmpty(); };
    EXPECT_TRUE(waitUntil(clickThrough)) << "click-through waits although a tray shows the icon";

    // The left click lists the tasks; the right one opens the menu bar.
    ASSERT_NO_FATAL_FAILURE(popupOpens(*run, tasks, QStringLiteral("Activate"), QPoint(500, 450)));
    ASSERT_NO_FATAL_FAILURE(popupOpens(*run, tasks, QStringLiteral("ContextMenu"), QPoint(520, 470)));

    // The panel goes: the menus come back to the task's right button.
    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return !clickThrough(); }));
    EXPECT_TRUE(rightButtonMenuOpens(*run, tasks)) << "the menus did not come back to the task window";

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
    ASSERT_TRUE(registered()) << "the icon did not register once: " << watcher->Items().join(u' ').toStdString();

    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "the X11 tray did not get the icon";
    watcher->SetHost(true);
    EXPECT_TRUE(waitUntil([&] { return !trayIcon(*run).has_value(); })) << "the icon shows twice";
    watcher->SetHost(false);
    EXPECT_TRUE(waitUntil([&] { return trayIcon(*run).has_value(); })) << "the X11 tray did not get the icon back";
    // Qt's own icon never registered beside ours.
    EXPECT_EQ(watcher->Items().size(), 1);
    endCleanly(*run);
}

// A real panel: the watcher of status-notifier-item and the GTK tray bar of gtk-sni-tray at
// the bottom of the screen, which draws the menu itself through libdbusmenu.
TEST_F(StatusNotifierTrayTest, ARealPanelShowsTheIconTheMenuBarAndTheTaskList)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->Address());
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("desktop")));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    const auto startPanelProgram = [&](GroupLeader &program, const QString &name, const QStringList &arguments) {
        program.process().setProcessEnvironment(environment);
        program.process().setProcessChannelMode(QProcess::MergedChannels);
        program.process().setProgram(name);
        program.process().setArguments(arguments);
        return program.start();
    };
    GroupLeader watcherProgram;
    ASSERT_TRUE(startPanelProgram(watcherProgram, QStringLiteral("status-notifier-watcher"), {}));
    GroupLeader bar;
    ASSERT_TRUE(startPanelProgram(bar, QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("--bottom")}));
    const QString asker = QStringLiteral("panel-check");
    QDBusConnection::connectToBus(bus->Address(), asker);
    const auto hostRegistered = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
        const QDBusMessage reply = QDBusConnection(asker).call(get, QDBus::Block, 2000);
        return !reply.arguments().isEmpty() && reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
    };
    const bool hostUp = waitUntil(hostRegistered);
    QDBusConnection::disconnectFromBus(asker);
    ASSERT_TRUE(hostUp) << "the tray bar did not register as a host";

    writePreferences(R"({"20261201090000000": {"X": 300, "Y": 300, "IgnoreClick": true}})");
    auto run = startOnBus();
    const std::vector<XWindow> tasks = waitForTasks(*run, 1);
    ASSERT_EQ(tasks.size(), 1u) << run->standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return client->shape(tasks[0].id, true).isEmpty(); }))
        << "click-through waits although the panel shows the icon";

    // The bar is 30 pixels high; the icon is its first item, drawn in its red.
    const QRect iconArea(0, 770, 40, 30);
    const auto iconDrawn = [&] {
        const QImage area = client->grab(iconArea);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb pixel = area.pixel(x, y);
                if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
                    return true;
            }
        return false;
    };
    ASSERT_TRUE(waitUntil(iconDrawn)) << "the panel did not draw the icon";

    // The left click lists the tasks. A panel that has just drawn the icon may not take
    // clicks on it yet: a user clicks again, and so does the test, a few times at most.
    const QPoint icon = iconArea.center();
    bool listed = false;
    for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
        ASSERT_TRUE(click(icon));
        listed = waitUntil([&] { return windowsBesides(*run, tasks).size() == 1; }, 3000);
    }
    ASSERT_TRUE(listed) << "no task list";
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 0));

    // The right click opens the panel's own drawing of the menu bar: "タスク", then
    // "新規タスク" makes a second task.
    ASSERT_TRUE(click(icon, 3));
    ASSERT_TRUE(waitUntil([&] { return client->canGrabKeyboard() == false; })) << "no menu from the panel";
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_EQ(waitForTasks(*run, 2).size(), 2u) << "the panel's menu did not run the item";
    endCleanly(*run);
}

} // namespace
