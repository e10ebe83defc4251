/*
 * Drives task windows through the AppTest fixture, reaching private state through TMainFormAccess:
 * the remaining-day count, the drawing buffer, the tick and the task submenu. Settings reach a
 * window through SetCurrentConfig and take effect at FinishPreview. UpdatePreview shows a
 * temporary config while the saved one stays put. A buffer's cache key tells whether a step
 * redrew. Other cases cover captions and their elision, the task menu's shape, what destruction
 * stores, window flags across style changes, click-through with and without a tray, dragging,
 * painting and refused close requests.
 */
#include "AppFixture.h"
#include "TrayPresence.h"

#include "settings/UAppConfig.h"
#include "platform/gui/MainMenu.h"
#include "platform/gui/MenuCaption.h"
#include "platform/base/UserDefaults.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {

const QString ID1 = QStringLiteral("20261212103000001");

// Gives the keys stored under the task's ID, or an empty list when no section exists.
QStringList StoredKeys(const QString &ID)
{
    const auto Section = UserDefaults::standardUserDefaults().dictionaryForKey(ID);
    return Section ? QStringList(Section->keys()) : QStringList();
}

} // namespace

using Access = TMainFormAccess;

TEST_F(AppTest, TheDayCountIsTheWholeDaysFromTodayAndNeverNegative)
{
    // Past deadlines clamp to 0 and fractions drop: 0.75 gives 0 and 1.5 gives 1.
    struct
    {
        double DeadlineFromToday;
        int Days;
    } const Cases[] = {{-1, 0}, {-400, 0}, {0, 0}, {0.75, 0}, {1, 1}, {1.5, 1}, {10, 10}, {365, 365}};
    TMainForm *Form = OpenTask(ID1);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.DeadlineFromToday);
        TConfig Config = Loaded(ID1);
        Config.Deadline = Today() + Case.DeadlineFromToday;
        Form->SetCurrentConfig(Config);
        // The settings written just above only take effect here, so each case reads a freshly
        // applied count.
        Form->FinishPreview();
        EXPECT_EQ(Access::RemainDays(*Form), Case.Days);
    }
}

TEST_F(AppTest, TheDefaultDeadlineOfANewTaskIsTenDaysAway)
{
    TMainForm *Form = OpenTask(TConfig::GetNewID());
    EXPECT_EQ(Access::RemainDays(*Form), 10);
}

TEST_F(AppTest, ADateChangeIsDrawnAtTheNextTickAndOtherTicksDrawNothing)
{
    TConfig Config = Loaded(ID1);
    Config.Deadline = Today() + 3;
    TMainForm *Form = OpenTask(Config);
    ASSERT_EQ(Access::RemainDays(*Form), 3);
    ASSERT_FALSE(Access::Buffer(*Form).isNull());
    // The one-second timer drives the tick that notices a change of day.
    EXPECT_EQ(Form->Timer1->interval(), 1000);
    EXPECT_TRUE(Form->Timer1->isActive());

    // The cache key changes only when the buffer image is replaced, so equal keys mean nothing was
    // drawn.
    qint64 Drawn = Access::Buffer(*Form).cacheKey();
    // One millisecond before the next day the count stays at 3, and the tick must not redraw.
    env->setNow(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 999)));
    Access::Tick(*Form);
    EXPECT_EQ(Access::RemainDays(*Form), 3);
    EXPECT_EQ(Access::Buffer(*Form).cacheKey(), Drawn);

    // 400 ms into the next day the count drops to 2, and the tick redraws.
    env->setNow(QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0, 400)));
    Access::Tick(*Form);
    EXPECT_EQ(Access::RemainDays(*Form), 2);
    EXPECT_NE(Access::Buffer(*Form).cacheKey(), Drawn);

    // Further ticks on the same day find no change and draw nothing.
    Drawn = Access::Buffer(*Form).cacheKey();
    Access::Tick(*Form);
    Access::Tick(*Form);
    EXPECT_EQ(Access::Buffer(*Form).cacheKey(), Drawn);
}

