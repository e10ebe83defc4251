/*
 * Tests the dock menu and the task-window menu items from the outside. Two helpers send messages
 * through the default message manager. One asks for the dock menu and reads the optional result.
 * The other reports a click by tag. A tag is a window's address turned into an integer, so a match
 * of item to window is a match of addresses. The DockTest fixture opens three task windows with
 * different captions and deadlines and keeps them in Tasks in the order they were opened. The
 * tests then check the menu's contents and order, how it follows captions and closed windows, and
 * which window each choice activates.
 */
#include "AppFixture.h"

#include "platform/base/MessageManager.h"
#include "platform/gui/TrayIcon.h"
#include "platform/base/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <optional>

namespace {

// The result is whatever the message's ReturnValue holds after sending. An empty optional is how
// "no dock menu" shows, as when no task window is open.
std::optional<TDockMenu> RequestDockMenu()
{
    TApplicationDockMenuMessage Message;
    TMessageManager::DefaultManager().SendMessage(Message);
    return Message.ReturnValue;
}

// Sends a tag the way a dock click would. A tag that matches no open task window is expected to
// change nothing (see AStaleTagIsIgnored).
void ChooseDockItem(quintptr Tag)
{
    TMessageManager::DefaultManager().SendMessage(TApplicationMenuClickedMessage{Tag});
}

// A dock item's tag is the window's address as an integer, so equal tags mean the item points at
// this very window.
quintptr TagOf(const TMainForm *Form)
{
    return reinterpret_cast<quintptr>(Form);
}

// Lets the platform deliver the activation that a window asked for.
QWidget *ActiveWindowNow()
{
    QCoreApplication::processEvents();
    return QApplication::activeWindow();
}

// Records whether the new-task item is enabled when a task window is shown.
class TShowProbe final : public QObject
{
public:
    // The filter is installed on the whole application, so it sees the Show events of every
    // object. The destructor removes it, which is why the probe lives on the test's stack.
    explicit TShowProbe(QAction *Item)
        : FItem(Item)
    {
        qApp->installEventFilter(this);
    }
    ~TShowProbe() override { qApp->removeEventFilter(this); }

    std::vector<bool> EnabledAtShow;

protected:
    // Records one entry per Show of a task window and nothing for other widgets. Returning false
    // lets every event go on unchanged.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show && qobject_cast<TMainForm *>(Watched))
            EnabledAtShow.push_back(FItem->isEnabled());
        return false;
    }

private:
    // The action is not owned here and must outlive the probe.
    QAction *FItem;
};

class DockTest : public AppTest
{
protected:
    // The IDs end in 1 to 3, the captions are L1 to L3, and the deadlines are today plus 10, 11
    // and 12. Each window's ToString therefore differs, so the dock order can be checked item by
    // item against Tasks.
    void OpenThree()
    {
        for (int I = 0; I < 3; ++I) {
            TConfig Config = Loaded(QStringLiteral("2026121210300000%1").arg(I + 1));
            Config.Line1Text = QStringLiteral("L%1").arg(I + 1);
            Config.Deadline = Today() + 10 + I;
            Tasks.push_back(OpenTask(Config));
        }
    }

    // Task windows in the order they were opened, which the dock menu is expected to keep.
    std::vector<TMainForm *> Tasks;
};

} // namespace

