/*
 * Tests the menu bar that the root form builds. It checks the three top menus with their items and
 * shortcuts, and the task menu that the tray's menu and the right-button menu share. It checks
 * that shortcut items are attached to every task window with an application-wide context. It also
 * checks the parse of shortcut texts, the disabling and restoring of the whole tree, the fallback
 * menu where there is no tray, and the quit item ending the run. ExpectItems compares one menu's
 * leaf items with a table. CollectStates gathers every action of a tree, so a whole state can be
 * checked at once.
 */
#include "AppFixture.h"

#include "platform/gui/TrayIcon.h"

#include "platform/gui/MainMenu.h"

#include <QAction>
#include <QKeySequence>

namespace {

// One expected leaf item. An empty text and shortcut with Separator set describes a separator.
struct TEntry
{
    QString Text;
    QKeySequence ShortCut;
    bool Separator = false;
};

// The count is checked with ASSERT first, so the loop never indexes past Items. Every listed item
// must also be a leaf without a submenu, and enabled.
void ExpectItems(QMenu *Menu, const std::vector<TEntry> &Expected)
{
    const QList<QAction *> Items = Menu->actions();
    ASSERT_EQ(Items.size(), qsizetype(Expected.size())) << Menu->title().toStdString();
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE(Expected[I].Text.toStdString());
        EXPECT_EQ(Items[qsizetype(I)]->text(), Expected[I].Text);
        EXPECT_EQ(Items[qsizetype(I)]->shortcut(), Expected[I].ShortCut);
        EXPECT_EQ(Items[qsizetype(I)]->isSeparator(), Expected[I].Separator);
        EXPECT_EQ(Items[qsizetype(I)]->menu(), nullptr);
        EXPECT_TRUE(Items[qsizetype(I)]->isEnabled());
    }
}

// Every action of the tree with whether it is enabled, depth first.
void CollectStates(QMenu *Menu, std::vector<std::pair<QAction *, bool>> &States)
{
    // Recurses into each submenu, so a task window's submenu adds its own action and then its
    // items.
    for (QAction *Item : Menu->actions()) {
        States.emplace_back(Item, Item->isEnabled());
        if (Item->menu())
            CollectStates(Item->menu(), States);
    }
}

} // namespace

TEST_F(AppTest, MenuBarHasTheThreeMenusWithTheirItemsAndShortcuts)
{
    // Each top menu must hold a submenu and have no shortcut of its own, and the second is the
    // very QMenu the root gives as TaskMenu. The help menu starts empty.
    const QList<QAction *> Menus = Root->MainMenu()->actions();
    ASSERT_EQ(Menus.size(), 3);
    EXPECT_EQ(Menus[0]->text(), QStringLiteral("Vomelta"));
    EXPECT_EQ(Menus[1]->text(), QStringLiteral("タスク"));
    EXPECT_EQ(Menus[2]->text(), QStringLiteral("ヘルプ"));
    for (QAction *Menu : Menus) {
        ASSERT_NE(Menu->menu(), nullptr);
        EXPECT_TRUE(Menu->shortcut().isEmpty());
        EXPECT_TRUE(Menu->isEnabled());
    }
    EXPECT_EQ(Menus[1]->menu(), Root->TaskMenu());

    // Each shortcut is compared as a Ctrl sequence, the form TextToShortCut gives for the command
    // sign.
    ExpectItems(Menus[0]->menu(), {{QStringLiteral("Vomeltaを終了"), QKeySequence(Qt::CTRL | Qt::Key_Q)}});
    ExpectItems(Root->TaskMenu(), {{QStringLiteral("新規タスク"), QKeySequence(Qt::CTRL | Qt::Key_N)},
                                   {QString(), QKeySequence(), true}});
    ExpectItems(Menus[2]->menu(), {});
}