TEST_F(AppTest, TheClientSizeFollowsTheScaleAndTheSubTexts)
{
    struct
    {
        float Scale;
        int Width;
        // Each sub text adds half the base height. At scale 1.0 that is 200, 300 and 400.
        int Heights[3]; // none, one, two sub texts
    } const Cases[] = {
        {1.0f, 600, {200, 300, 400}},
        {0.35f, 209, {69, 104, 139}},
        {0.45f, 269, {89, 134, 179}},
        {0.5f, 300, {100, 150, 200}},
        {0.01f, 60, {20, 30, 40}},
    };
    // A single space counts as a sub text, and the count does not depend on which of the two is
    // set.
    struct
    {
        const char *Sub1;
        const char *Sub2;
        int Count;
    } const Subs[] = {{"", "", 0}, {"a", "", 1}, {"", "b", 1}, {" ", "", 1}, {"a", "b", 2}};

    TMainForm *Form = OpenTask(ID1);
    for (const auto &Case : Cases) {
        for (const auto &Sub : Subs) {
            SCOPED_TRACE(testing::Message() << Case.Scale << " '" << Sub.Sub1 << "' '" << Sub.Sub2 << "'");
            TConfig Config = Loaded(ID1);
            // 0.35f is stored slightly below 0.35, so 600 × 0.35f ≈ 209.99 and the expected 209
            // shows the size is truncated. Scale 0.01 gives the sizes of 0.1 (60 by 20), so small
            // scales are raised to 0.1.
            Config.SetScale(Case.Scale);
            Config.SubText1 = QString::fromUtf8(Sub.Sub1);
            Config.SubText2 = QString::fromUtf8(Sub.Sub2);
            Form->SetCurrentConfig(Config);
            Form->FinishPreview();
            EXPECT_EQ(Form->width(), Case.Width);
            EXPECT_EQ(Form->height(), Case.Heights[Sub.Count]);
        }
    }
}

TEST_F(AppTest, AStoredScaleAboveTheRangeIsUsedAsTen)
{
    TConfig Config = Loaded(ID1);
    // Scale 20 is used as 10: 600 × 10 by 200 × 10.
    Config.SetScale(20.0f);
    TMainForm *Form = OpenTask(Config);
    EXPECT_EQ(Form->size(), QSize(6000, 2000));
}

TEST_F(AppTest, APreviewSizesAndDrawsButLeavesClicksStyleCaptionAndSwatch)
{
    TConfig Saved = Loaded(ID1);
    Saved.Deadline = Today() + 5;
    // The swatch is the menu icon filled with the task colour; the preview below uses a different
    // colour to show it is not repainted.
    Saved.Color = 0xFFFE0000;
    Saved.StayOnTop = true;
    Saved.IgnoreClick = false;
    TMainForm *Form = OpenTask(Saved);
    QMenu *Menu = Access::Menu(*Form);
    const QString Caption = Menu->title();
    const QImage Swatch = Menu->menuAction()->icon().pixmap(16, 16).toImage();
    ASSERT_EQ(Swatch.pixel(8, 8), 0xFFFE0000u);

    TConfig Preview = Saved;
    Preview.SetScale(0.5f);
    Preview.SubText1 = QStringLiteral("サブ");
    Preview.Deadline = Today() + 20;
    Preview.Line1Text = QStringLiteral("締切");
    Preview.Color = 0xFF0000FE;
    Preview.StayOnTop = false;
    Preview.IgnoreClick = true;
    // A preview resizes, recounts and redraws. It does not change stay-on-top, click-through, the
    // menu caption or the swatch.
    const qint64 Before = Access::Buffer(*Form).cacheKey();
    Form->UpdatePreview(Preview);

    EXPECT_EQ(Form->size(), QSize(300, 150));
    EXPECT_EQ(Access::RemainDays(*Form), 20);
    EXPECT_NE(Access::Buffer(*Form).cacheKey(), Before);
    EXPECT_EQ(Form->Config().Line1Text, QStringLiteral("締切"));
    // Config() returns the preview while CurrentConfig() keeps the saved label.
    EXPECT_EQ(Form->CurrentConfig().Line1Text, QStringLiteral("納期"));
    EXPECT_TRUE(Form->StayOnTop());
    EXPECT_FALSE(Form->IgnoresMouseEvents());
    EXPECT_EQ(Menu->title(), Caption);
    EXPECT_EQ(Menu->menuAction()->icon().pixmap(16, 16).toImage().pixel(8, 8), 0xFFFE0000u);

    // A second change redraws even when the count stays.
    const qint64 First = Access::Buffer(*Form).cacheKey();
    // Passing the same preview again still replaces the buffer.
    Form->UpdatePreview(Preview);
    EXPECT_NE(Access::Buffer(*Form).cacheKey(), First);

    // Ending the preview goes back to the saved settings: scale 1, the saved deadline and the
    // saved label.
    Form->FinishPreview();
    EXPECT_FALSE(Access::InPreview(*Form));
    EXPECT_EQ(Form->size(), QSize(600, 200));
    EXPECT_EQ(Access::RemainDays(*Form), 5);
    EXPECT_EQ(Form->Config().Line1Text, QStringLiteral("納期"));
}