// A vector of exactly one false means the New item was disabled during the single Show of the new
// window. Checking it afterwards shows it is enabled again.
TEST_F(DockTest, NewTaskOpensOneDefaultWindowUnderANewIdWhileItsItemIsDisabled)
{
    QAction *NewItem = TaskItems()[0];
    OpenTask(QStringLiteral("20200101000000001"));
    TShowProbe Probe(NewItem);

    NewItem->trigger();

    EXPECT_EQ(Probe.EnabledAtShow, std::vector<bool>{false});
    EXPECT_TRUE(NewItem->isEnabled());
    ASSERT_EQ(Application().FormCount(), 3);
    auto *Made = qobject_cast<TMainForm *>(Application().Forms().last());
    ASSERT_NE(Made, nullptr);
    EXPECT_TRUE(Made->isVisible());

    const TConfig Config = Made->CurrentConfig();
    // The new ID is 17 digits and equals what GetNewID reports afterwards. Its settings match what
    // Loaded gives for that ID, and the defaults lookup below shows nothing was saved yet.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}$")).match(Config.ID()).hasMatch());
    EXPECT_EQ(Config.ID(), TConfig::GetNewID());
    const TConfig Defaults = Loaded(Config.ID());
    EXPECT_EQ(Config.Line1Text, Defaults.Line1Text);
    EXPECT_EQ(Config.Line2Text, Defaults.Line2Text);
    EXPECT_EQ(Config.Deadline, Defaults.Deadline);
    EXPECT_EQ(Config.Color, Defaults.Color);
    EXPECT_EQ(Config.StayOnTop, Defaults.StayOnTop);

    // Nothing is stored until the window saves.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().dictionaryForKey(Config.ID()).has_value());

    // The task menu now holds New, the separator and two task submenus, and the last one maps back
    // to the new window. The dock menu lists only the two task windows, with the newest last.
    ASSERT_EQ(TaskItems().size(), 4);
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems().last()), Made);
    const auto Dock = RequestDockMenu();
    ASSERT_TRUE(Dock.has_value());
    ASSERT_EQ(Dock->Items.size(), 2u);
    EXPECT_EQ(Dock->Items.back().Tag, TagOf(Made));
    EXPECT_EQ(Dock->Items.back().Title, Made->ToString());
}

// The root is given 0.8 first so the test can tell whether HighlightForm touched it. Highlighting
// the middle task sets the other tasks to 0.5 and keeps it at 1.0. Passing nullptr returns every
// task to 1.0, and the root keeps 0.8 both times.
TEST_F(DockTest, HighlightFormDimsEveryOtherTaskWindowAndLeavesTheRootForm)
{
    OpenThree();
    Root->setWindowOpacity(0.8);

    const auto Opacity = [](TForm *Form) { return Form->AlphaValue(); };

    HighlightForm(Tasks[1]);
    EXPECT_DOUBLE_EQ(Opacity(Tasks[0]), 0.5);
    EXPECT_DOUBLE_EQ(Opacity(Tasks[1]), 1.0);
    EXPECT_DOUBLE_EQ(Opacity(Tasks[2]), 0.5);
    EXPECT_NEAR(Root->windowOpacity(), 0.8, 0.01);

    HighlightForm(nullptr);
    for (TMainForm *Task : Tasks)
        EXPECT_DOUBLE_EQ(Opacity(Task), 1.0);
    EXPECT_NEAR(Root->windowOpacity(), 0.8, 0.01);
}

TEST_F(DockTest, NoTaskWindowGivesNoDockMenu)
{
    // With no task window open, the request leaves ReturnValue empty rather than giving a menu
    // with no items.
    EXPECT_FALSE(RequestDockMenu().has_value());
}

TEST_F(DockTest, ThreeWindowsGiveThreeItemsInOrderAndTheChosenOneIsActivated)
{
    OpenThree();
    const auto Dock = RequestDockMenu();
    ASSERT_TRUE(Dock.has_value());
    // The dock menu carries the root menu's title, and its items keep the opening order.
    EXPECT_EQ(Dock->Title, QStringLiteral("RootMenu"));
    ASSERT_EQ(Dock->Items.size(), 3u);
    for (size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Dock->Items[I].Title, Tasks[I]->ToString());
        EXPECT_EQ(Dock->Items[I].Tag, TagOf(Tasks[I]));
    }

    // The third window is made active first, so the later check can only pass if choosing the
    // middle item moved activation.
    Tasks[2]->Activate();
    ASSERT_EQ(ActiveWindowNow(), Tasks[2]);
    ChooseDockItem(Dock->Items[1].Tag);
    EXPECT_EQ(ActiveWindowNow(), Tasks[1]);
}