// The tray's menu and the right-button menu hold this very task menu, so what it shows
// is what both show: a bare line, also while it is the last item.
TEST_F(AppTest, TheTaskMenuSeparatorIsALineWithoutTextAlsoAsTheLastItem)
{
    QMenu *Tasks = Root->TaskMenu();
    EXPECT_TRUE(Root->MainMenu()->Presentation()->actions().contains(Tasks->menuAction()));
    // The first round has only New and the separator, so the separator is the last item. The
    // second round has a task submenu after it.
    for (const int Open : {0, 1}) {
        SCOPED_TRACE(Open);
        if (Open == 1)
            OpenTask(QStringLiteral("20260101000000001"));
        ASSERT_EQ(TaskItems().size(), 2 + Open);
        QAction *Separator = TaskItems()[1];
        EXPECT_TRUE(Separator->isSeparator());
        EXPECT_TRUE(Separator->text().isEmpty());
        // The menu is shown before its item rectangles are measured and hidden again, so the next
        // round starts from a closed menu.
        Tasks->popup(QPoint(10, 10));
        const QRect Line = Tasks->actionGeometry(Separator);
        EXPECT_FALSE(Line.isEmpty());
        EXPECT_LT(Line.height(), Tasks->actionGeometry(TaskItems()[0]).height());
        Tasks->hide();
    }
}

