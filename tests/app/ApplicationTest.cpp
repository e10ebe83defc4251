#include "AppFixture.h"

#include "platform/base/UserDefaults.h"
#include "settings/UAppConfig.h"

#include <gmock/gmock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWindow>

#include <csignal>

namespace {

QStringList Names(const QList<QWidget *> &Forms)
{
    QStringList Result;
    for (QWidget *Form : Forms)
        Result.append(Form->objectName());
    return Result;
}

} // namespace

TEST_F(AppTest, FormsAreListedInCreationOrderAndReleasedOffTheListAtOnce)
{
    TMainForm *First = OpenTask(QStringLiteral("20261212103000001"));
    TMainForm *Second = OpenTask(QStringLiteral("20261212103000002"));
    EXPECT_EQ(Application().Forms(), (QList<QWidget *>{Root, First, Second}));
    EXPECT_EQ(Application().MainForm(), Root);

    QPointer<TMainForm> Released(First);
    First->Release();
    EXPECT_EQ(Application().Forms(), (QList<QWidget *>{Root, Second}));
    EXPECT_FALSE(Released.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Released.isNull());
}

TEST_F(AppTest, AFormDeletedElsewhereLeavesTheList)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    Form->DeleteConfig();
    delete Form;
    EXPECT_EQ(Application().Forms(), QList<QWidget *>{Root});
}

TEST_F(AppTest, TheEndOfTheRunDestroysNewestFirstWhileTheMenusStillExist)
{
    Root->setObjectName(QStringLiteral("root"));
    QStringList Order;
    QList<int> TaskItemsSeen;
    for (const char *ID : {"20261212103000001", "20261212103000002"}) {
        TMainForm *Form = OpenTask(QString::fromLatin1(ID));
        Form->setObjectName(QString::fromLatin1(ID));
        QObject::connect(Form, &QObject::destroyed, Root, [this, &Order, &TaskItemsSeen](QObject *Gone) {
            Order.append(Gone->objectName());
            TaskItemsSeen.append(int(TaskItems().size()));
        });
    }
    QObject::connect(Root, &QObject::destroyed, [&Order](QObject *Gone) { Order.append(Gone->objectName()); });
    EXPECT_EQ(Names(Application().Forms()),
              (QStringList{QStringLiteral("root"), QStringLiteral("20261212103000001"), QStringLiteral("20261212103000002")}));

    Application().DestroyForms();
    EXPECT_EQ(Order, (QStringList{QStringLiteral("20261212103000002"), QStringLiteral("20261212103000001"),
                                  QStringLiteral("root")}));
    // Each window freed its own submenu while the task menu was still there.
    EXPECT_EQ(TaskItemsSeen, (QList<int>{3, 2}));
    EXPECT_EQ(DummyForm, nullptr);
    EXPECT_EQ(Loaded(QStringLiteral("20261212103000002")).X, 0);
}

// What the end of a run that never returns (a lost display) stores: every open task's
// position, in one write, and nothing of a task closed meanwhile.
TEST_F(AppTest, StoringEveryPositionWritesOnceAndSkipsAClosedTask)
{
    const QStringList IDs{QStringLiteral("20261212103000001"), QStringLiteral("20261212103000002"),
                          QStringLiteral("20261212103000003")};
    QList<TMainForm *> Forms;
    for (qsizetype I = 0; I < IDs.size(); ++I) {
        Forms.append(OpenTask(IDs.at(I)));
        Forms.last()->move(int(10 + I), int(20 + I));
    }
    Forms.at(1)->DeleteConfig();
    const UserDefaults &Store = UserDefaults::standardUserDefaults();
    const int WritesBefore = Store.WriteCount();

    StorePositions();

    EXPECT_EQ(Store.WriteCount(), WritesBefore + 1);
    for (const qsizetype I : {0, 2}) {
        const TConfig Stored = Loaded(IDs.at(I));
        EXPECT_EQ(Stored.X, 10 + I);
        EXPECT_EQ(Stored.Y, 20 + I);
    }
    EXPECT_FALSE(TAppConfig(QString()).GetKeys().contains(IDs.at(1)));
}

// The end of the run stores every window's position in one write, however long the
// windows take to go.
TEST_F(AppTest, DestroyingEveryWindowWritesTheirPositionsOnce)
{
    constexpr int Count = 12;
    for (int I = 0; I < Count; ++I)
        OpenTask(QStringLiteral("202612121030%1").arg(I, 5, 10, QLatin1Char('0')))->move(I, 2 * I);
    const UserDefaults &Store = UserDefaults::standardUserDefaults();
    const int WritesBefore = Store.WriteCount();

    Application().DestroyForms();

    EXPECT_EQ(Store.WriteCount(), WritesBefore + 1);
    for (int I = 0; I < Count; ++I) {
        const TConfig Stored = Loaded(QStringLiteral("202612121030%1").arg(I, 5, 10, QLatin1Char('0')));
        EXPECT_EQ(Stored.X, I);
        EXPECT_EQ(Stored.Y, 2 * I);
    }
}