// After FinishPreview the changed caption counts as confirmed. The first item then reads the new
// first line, " - ", and the new deadline formatted with FormatSettings(). The second window's
// config is deleted and the window released, so only two items remain, the third window's tag
// last.
TEST_F(DockTest, TheDockMenuFollowsConfirmedCaptionsAndClosedWindows)
{
    OpenThree();
    TConfig Changed = Tasks[0]->CurrentConfig();
    Changed.Line1Text = QStringLiteral("新しい");
    Changed.Deadline = Today() + 30;
    Tasks[0]->SetCurrentConfig(Changed);
    Tasks[0]->FinishPreview();

    Tasks[1]->DeleteConfig();
    Tasks[1]->Release();
    // Release only posts the deletion. Flushing the DeferredDelete events destroys the window now,
    // so the dock request can no longer see it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto Dock = RequestDockMenu();
    ASSERT_TRUE(Dock.has_value());
    ASSERT_EQ(Dock->Items.size(), 2u);
    EXPECT_EQ(Dock->Items[0].Title,
              QStringLiteral("新しい - ") + DateToStr(Today() + 30, FormatSettings()));
    EXPECT_EQ(Dock->Items[1].Tag, TagOf(Tasks[2]));
}

TEST_F(DockTest, TheDockMenuListsEveryWindowWhileTheMenuItemsAreDisabled)
{
    OpenThree();
    // Disabling the menu items does not drop windows from the dock menu. Items are enabled again
    // before the ASSERT, so a failed assertion's early return cannot leave them disabled.
    EnableChildMenus(false);
    const auto Dock = RequestDockMenu();
    EnableChildMenus(true);
    ASSERT_TRUE(Dock.has_value());
    EXPECT_EQ(Dock->Items.size(), 3u);
}

TEST_F(DockTest, AStaleTagIsIgnored)
{
    OpenThree();
    // The tag is taken while the window still exists and is used after the window is gone.
    const quintptr Stale = TagOf(Tasks[1]);
    Tasks[1]->DeleteConfig();
    Tasks[1]->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tasks[2]->Activate();
    ASSERT_EQ(ActiveWindowNow(), Tasks[2]);

    // A deleted window's tag, the root form's address and zero each match no listed task window,
    // so the third window stays active after all three.
    ChooseDockItem(Stale);
    ChooseDockItem(reinterpret_cast<quintptr>(Root));
    ChooseDockItem(0);
    EXPECT_EQ(ActiveWindowNow(), Tasks[2]);
}

TEST_F(DockTest, TheTrayIconPopsUpTheDockMenuAndPassesTheChoiceOn)
{
    OpenThree();
    Tasks[0]->Activate();
    ASSERT_EQ(ActiveWindowNow(), Tasks[0]);
    // The tray builds a QMenu from the same dock menu. Its title, item count and captions must
    // match the request, and triggering an item activates that item's window.
    TTrayIcon Tray(Root->MainMenu()->Presentation());
    Tray.RequestDockMenu();
    QMenu *Popup = Tray.DockMenu();
    ASSERT_NE(Popup, nullptr);
    EXPECT_EQ(Popup->title(), QStringLiteral("RootMenu"));
    const QList<QAction *> Items = Popup->actions();
    ASSERT_EQ(Items.size(), 3);
    EXPECT_EQ(Items[1]->text(), Tasks[1]->ToString());

    // Choosing an item closes the menu before the item fires.
    Popup->hide();
    Items[1]->trigger();
    EXPECT_EQ(ActiveWindowNow(), Tasks[1]);
}

// A first line of 100,000 characters is shortened with an ellipsis in the popup, so the menu's
// width hint stays below the screen's. The window's own config still holds the full text
// afterwards.
TEST_F(DockTest, ALongLabelLeavesTheDockMenuNarrowerThanTheScreen)
{
    TConfig Config = Loaded(QStringLiteral("20261212103000001"));
    Config.Line1Text = QString(100'000, u'W');
    TMainForm *Task = OpenTask(Config);
    TTrayIcon Tray(Root->MainMenu()->Presentation());
    Tray.RequestDockMenu();
    QMenu *Popup = Tray.DockMenu();
    ASSERT_NE(Popup, nullptr);
    ASSERT_EQ(Popup->actions().size(), 1);
    EXPECT_TRUE(Popup->actions()[0]->text().contains(QChar(0x2026)));
    EXPECT_LT(Popup->sizeHint().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    Popup->hide();
    EXPECT_EQ(Task->CurrentConfig().Line1Text.size(), 100'000);
}