// A leading command sign becomes Ctrl and a bare letter keeps no modifier. An empty text, or the
// sign with no key after it, gives an empty sequence.
TEST(TextToShortCutTest, ReadsTheCommandSignAsTheCommandModifier)
{
    EXPECT_EQ(TextToShortCut(QStringLiteral("⌘Q")), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(TextToShortCut(QStringLiteral("⌘N")), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(TextToShortCut(QStringLiteral("N")), QKeySequence(Qt::Key_N));
    EXPECT_TRUE(TextToShortCut(QString()).isEmpty());
    EXPECT_TRUE(TextToShortCut(QStringLiteral("⌘")).isEmpty());
}

TEST_F(AppTest, AddMenuWithoutShortcutOrHandlerMakesAPlainLastItem)
{
    QMenu *Help = Root->MainMenu()->actions()[2]->menu();
    // An item with no shortcut text and no handler must still trigger without harm. Deleting it
    // takes it out of the help menu again.
    QAction *Item = AddMenu(Help, QStringLiteral("x"), QString(), nullptr);
    EXPECT_EQ(Help->actions().last(), Item);
    EXPECT_TRUE(Item->shortcut().isEmpty());
    EXPECT_FALSE(Item->isSeparator());
    Item->trigger();
    delete Item;
}

TEST_F(AppTest, TheShortcutsAnswerFromEveryTaskWindow)
{
    // Quit and New are added to the window's own actions with an application-wide context, so
    // their keys work whichever task window has focus.
    TMainForm *Form = OpenTask(QStringLiteral("20260101000000001"));
    QAction *Quit = Root->MainMenu()->actions()[0]->menu()->actions()[0];
    QAction *New = Root->TaskMenu()->actions()[0];
    EXPECT_TRUE(Form->actions().contains(Quit));
    EXPECT_TRUE(Form->actions().contains(New));
    EXPECT_EQ(Quit->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(New->shortcutContext(), Qt::ApplicationShortcut);
}

// Every window gets the items with shortcuts, and only those: neither the task submenus
// nor their items, however many windows there are.
TEST_F(AppTest, EachTaskWindowHoldsJustTheItemsWithShortcuts)
{
    QList<TMainForm *> Forms;
    for (const char *ID : {"20260101000000001", "20260101000000002", "20260101000000003"})
        Forms.append(OpenTask(QString::fromLatin1(ID)));
    QAction *Quit = Root->MainMenu()->actions()[0]->menu()->actions()[0];
    QAction *New = Root->TaskMenu()->actions()[0];
    // The whole action list is compared, so the order Quit then New is fixed, and no task submenu
    // or submenu item may be attached.
    for (TMainForm *Form : Forms)
        EXPECT_EQ(Form->actions(), (QList<QAction *>{Quit, New}));
}

// An item with a shortcut added below the bar reaches the windows made after the change
// is announced.
TEST_F(AppTest, AShortcutAddedLaterReachesTheNextWindows)
{
    OpenTask(QStringLiteral("20260101000000001"));
    QAction *Help = Root->MainMenu()->actions()[2];
    // DoUpdateMenu announces the change. Only a window opened after it is checked for the new
    // item, so the window opened before is not required to have it.
    QAction *Item = AddMenu(Help->menu(), QStringLiteral("ヘルプを表示"), QStringLiteral("⌘H"), nullptr);
    DoUpdateMenu(Help->menu());
    TMainForm *Later = OpenTask(QStringLiteral("20260101000000002"));
    EXPECT_TRUE(Later->actions().contains(Item));
    EXPECT_EQ(Item->shortcutContext(), Qt::ApplicationShortcut);
    delete Item;
}

// With no task window, the top menus stay enabled, while Quit, New and the separator are disabled.
// Enabling again must leave every action in the tree enabled.
TEST_F(AppTest, EnableChildMenusWithNoTaskWindowTouchesOnlyTheThreeItems)
{
    EnableChildMenus(false);
    const QList<QAction *> Menus = Root->MainMenu()->actions();
    for (QAction *Menu : Menus)
        EXPECT_TRUE(Menu->isEnabled()) << Menu->text().toStdString();
    EXPECT_FALSE(Menus[0]->menu()->actions()[0]->isEnabled());
    EXPECT_FALSE(Root->TaskMenu()->actions()[0]->isEnabled());
    EXPECT_FALSE(Root->TaskMenu()->actions()[1]->isEnabled());

    EnableChildMenus(true);
    std::vector<std::pair<QAction *, bool>> States;
    for (QAction *Menu : Menus)
        CollectStates(Menu->menu(), States);
    for (const auto &[Item, Enabled] : States)
        EXPECT_TRUE(Enabled) << Item->text().toStdString();
}

TEST_F(AppTest, EnableChildMenusWithTwoTaskWindowsReachesTheSubmenusAndRestoresAll)
{
    OpenTask(QStringLiteral("20260101000000001"));
    OpenTask(QStringLiteral("20260101000000002"));
    ASSERT_EQ(TaskItems().size(), 4);
    // An item that was disabled before is enabled again all the same.
    TaskItems()[3]->menu()->actions()[1]->setEnabled(false);

    // The expected count is Quit (1), New and the separator (2), and for each of the two windows
    // its submenu action and two items (3 each), so 1 + 2 + 2 * 3 = 9, all disabled. Every top
    // menu stays enabled.
    EnableChildMenus(false);
    std::vector<std::pair<QAction *, bool>> States;
    for (QAction *Menu : Root->MainMenu()->actions()) {
        EXPECT_TRUE(Menu->isEnabled());
        CollectStates(Menu->menu(), States);
    }
    EXPECT_EQ(States.size(), size_t(1 + 2 + 2 * 3));
    for (const auto &[Item, Enabled] : States)
        EXPECT_FALSE(Enabled) << Item->text().toStdString();

    EnableChildMenus(true);
    States.clear();
    for (QAction *Menu : Root->MainMenu()->actions()) {
        EXPECT_TRUE(Menu->isEnabled());
        CollectStates(Menu->menu(), States);
    }
    for (const auto &[Item, Enabled] : States)
        EXPECT_TRUE(Enabled) << Item->text().toStdString();
}

TEST_F(AppTest, WithoutATrayTheTaskWindowsOfferTheMenuBarOnTheRightButton)
{
    // Skipped where a system tray is in use. Otherwise the right-button fallback menu must hold
    // exactly the bar's top-level actions.
    if (Root->MainMenu()->TrayIcon()->InTray())
        GTEST_SKIP() << "a system tray shows the menus";
    QMenu *Fallback = Root->MainMenu()->FallbackMenu();
    ASSERT_NE(Fallback, nullptr);
    EXPECT_EQ(Fallback->actions(), Root->MainMenu()->actions());
}

TEST_F(AppTest, TheQuitItemEndsTheRunAndStoresThePositions)
{
    TMainForm *Form = OpenTask(QStringLiteral("20260101000000001"));
    Form->move(321, 123);
    QAction *Quit = Root->MainMenu()->actions()[0]->menu()->actions()[0];
    // A zero-delay timer fires the quit item inside Run's event loop. Run must return 0 with no
    // forms left, and the position set by move must be stored under the window's ID.
    QTimer::singleShot(0, Root, [Quit] { Quit->trigger(); });
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_EQ(Application().FormCount(), 0);
    const TConfig Stored = Loaded(QStringLiteral("20260101000000001"));
    EXPECT_EQ(Stored.X, 321);
    EXPECT_EQ(Stored.Y, 123);
}