// A hand-written value that is no dictionary is no task: no window opens on it, so the
// end of the run, which stores every window's position, leaves it exactly as written.
TEST_F(AppTest, AnEntryThatIsNoDictionaryOpensNoWindowAndOutlivesTheRunUnchanged)
{
    const QString Task = QStringLiteral("20261212103000001");
    const QJsonObject Others{{QStringLiteral("number"), 5},
                             {QStringLiteral("text"), QStringLiteral("s")},
                             {QStringLiteral("list"), QJsonArray{1}},
                             {QStringLiteral("nothing"), QJsonValue::Null},
                             {QStringLiteral("yes"), true}};
    QJsonObject File = Others;
    File.insert(Task, QJsonObject{{QStringLiteral("X"), 1}, {QStringLiteral("Y"), 2}});
    env->writePreferences(QJsonDocument(File).toJson());

    testing::internal::CaptureStderr();
    LoadForms();
    const std::string Said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Application().Forms().size(), 2) << "the root form and the one task";
    for (const QString &Key : Others.keys())
        EXPECT_THAT(Said, testing::HasSubstr("\"" + Key.toStdString() + "\" is no task"));

    Application().Forms().last()->move(30, 40);
    Application().DestroyForms();

    const QJsonObject Stored = QJsonDocument::fromJson(env->readPreferences()).object();
    for (const QString &Key : Others.keys())
        EXPECT_EQ(Stored.value(Key), Others.value(Key)) << Key.toStdString();
    EXPECT_EQ(Stored.value(Task).toObject().value(QStringLiteral("X")).toInt(), 30);
    EXPECT_EQ(Stored.size(), File.size());
}

TEST_F(AppTest, SigtermEndsTheRunLikeTheQuitItem)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    Form->move(77, 88);
    QTimer::singleShot(0, Root, [] { std::raise(SIGTERM); });
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_EQ(Application().FormCount(), 0);
    const TConfig Stored = Loaded(QStringLiteral("20261212103000001"));
    EXPECT_EQ(Stored.X, 77);
    EXPECT_EQ(Stored.Y, 88);
}

// A quit asked for before any event loop runs (a SIGTERM taken with the window system's
// events while the windows are being made): the run that follows ends at once.
TEST_F(AppTest, AQuitBeforeTheEventLoopEndsTheRunAtOnce)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    Form->move(55, 66);
    Application().Terminate();
    bool LoopRan = false;
    QObject Context;
    QTimer::singleShot(0, &Context, [&LoopRan] {
        LoopRan = true;
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_FALSE(LoopRan);
    EXPECT_EQ(Application().FormCount(), 0);
    const TConfig Stored = Loaded(QStringLiteral("20261212103000001"));
    EXPECT_EQ(Stored.X, 55);
    EXPECT_EQ(Stored.Y, 66);
}

// A session manager asks to save before a logout the user may cancel: the positions are
// stored then and the run goes on until something really ends it.
TEST_F(AppTest, TheRequestBeforeALogoutStoresThePositionsAndKeepsRunning)
{
    const QString ID = QStringLiteral("20261212103000001");
    TMainForm *Form = OpenTask(ID);
    Form->move(55, 66);
    Application().SetOnCommitData(&StorePositions);
    QPoint StoredAtRequest;
    QTimer::singleShot(0, Root, [&] {
        Application().CommitData();
        const TConfig Stored = Loaded(ID);
        StoredAtRequest = QPoint(Stored.X, Stored.Y);
    });
    // Runs only if the request left the event loop running.
    QTimer::singleShot(0, Root, [] { QCoreApplication::exit(42); });
    EXPECT_EQ(Application().Run(), 42);
    Application().SetOnCommitData({});
    EXPECT_EQ(StoredAtRequest, QPoint(55, 66));
}

TEST_F(AppTest, SigintEndsTheRunToo)
{
    QTimer::singleShot(0, Root, [] { std::raise(SIGINT); });
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_EQ(Application().FormCount(), 0);
}

// The start shows the root form once and hides it at once: its show handler makes it
// let every mouse event through, and its native window is never shown.
TEST_F(AppTest, TheRootFormShownOnceTakesNoMouseEventAndNeverReachesTheScreen)
{
    EXPECT_FALSE(Root->IgnoresMouseEvents());
    Root->show();
    ASSERT_NE(Root->windowHandle(), nullptr);
    EXPECT_FALSE(Root->windowHandle()->isVisible());
    EXPECT_TRUE(Root->IgnoresMouseEvents());
    EXPECT_TRUE(Root->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    Root->setVisible(false);
    EXPECT_FALSE(Root->isVisible());
    EXPECT_TRUE(Root->IgnoresMouseEvents());
}
