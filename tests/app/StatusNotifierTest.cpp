/*
 * Runs the application against a private D-Bus daemon, with the tray availability source reporting
 * no tray, so a StatusNotifierItem host is the only way to count as a tray. TWatcher plays the
 * watcher and can add or remove a host. A second connection, HostBus, plays a panel calling the
 * item and its com.canonical.dbusmenu menu. Calls go out asynchronously and are answered while
 * WaitFor pumps the application's events. The cases check when the icon counts as a tray, what
 * clicks on it open, and that the exported menu mirrors the menu bar, runs items on host events
 * and announces layout changes.
 */
#include "AppFixture.h"

#include "platform/gui/MainMenu.h"
#include "platform/gui/TrayIcon.h"

#include "StatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// Lets the application's events run until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &Condition)
{
    // Ten seconds bound every wait, so a condition that never holds fails the check instead of
    // hanging the run.
    QDeadlineTimer Deadline(10000);
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5); // polling for a condition, not timing
    }
    return true;
}

// A menu item as a host reads it (com.canonical.dbusmenu).
struct THostItem
{
    int Id = 0;
    QVariantMap Properties;
    std::vector<THostItem> Children;

    QString Label() const { return Properties.value(QStringLiteral("label")).toString(); }
    const THostItem *Child(const QString &Label) const
    {
        for (const THostItem &One : Children)
            if (One.Label() == Label)
                return &One;
        return nullptr;
    }
};

// Recursive read of the dbusmenu layout structure (id, property map, children). Each child arrives
// as a variant wrapping another such structure, so it is unwrapped and read the same way.
THostItem ReadLayout(const QDBusArgument &In)
{
    THostItem Item;
    In.beginStructure();
    In >> Item.Id >> Item.Properties;
    In.beginArray();
    while (!In.atEnd()) {
        QDBusVariant Child;
        In >> Child;
        Item.Children.push_back(ReadLayout(Child.variant().value<QDBusArgument>()));
    }
    In.endArray();
    In.endStructure();
    return Item;
}

// An event as a host sends it in a group.
struct THostEvent
{
    int Id = 0;
    QString EventId;
};

} // namespace
Q_DECLARE_METATYPE(THostEvent)
namespace {

// Writes the (isvu) shape a host sends: the id and event name, then a variant data of 0 and a
// timestamp of 0.
QDBusArgument &operator<<(QDBusArgument &Out, const THostEvent &Event)
{
    Out.beginStructure();
    Out << Event.Id << Event.EventId << QDBusVariant(0) << 0u;
    Out.endStructure();
    return Out;
}

// Reads all four fields to keep the argument's position right, then drops the data and time.
const QDBusArgument &operator>>(const QDBusArgument &In, THostEvent &Event)
{
    QDBusVariant Data;
    uint Time = 0;
    In.beginStructure();
    In >> Event.Id >> Event.EventId >> Data >> Time;
    In.endStructure();
    return In;
}

// Counts the menu's LayoutUpdated signals as a host hears them.
class TLayoutListener final : public QObject
{
    Q_OBJECT

public:
    int Updates = 0;

public Q_SLOTS:
    // The (uint revision, int parent) parameters match the LayoutUpdated signature so the
    // string-based SLOT connection below can bind; the values are not needed.
    void Updated(uint, int) { ++Updates; }
};

// The application on a private session bus of its own, with no X11 tray.
class StatusNotifierTest : public AppTest
{
protected:
    void SetUp() override
    {
        FBus = std::make_unique<TPrivateBus>();
        ASSERT_FALSE(FBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(QDBusConnection::connectToBus(FBus->Address(), ItemBus).isConnected());
        ASSERT_TRUE(QDBusConnection::connectToBus(FBus->Address(), HostBus).isConnected());
        // Both hooks are set before AppTest::SetUp so they are already in place for whatever that
        // setup creates.
        TTrayIcon::SetStatusNotifierBus(ItemBus);
        TTrayIcon::SetTrayAvailableSource([] { return false; });
        AppTest::SetUp();
        // The watcher is made last and not yet started; each case starts it when the order of
        // events matters.
        Watcher = std::make_unique<TWatcher>(FBus->Address());
    }
    void TearDown() override
    {
        // The teardown runs in reverse: the watcher goes first, then the application, the hooks
        // and both connections. The daemon goes last so nothing still talks to it.
        Watcher.reset();
        AppTest::TearDown();
        TTrayIcon::SetTrayAvailableSource({});
        TTrayIcon::SetStatusNotifierBus({});
        QDBusConnection::disconnectFromBus(ItemBus);
        QDBusConnection::disconnectFromBus(HostBus);
        FBus.reset();
    }

    TTrayIcon *Tray() const { return Root->MainMenu()->TrayIcon(); }
    bool Registered() const
    {
        // Exactly one item is expected, so a duplicate registration also fails this wait.
        return WaitFor([this] { return Watcher->Items().size() == 1; });
    }
    // Gives an empty name when nothing has registered.
    QString Item() const { return Watcher->Items().value(0); }

    // A host's call to the application, answered while the test lets events run.
    QDBusMessage Ask(const QString &Path, const QString &Interface, const QString &Method, const QVariantList &Arguments)
    {
        // The call goes out on HostBus, a different peer from the item's connection. Because it is
        // asynchronous, this thread can keep serving the item until the reply arrives.
        QDBusMessage Call = QDBusMessage::createMethodCall(Item(), Path, Interface, Method);
        Call.setArguments(Arguments);
        QDBusPendingCall Pending = QDBusConnection(HostBus).asyncCall(Call);
        // A timed-out call yields a default message, whose type callers can test.
        if (!WaitFor([&] { return Pending.isFinished(); }))
            return {};
        return Pending.reply();
    }
    QDBusMessage AskMenu(const QString &Method, const QVariantList &Arguments)
    {
        return Ask(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), Method, Arguments);
    }
    THostItem Layout()
    {
        // Parent 0 is the root, depth -1 asks for every level, and an empty property list asks for
        // all properties. The reply is (revision, layout), so the layout is argument 1.
        const QDBusMessage Reply = AskMenu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 2)
            return {};
        return ReadLayout(Reply.arguments().at(1).value<QDBusArgument>());
    }