TEST_F(AppTest, TheCaptionIsLabelDashDateFromTheSavedSettings)
{
    TConfig Config = Loaded(ID1);
    Config.Deadline = Today() + 10;
    TMainForm *Form = OpenTask(Config);
    const QString Date = DateToStr(Config.Deadline, FormatSettings());
    // The caption is the label, a spaced dash and the deadline formatted with the application's
    // format settings.
    EXPECT_EQ(Form->ToString(), QStringLiteral("納期 - ") + Date);
    EXPECT_EQ(Access::Menu(*Form)->title(), Form->ToString());
    EXPECT_EQ(Form->windowTitle(), Form->ToString());

    // An empty label still leaves the separator, so the caption starts with a space.
    Config.Line1Text.clear();
    Form->SetCurrentConfig(Config);
    EXPECT_EQ(Form->ToString(), QStringLiteral(" - ") + Date);
    // Writing the saved settings alone re-applies nothing.
    EXPECT_EQ(Access::Menu(*Form)->title(), QStringLiteral("納期 - ") + Date);
    Form->FinishPreview();
    EXPECT_EQ(Access::Menu(*Form)->title(), QStringLiteral(" - ") + Date);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral(" - ") + Date);

    // A hand-edited label of any length gives a title of a caption's length, date kept.
    Config.Line1Text = QString(1'000'000, u'W');
    Form->SetCurrentConfig(Config);
    Form->FinishPreview();
    EXPECT_LT(Form->windowTitle().size(), 2'000);
    EXPECT_TRUE(Form->windowTitle().endsWith(Date));
    EXPECT_EQ(Form->windowTitle(), MenuCaption(Form->ToString()));
}

TEST_F(AppTest, AnAmpersandInTheLabelIsShownAsItself)
{
    TConfig Config = Loaded(ID1);
    // Qt menus read a single ampersand as a mnemonic mark. The menu title doubles it, while
    // ToString keeps it single.
    Config.Line1Text = QStringLiteral("R&D");
    TMainForm *Form = OpenTask(Config);
    EXPECT_TRUE(Form->ToString().startsWith(QStringLiteral("R&D - ")));
    EXPECT_TRUE(Access::Menu(*Form)->title().startsWith(QStringLiteral("R&&D - ")));
}

