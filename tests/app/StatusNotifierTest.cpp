#include "AppFixture.h"

#include "platform/gui/MainMenu.h"
#include "platform/gui/TrayIcon.h"

#include "StatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// Lets the application's events run until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &Condition)
{
    QDeadlineTimer Deadline(10000);
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5); // polling for a condition, not timing
    }
    return true;
}

// The application on a private session bus of its own, with no X11 tray.
class StatusNotifierTest : public AppTest
{
protected:
    void SetUp() override
    {
        FBus = std::make_unique<TPrivateBus>();
        ASSERT_FALSE(FBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(QDBusConnection::connectToBus(FBus->Address(), ItemBus).isConnected());
        TTrayIcon::SetStatusNotifierBus(ItemBus);
        TTrayIcon::SetTrayAvailableSource([] { return false; });
        AppTest::SetUp();
        Watcher = std::make_unique<TWatcher>(FBus->Address());
    }
    void TearDown() override
    {
        Watcher.reset();
        AppTest::TearDown();
        TTrayIcon::SetTrayAvailableSource({});
        TTrayIcon::SetStatusNotifierBus({});
        QDBusConnection::disconnectFromBus(ItemBus);
        FBus.reset();
    }

    TTrayIcon *Tray() const { return Root->MainMenu()->TrayIcon(); }
    bool Registered() const
    {
        return WaitFor([this] { return Watcher->Items().size() == 1; });
    }
    QString Item() const { return Watcher->Items().value(0); }

    const QString ItemBus = QStringLiteral("vomelta-item");
    std::unique_ptr<TWatcher> Watcher;

private:
    std::unique_ptr<TPrivateBus> FBus;
};

TEST_F(StatusNotifierTest, AHostCountsAsATrayWhileItIsThere)
{
    TConfig Config = Loaded(QStringLiteral("20261212103000001"));
    Config.IgnoreClick = true;
    TMainForm *Form = OpenTask(Config);
    const auto InTray = [&] {
        return Tray()->InTray() && TMainMenu::FallbackMenu() == nullptr && Form->IgnoresMouseEvents();
    };
    const auto NoTray = [&] {
        return !Tray()->InTray() && TMainMenu::FallbackMenu() != nullptr && !Form->IgnoresMouseEvents();
    };
    ASSERT_TRUE(NoTray());

    // A watcher comes first, then the panel that shows its items.
    ASSERT_TRUE(Watcher->Start(false));
    ASSERT_TRUE(Registered()) << "the icon did not register";
    EXPECT_TRUE(Item().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    EXPECT_TRUE(NoTray()) << "a watcher with no host is no tray";
    Watcher->SetHost(true);
    EXPECT_TRUE(WaitFor(InTray));

    Watcher->SetHost(false);
    EXPECT_TRUE(WaitFor(NoTray)) << "the menus did not come back to the task window";
    Watcher->SetHost(true);
    EXPECT_TRUE(WaitFor(InTray));

    // A watcher that restarts knows no item: the icon registers again.
    Watcher->Stop();
    EXPECT_TRUE(WaitFor(NoTray));
    ASSERT_TRUE(Watcher->Start(true));
    EXPECT_TRUE(Registered()) << "the icon did not register with the new watcher";
    EXPECT_TRUE(WaitFor(InTray));
}

TEST_F(StatusNotifierTest, ALeftClickListsTheTasksAndARightClickOpensTheMenuBar)
{
    ASSERT_TRUE(Watcher->Start(true));
    TMainForm *First = OpenTask(QStringLiteral("20261212103000001"));
    TMainForm *Second = OpenTask(QStringLiteral("20261212103000002"));
    ASSERT_TRUE(Registered());
    ASSERT_TRUE(WaitFor([&] { return Tray()->InTray(); }));

    Watcher->Click(Item(), QStringLiteral("Activate"), QPoint(200, 300));
    ASSERT_TRUE(WaitFor([&] { return Tray()->DockMenu() && Tray()->DockMenu()->isVisible(); })) << "no task list";
    QStringList Listed;
    for (const QAction *Entry : Tray()->DockMenu()->actions())
        Listed.append(Entry->text());
    EXPECT_EQ(Listed, (QStringList{First->ToString(), Second->ToString()}));
    EXPECT_EQ(Tray()->DockMenu()->pos(), QPoint(200, 300));
    Tray()->DockMenu()->hide();

    QMenu *MenuBar = Root->MainMenu()->Presentation();
    Watcher->Click(Item(), QStringLiteral("ContextMenu"), QPoint(220, 310));
    ASSERT_TRUE(WaitFor([&] { return MenuBar->isVisible(); })) << "no menu bar";
    EXPECT_EQ(MenuBar->pos(), QPoint(220, 310));
    MenuBar->hide();
}

} // namespace