    const QString ItemBus = QStringLiteral("vomelta-item");
    const QString HostBus = QStringLiteral("host");
    std::unique_ptr<TWatcher> Watcher;

private:
    std::unique_ptr<TPrivateBus> FBus;
};

TEST_F(StatusNotifierTest, AHostCountsAsATrayWhileItIsThere)
{
    // Click-through is asked for so that InTray can also check the form's mouse handling. It may
    // only take effect while a tray is there.
    TConfig Config = Loaded(QStringLiteral("20261212103000001"));
    Config.IgnoreClick = true;
    TMainForm *Form = OpenTask(Config);
    const auto InTray = [&] {
        return Tray()->InTray() && Root->MainMenu()->FallbackMenu() == nullptr && Form->IgnoresMouseEvents();
    };
    const auto NoTray = [&] {
        return !Tray()->InTray() && Root->MainMenu()->FallbackMenu() != nullptr && !Form->IgnoresMouseEvents();
    };
    // With no watcher yet, the fallback menu must exist and clicks must reach the window.
    ASSERT_TRUE(NoTray());

    // A watcher comes first, then the panel that shows its items.
    ASSERT_TRUE(Watcher->Start(false));
    ASSERT_TRUE(Registered()) << "the icon did not register";
    EXPECT_TRUE(Item().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    // Registering with a watcher is not enough; a host must also be present.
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
    // Started with a host present this time, so InTray is awaited without a SetHost call.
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

    // Activate is the host's left click; the task list opens exactly at the given point and lists
    // the tasks in the order they were opened.
    Watcher->Click(Item(), QStringLiteral("Activate"), QPoint(200, 300));
    ASSERT_TRUE(WaitFor([&] { return Tray()->DockMenu() && Tray()->DockMenu()->isVisible(); })) << "no task list";
    QStringList Listed;
    for (const QAction *Entry : Tray()->DockMenu()->actions())
        Listed.append(Entry->text());
    EXPECT_EQ(Listed, (QStringList{First->ToString(), Second->ToString()}));
    EXPECT_EQ(Tray()->DockMenu()->pos(), QPoint(200, 300));
    Tray()->DockMenu()->hide();

    QMenu *MenuBar = Root->MainMenu()->Presentation();
    // ContextMenu is the right click and pops the menu bar's presentation menu at its point.
    Watcher->Click(Item(), QStringLiteral("ContextMenu"), QPoint(220, 310));
    ASSERT_TRUE(WaitFor([&] { return MenuBar->isVisible(); })) << "no menu bar";
    EXPECT_EQ(MenuBar->pos(), QPoint(220, 310));
    MenuBar->hide();
}

TEST_F(StatusNotifierTest, TheHostDrawsTheMenuBarAndItsClicksRunTheItems)
{
    ASSERT_TRUE(Watcher->Start(true));
    TMainForm *Task = OpenTask(QStringLiteral("20261212103000001"));
    ASSERT_TRUE(Registered());

    const QDBusMessage Menu = Ask(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    ASSERT_EQ(Menu.arguments().size(), 1);
    // Properties.Get answers with a variant around the object path, so the reply is unwrapped
    // twice.
    const QString MenuPath = Menu.arguments().at(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    EXPECT_EQ(MenuPath, QStringLiteral("/MenuBar"));

    const THostItem Menus = Layout();
    QStringList TopLevel;
    for (const THostItem &One : Menus.Children)
        TopLevel.append(One.Label());
    QStringList Expected;
    for (const QAction *One : Root->MainMenu()->Presentation()->actions())
        Expected.append(One->text());
    EXPECT_EQ(TopLevel, Expected);
    // The exported top level must equal the presentation menu's action texts in order, and this
    // entry must be a submenu.
    const THostItem *Tasks = Menus.Child(QStringLiteral("タスク"));
    ASSERT_NE(Tasks, nullptr);
    EXPECT_EQ(Tasks->Properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    // The three children are the new-task item, a separator and the one open task, whose own two
    // children are its submenu items.
    ASSERT_EQ(Tasks->Children.size(), 3u) << "new task, a line, the task";
    EXPECT_EQ(Tasks->Children[1].Properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(Tasks->Children[2].Label(), Task->ToString());
    EXPECT_EQ(Tasks->Children[2].Children.size(), 2u) << "its settings and close items";

    // A click on the host's menu runs the item.
    const THostItem *App = Menus.Child(QStringLiteral("Vomelta"));
    ASSERT_NE(App, nullptr);
    ASSERT_EQ(App->Children.size(), 1u);
    // The first item of the first top-level menu; the layout check above makes the host's Vomelta
    // entry hold only this one item.
    QAction *Quit = Root->MainMenu()->Presentation()->actions().at(0)->menu()->actions().at(0);
    int Triggered = 0;
    QObject::connect(Quit, &QAction::triggered, Root, [&] { ++Triggered; });
    // A single Event call takes (id, event name, data variant, timestamp).
    AskMenu(QStringLiteral("Event"), {App->Children[0].Id, QStringLiteral("clicked"),
                                      QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_TRUE(WaitFor([&] { return Triggered == 1; }));
    // As libdbusmenu sends it: a group of (id, event, data, time).
    qDBusRegisterMetaType<THostEvent>();
    qDBusRegisterMetaType<QList<THostEvent>>();
    const QList<THostEvent> Group{{App->Children[0].Id, QStringLiteral("clicked")}};
    ASSERT_EQ(AskMenu(QStringLiteral("EventGroup"), {QVariant::fromValue(Group)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor([&] { return Triggered == 2; }));

    // A new task changes the menu: the host hears of it and reads it again.
    TLayoutListener Listener;
    // The listener is connected before the second task opens, so that the update cannot be missed.
    ASSERT_TRUE(QDBusConnection(HostBus).connect(Item(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                                 QStringLiteral("LayoutUpdated"), &Listener, SLOT(Updated(uint,int))));
    TMainForm *Second = OpenTask(QStringLiteral("20261212103000002"));
    EXPECT_TRUE(WaitFor([&] { return Listener.Updates > 0; }));
    const THostItem Later = Layout();
    const THostItem *Now = Later.Child(QStringLiteral("タスク"));
    ASSERT_NE(Now, nullptr);
    // Four children now: new task, separator and the two tasks, with the newest last.
    ASSERT_EQ(Now->Children.size(), 4u);
    EXPECT_EQ(Now->Children[3].Label(), Second->ToString());
}

} // namespace

#include "StatusNotifierTest.moc"