// A hand-edited label of any length leaves the task menu narrower than the screen: the
// caption keeps the label's start and the date, and the task keeps its whole label.
TEST_F(AppTest, ALongLabelIsElidedInTheMenuOnly)
{
    struct Case
    {
        const char *What;
        QString Label;
    };
    const Case Cases[] = {
        {"a million units", QString(1'000'000, u'あ')},
        {"surrogate pairs", QString::fromUtf16(u"\U0001F600").repeated(300'000)},
        {"wide letters", QString(200, u'W')},
    };
    // Read once, before any window opens, to bound the whole task menu after all three cases.
    const int ScreenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const Case &C = Cases[I];
        SCOPED_TRACE(C.What);
        // Each case gets its own ID, ending 1, 2 or 3, so the three windows coexist in the task
        // menu.
        const QString ID = QStringLiteral("2026121210300000%1").arg(I + 1);
        TConfig Config = Loaded(ID);
        Config.Line1Text = C.Label;
        TMainForm *Form = OpenTask(Config);
        const QString Date = DateToStr(Config.Deadline, FormatSettings());
        const QString Title = Access::Menu(*Form)->title();
        // The elided title keeps the label's first two units and the whole " - date" ending.
        EXPECT_TRUE(Title.startsWith(C.Label.left(2)));
        EXPECT_TRUE(Title.endsWith(QStringLiteral(" - ") + Date));
        // U+2026 is the ellipsis that marks the cut.
        EXPECT_TRUE(Title.contains(QChar(0x2026)));
        // The surrogate-pair case fails here if the cut splits a pair.
        EXPECT_TRUE(Title.isValidUtf16());
        EXPECT_EQ(Form->ToString(), C.Label + QStringLiteral(" - ") + Date);
        // Only the menu text is shortened; saving and reloading gives back the whole label.
        Form->SaveConfig();
        EXPECT_EQ(Loaded(ID).Line1Text, C.Label);
    }
    // All three long-label tasks together must leave the task menu narrower than the screen.
    EXPECT_LT(Root->TaskMenu()->sizeHint().width(), ScreenWidth);
}

TEST_F(AppTest, TheSubmenuHangsLastInTheTaskMenuWithItsTwoItems)
{
    TMainForm *First = OpenTask(QStringLiteral("20261212103000001"));
    TMainForm *Second = Application().CreateForm<TMainForm>(QStringLiteral("20261212103000002"), *Root);
    // Two fixed items come before the tasks, so index 0 is no task and the tasks sit at 2 and 3 in
    // creation order. The second form is created but not opened, so it has no caption or swatch
    // yet.
    ASSERT_EQ(TaskItems().size(), 4);
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems()[2]), First);
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems()[3]), Second);
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems()[0]), nullptr);
    // Not shown yet: no caption and no swatch.
    EXPECT_TRUE(TaskItems()[3]->text().isEmpty());
    EXPECT_TRUE(TaskItems()[3]->icon().isNull());
    const QList<QAction *> Items = TaskItems()[3]->menu()->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("設定"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("閉じる"));
}

TEST_F(AppTest, DestructionStoresThePositionOnly)
{
    TMainForm *Form = OpenTask(ID1);
    Form->move(123, 45);
    // Destroying the forms writes the window position and no other key.
    Application().DestroyForms();
    EXPECT_EQ(StoredKeys(ID1), QStringList({QStringLiteral("X"), QStringLiteral("Y")}));
    const TConfig Stored = Loaded(ID1);
    EXPECT_EQ(Stored.X, 123);
    EXPECT_EQ(Stored.Y, 45);
}

TEST_F(AppTest, DestructionAfterDeletionStoresNothingAndDropsTheSubmenu)
{
    TConfig Config = Loaded(ID1);
    // The settings are stored first, so that the deletion below has something to remove.
    Config.Save(false);
    TMainForm *Keep = OpenTask(QStringLiteral("20261212103000002"));
    TMainForm *Form = OpenTask(ID1);
    QPointer<QMenu> Menu = Access::Menu(*Form);
    ASSERT_EQ(TaskItems().size(), 4);

    // The stored section goes at once, before the window is released.
    Form->DeleteConfig();
    EXPECT_TRUE(StoredKeys(ID1).isEmpty());
    Form->Release();
    EXPECT_FALSE(Application().Forms().contains(Form));
    // The window and its submenu are deleted only when deferred deletes are delivered, so the
    // checks below must follow this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The submenu goes with its window, leaving the two fixed items and the remaining task.
    EXPECT_TRUE(Menu.isNull());
    ASSERT_EQ(TaskItems().size(), 3);
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems()[2]), Keep);
    EXPECT_TRUE(StoredKeys(ID1).isEmpty());
    // The fallback menu exists only without a tray. When it does, its second entry mirrors the
    // task menu's three items.
    if (QMenu *Fallback = Root->MainMenu()->FallbackMenu()) {
        EXPECT_EQ(Fallback->actions()[1]->menu()->actions().size(), 3);
    }
}

