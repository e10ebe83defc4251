#include "AppFixture.h"

#include "platform/gui/MainMenu.h"
#include "platform/gui/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

// What a watcher knows: read by the test, written on the watcher's thread.
struct TWatcherState
{
    mutable QMutex Mutex;
    QStringList Items;
    bool Host = false;
};

// The watcher's object on the bus.
class TWatcherService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit TWatcherService(TWatcherState &State)
        : FState(State)
    {
    }

    bool IsStatusNotifierHostRegistered() const
    {
        const QMutexLocker Lock(&FState.Mutex);
        return FState.Host;
    }
    QStringList RegisteredStatusNotifierItems() const
    {
        const QMutexLocker Lock(&FState.Mutex);
        return FState.Items;
    }
    int ProtocolVersion() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &Service)
    {
        const QMutexLocker Lock(&FState.Mutex);
        FState.Items.append(Service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    TWatcherState &FState;
};

// A StatusNotifier watcher with a host that comes and goes at the test's word, as a panel
// would run them. It answers from a thread of its own, so that what the application asks
// it while blocking gets an answer.
class TWatcher final
{
public:
    explicit TWatcher(const QString &Address)
        : FAddress(Address)
    {
        FContext.moveToThread(&FThread);
        FThread.start();
    }
    ~TWatcher()
    {
        Stop();
        // The context goes back to this thread, which destroys it.
        InThread([this] { FContext.moveToThread(QCoreApplication::instance()->thread()); });
        FThread.quit();
        FThread.wait();
    }
    TWatcher(const TWatcher &) = delete;
    TWatcher &operator=(const TWatcher &) = delete;

    QStringList Items() const
    {
        const QMutexLocker Lock(&FState.Mutex);
        return FState.Items;
    }

    // A watcher that starts forgets every item an earlier one had.
    bool Start(bool Host)
    {
        bool Started = false;
        InThread([&] {
            {
                const QMutexLocker Lock(&FState.Mutex);
                FState.Host = Host;
                FState.Items.clear();
            }
            FConnection = QStringLiteral("watcher-%1").arg(++FStarts);
            QDBusConnection Bus = QDBusConnection::connectToBus(FAddress, FConnection);
            FService = std::make_unique<TWatcherService>(FState);
            Started = Bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), FService.get(),
                                         QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)
                && Bus.registerService(WatcherName);
        });
        return Started;
    }
    void Stop()
    {
        InThread([this] {
            if (FConnection.isEmpty())
                return;
            // The object goes while the connection that knows it is still there.
            FService.reset();
            QDBusConnection::disconnectFromBus(FConnection);
            FConnection.clear();
        });
    }
    void SetHost(bool Host)
    {
        InThread([&] {
            {
                const QMutexLocker Lock(&FState.Mutex);
                FState.Host = Host;
            }
            if (Host)
                Q_EMIT FService->StatusNotifierHostRegistered();
            else
                Q_EMIT FService->StatusNotifierHostUnregistered();
        });
    }
    // What the host calls on a click of the icon.
    void Click(const QString &Item, const QString &Method, QPoint At)
    {
        InThread([&] {
            QDBusMessage Call = QDBusMessage::createMethodCall(Item, QStringLiteral("/StatusNotifierItem"),
                                                               QStringLiteral("org.kde.StatusNotifierItem"), Method);
            Call << At.x() << At.y();
            QDBusConnection(FConnection).send(Call);
        });
    }

private:
    void InThread(const std::function<void()> &Work)
    {
        QMetaObject::invokeMethod(&FContext, Work, Qt::BlockingQueuedConnection);
    }

    QString FAddress;
    TWatcherState FState;
    QObject FContext;
    QThread FThread;
    QString FConnection;
    std::unique_ptr<TWatcherService> FService;
    int FStarts = 0;
};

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
        FBus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        ASSERT_TRUE(FBus.waitForStarted(10000)) << "dbus-daemon did not start";
        ASSERT_TRUE(WaitFor([this] {
            FBus.waitForReadyRead(100);
            FAddress += QString::fromLocal8Bit(FBus.readAllStandardOutput());
            return FAddress.contains(u'\n');
        }));
        FAddress = FAddress.trimmed();
        ASSERT_TRUE(QDBusConnection::connectToBus(FAddress, ItemBus).isConnected());
        TTrayIcon::SetStatusNotifierBus(ItemBus);
        TTrayIcon::SetTrayAvailableSource([] { return false; });
        AppTest::SetUp();
        Watcher = std::make_unique<TWatcher>(FAddress);
    }
    void TearDown() override
    {
        Watcher.reset();
        AppTest::TearDown();
        TTrayIcon::SetTrayAvailableSource({});
        TTrayIcon::SetStatusNotifierBus({});
        QDBusConnection::disconnectFromBus(ItemBus);
        FBus.kill();
        FBus.waitForFinished(5000);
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
    QProcess FBus;
    QString FAddress;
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

#include "StatusNotifierTest.moc"