TEST_F(AppTest, ClickThroughAndStayOnTopSurviveAChangeOfStyle)
{
    // A tray is present, so click-through is applied at once.
    const TTrayPresence Tray(true);
    TConfig Config = Loaded(ID1);
    Config.IgnoreClick = true;
    Config.StayOnTop = false;
    Config.X = 40;
    Config.Y = 60;
    TMainForm *Form = OpenTask(Config);
    ASSERT_NE(Form->windowHandle(), nullptr);
    // Reads the flags of the native window, which must agree with the widget's after each restyle.
    const auto Native = [Form] { return Form->windowHandle()->flags(); };
    EXPECT_TRUE(Native().testFlag(Qt::WindowTransparentForInput));
    EXPECT_FALSE(Native().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Native().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(Form->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(Form->MovableByWindowBackground());
    EXPECT_EQ(Form->pos(), QPoint(40, 60));

    Config.StayOnTop = true;
    Form->SetCurrentConfig(Config);
    Form->FinishPreview();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Native().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Native().testFlag(Qt::WindowTransparentForInput));
    // The widget and the native window agree after the restyle, and the window keeps its position.
    EXPECT_EQ(Form->windowFlags(), Native());
    EXPECT_TRUE(Form->MovableByWindowBackground());
    EXPECT_EQ(Form->pos(), QPoint(40, 60));

    Config.IgnoreClick = false;
    Form->SetCurrentConfig(Config);
    Form->FinishPreview();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Native().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(Native().testFlag(Qt::WindowStaysOnTopHint));
}

// Without a tray the right-button menu is the only way to the menus: click-through waits
// for a tray, and the task meanwhile opens that menu but is not dragged.
TEST_F(AppTest, ClickThroughWaitsForATrayAndKeepsTheMenuReachable)
{
    // With no tray, click-through is suspended: the window takes clicks but cannot be dragged, and
    // the fallback menu exists.
    TTrayPresence Tray(false);
    TConfig Config = Loaded(ID1);
    Config.IgnoreClick = true;
    Config.X = 100;
    Config.Y = 100;
    TMainForm *Form = OpenTask(Config);
    TConfig Plain = Loaded(QStringLiteral("20261212103000002"));
    Plain.X = 400;
    TMainForm *Other = OpenTask(Plain);

    const auto Suspended = [&] {
        return !Form->IgnoresMouseEvents() && !Form->MovableByWindowBackground()
            && Root->MainMenu()->FallbackMenu() != nullptr;
    };
    // The click-through task is expected to take clicks while suspended, since only its
    // right-button menu leads to the menus.
    EXPECT_TRUE(Suspended());
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press and a 50 by 30 move would drag a movable window; this one must stay at 100,100.
    QCoreApplication::sendEvent(Form, &Press);
    QMouseEvent Move(QEvent::MouseMove, QPointF(60, 40), QPointF(160, 140), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Form, &Move);
    EXPECT_EQ(Form->pos(), QPoint(100, 100));
    QContextMenuEvent Right(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(110, 110));
    // A right click is accepted and pops the fallback menu.
    QCoreApplication::sendEvent(Form, &Right);
    EXPECT_TRUE(Right.isAccepted());
    ASSERT_NE(Root->MainMenu()->FallbackMenu(), nullptr);
    EXPECT_TRUE(Root->MainMenu()->FallbackMenu()->isVisible());
    Root->MainMenu()->FallbackMenu()->hide();

    // Once a tray appears, click-through takes effect and the fallback menu goes away.
    Tray.Set(true);
    EXPECT_TRUE(Form->IgnoresMouseEvents());
    EXPECT_EQ(Root->MainMenu()->FallbackMenu(), nullptr);
    // The other task, which never asked for click-through, stays clickable and draggable.
    EXPECT_FALSE(Other->IgnoresMouseEvents());
    EXPECT_TRUE(Other->MovableByWindowBackground());

    // The tray host goes away: the menus come back to the windows.
    Tray.Set(false);
    EXPECT_TRUE(Suspended());
    EXPECT_TRUE(Other->MovableByWindowBackground());
    EXPECT_EQ(Form->CurrentConfig().IgnoreClick, true);
}

TEST_F(AppTest, ADragAnywhereMovesTheWindow)
{
    TConfig Config = Loaded(ID1);
    Config.X = 100;
    Config.Y = 100;
    TMainForm *Form = OpenTask(Config);
    // Builds each event from a screen point, deriving the local point from the window's current
    // position.
    const auto Send = [Form](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
        QMouseEvent Event(Type, QPointF(Global - Form->pos()), QPointF(Global),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(Form, &Event);
    };
    // The press lands 10,20 inside the window at 100,100. The move to 150,140 then puts the window
    // at 140,120.
    Send(QEvent::MouseButtonPress, {110, 120}, Qt::LeftButton);
    Send(QEvent::MouseMove, {150, 140}, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {150, 140}, Qt::NoButton);
    Send(QEvent::MouseMove, {300, 300}, Qt::NoButton);
    // After the release, the move to 300,300 must not drag the window further.
    EXPECT_EQ(Form->pos(), QPoint(140, 120));
}

TEST_F(AppTest, PaintingCopiesTheWholeBufferOntoTheClientAreaAndNothingBeforeTheFirstDrawing)
{
    // Created but not shown, so no drawing has happened and the buffer is empty.
    TMainForm *Form = Application().CreateForm<TMainForm>(Loaded(ID1), *Root);
    QImage Screen(600, 200, QImage::Format_ARGB32_Premultiplied);
    Screen.fill(Qt::transparent);
    {
        QPainter Canvas(&Screen);
        TMainFormAccess::Paint(*Form, Canvas, QRectF(0, 0, 600, 200));
    }
    // Painting with no buffer leaves the target untouched.
    EXPECT_EQ(Screen.pixel(300, 100), 0u);

    QImage &Buffer = TMainFormAccess::Buffer(*Form);
    // A buffer twice the client size, red on its left half, with one green pixel in the last
    // corner.
    Buffer = QImage(1200, 400, QImage::Format_ARGB32_Premultiplied);
    Buffer.fill(Qt::transparent);
    Buffer.setPixel(1199, 399, 0xFF00FF00);
    {
        QPainter Fill(&Buffer);
        Fill.fillRect(0, 0, 600, 400, QColor(0xFE, 0, 0));
    }
    {
        QPainter Canvas(&Screen);
        TMainFormAccess::Paint(*Form, Canvas, QRectF(0, 0, 600, 200));
    }
    // The whole 1200 by 400 buffer is drawn into the 600 by 200 area, so buffer x 600 lands at
    // screen x 300. The red half fills the left half of the screen.
    EXPECT_EQ(Screen.pixel(10, 10), 0xFFFE0000u);
    EXPECT_EQ(Screen.pixel(290, 190), 0xFFFE0000u);
    // The transparent right half of the buffer leaves the right half of the screen transparent.
    EXPECT_EQ(qAlpha(Screen.pixel(450, 100)), 0);
}

TEST_F(AppTest, AWindowManagersCloseRequestLeavesTheTaskWindowShown)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    // close() returns false because the window refuses the request; the task stays shown and
    // listed.
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Application().Forms().contains(Form));
}
