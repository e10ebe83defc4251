/*
 * Tests the commands of a task window's menu against a running application: the settings dialog
 * and the close question. TConfigDialogDriver or a shown hook acts inside the modal dialog, and
 * TAnswerer stands in for the close question. Afterwards the tests read the preferences file,
 * window sizes and pictures, window opacities and how many menu items are enabled. The last tests
 * end the run with SIGTERM while a dialog or the question is open, and check that positions are
 * stored but no edit or deletion is.
 */
#include "AppFixture.h"
#include "ConfigDialogDriver.h"

#include "platform/gui/MainMenu.h"
#include "platform/gui/MessageDialog.h"
#include "platform/base/MessageManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Task IDs; each also names the preferences section its window stores into.
const QString IdA = u"20261212103000001"_s;
const QString IdB = u"20261212103000002"_s;
const QString IdC = u"20261212103000003"_s;
// The text of the close question, compared with what the answerer recorded and what the message
// box shows.
const QString CloseQuestion = u"このタスクを閉じてもよろしいですか？"_s;

// Answers the close question while it lives and remembers what it was asked.
class TAnswerer
{
public:
    explicit TAnswerer(int Answer, std::function<void()> WhileAsked = {})
    {
        // Replaces the real question globally: each message is recorded, WhileAsked runs while the
        // question is pending so it can inspect the menus, and Answer is returned as if chosen.
        SetMessageDialogAnswerer([this, Answer, WhileAsked = std::move(WhileAsked)](const QString &Message) {
            Questions.append(Message);
            if (WhileAsked)
                WhileAsked();
            return Answer;
        });
    }
    // Puts the real dialog back, so no later question reaches this destroyed object.
    ~TAnswerer() { SetMessageDialogAnswerer({}); }
    TAnswerer(const TAnswerer &) = delete;
    TAnswerer &operator=(const TAnswerer &) = delete;

    QStringList Questions;
};

} // namespace

class CommandsTest : public AppTest
{
protected:
    // Parses the preferences file itself, so only what was really written shows.
    QJsonObject Stored() const { return QJsonDocument::fromJson(env->readPreferences()).object(); }

    // Every item below the three top-level menus.
    QList<QAction *> ChildItems() const
    {
        QList<QAction *> Result;
        // A std::function so the lambda can call itself; the items of a submenu follow the item
        // that opens it.
        const std::function<void(const QMenu *)> Collect = [&](const QMenu *Menu) {
            for (QAction *Item : Menu->actions()) {
                Result.append(Item);
                if (Item->menu())
                    Collect(Item->menu());
            }
        };
        for (QAction *Top : Root->MainMenu()->actions())
            if (Top->menu())
                Collect(Top->menu());
        return Result;
    }

    int EnabledItems() const
    {
        const QList<QAction *> Items = ChildItems();
        return int(std::count_if(Items.begin(), Items.end(), [](const QAction *A) { return A->isEnabled(); }));
    }

    static std::vector<TDockMenuItem> DockItems()
    {
        TApplicationDockMenuMessage Message;
        TMessageManager::DefaultManager().SendMessage(Message);
        // No reply to the dock menu message means no items.
        return Message.ReturnValue ? Message.ReturnValue->Items : std::vector<TDockMenuItem>{};
    }

    // A released form is only queued for deletion; sending the deferred-delete events destroys it
    // now.
    static void DeleteReleasedForms() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(CommandsTest, OkStoresEveryKeyWithThePositionOfThatMoment)
{
    TMainForm *A = OpenTask(IdA);
    A->move(10, 20);
    const TConfigDialogDriver Driver([&](TConfigForm &Form) {
        // Every menu item is disabled while the dialog runs.
        EXPECT_EQ(EnabledItems(), 0);
        Control<QLineEdit>(Form, "edLine1Text").setText(u"期日"_s);
        // Index 8 of the scale list gives half size: 300 by 100 instead of the 600 by 200 seen
        // after Cancel.
        Control<QComboBox>(Form, "cbScale").setCurrentIndex(8);
        // Moved while the dialog is open: OK must store the position of that moment, not the one
        // at opening.
        A->move(123, 45);
        Control<QPushButton>(Form, "btnOk").click();
    });
    A->ShowConfigDialog();

    const QJsonObject Section = Stored().value(IdA).toObject();
    // QJsonObject lists keys sorted; all thirteen keys that Save writes are present.
    EXPECT_EQ(Section.keys(), (QStringList{u"Color"_s, u"Deadline"_s, u"IgnoreClick"_s, u"Line1Font"_s,
                                           u"Line1Text"_s, u"Line2Font"_s, u"Line2Text"_s, u"Scale"_s,
                                           u"StayOnTop"_s, u"SubText1"_s, u"SubText2"_s, u"X"_s, u"Y"_s}));
    EXPECT_EQ(Section.value(u"X"_s).toInt(), 123);
    EXPECT_EQ(Section.value(u"Y"_s).toInt(), 45);
    EXPECT_EQ(Section.value(u"Line1Text"_s).toString(), u"期日"_s);
    EXPECT_FALSE(TMainFormAccess::InPreview(*A));
    EXPECT_EQ(A->size(), QSize(300, 100));
    // The window's text begins with Line1Text followed by a separator.
    EXPECT_EQ(A->ToString().left(5), u"期日 - "_s);
    EXPECT_EQ(EnabledItems(), ChildItems().size());
}

TEST_F(CommandsTest, CancelStoresNothingAndRestoresTheSavedPicture)
{
    TMainForm *A = OpenTask(IdA);
    // copy() keeps the picture apart from the buffer the preview is about to repaint.
    const QImage Before = TMainFormAccess::Buffer(*A).copy();
    const TConfigDialogDriver Driver([&](TConfigForm &Form) {
        Control<QComboBox>(Form, "cbScale").setCurrentIndex(8);
        Control<QLineEdit>(Form, "edSubText1").setText(u"sub"_s);
        // The preview follows the controls at once: half scale with a sub text gives 300 by 150.
        EXPECT_EQ(A->size(), QSize(300, 150));
        Control<QPushButton>(Form, "btnCancel").click();
    });
    A->ShowConfigDialog();

    // The task was never saved and Cancel saved nothing, so it has no section.
    EXPECT_FALSE(Stored().contains(IdA));
    EXPECT_FALSE(TMainFormAccess::InPreview(*A));
    EXPECT_EQ(A->size(), QSize(600, 200));
    EXPECT_EQ(TMainFormAccess::Buffer(*A), Before);
    EXPECT_EQ(A->windowOpacity(), 1.0);
    EXPECT_EQ(EnabledItems(), ChildItems().size());
}

TEST_F(CommandsTest, OtherWindowsAreDimmedWhileTheDialogRuns)
{
    TMainForm *A = OpenTask(IdA);
    TMainForm *B = OpenTask(IdB);
    TMainForm *C = OpenTask(IdC);
    bool Ran = false;
    const TConfigDialogDriver Driver([&](TConfigForm &Form) {
        Ran = true;
        // Qt keeps the opacity in 256 steps.
        EXPECT_NEAR(A->windowOpacity(), 0.5, 1.0 / 255);
        // The dialog's own task stays opaque; only the other tasks are dimmed.
        EXPECT_EQ(B->windowOpacity(), 1.0);
        EXPECT_NEAR(C->windowOpacity(), 0.5, 1.0 / 255);
        EXPECT_EQ(Form.windowOpacity(), 1.0);
        EXPECT_EQ(ChildItems().size(), 3 + 3 * 3);
        EXPECT_EQ(EnabledItems(), 0);
        Control<QPushButton>(Form, "btnCancel").click();
    });
    B->ShowConfigDialog();

    EXPECT_TRUE(Ran);
    for (const TMainForm *W : {A, B, C})
        EXPECT_EQ(W->windowOpacity(), 1.0);
    EXPECT_EQ(EnabledItems(), ChildItems().size());
}

TEST_F(CommandsTest, SettingsItemOpensTheDialog)
{
    TMainForm *A = OpenTask(IdA);
    const TConfigDialogDriver Driver;
    // Item 0 of a task's menu is the settings command.
    TMainFormAccess::Menu(*A)->actions().at(0)->trigger();
    EXPECT_EQ(Driver.Runs, 1);
    EXPECT_EQ(EnabledItems(), ChildItems().size());
}

TEST_F(CommandsTest, CloseAnsweredNoChangesNothing)
{
    TMainForm *A = OpenTask(IdA);
    // Saved first, so the store has a section whose survival can be checked.
    A->SaveConfig();
    const QJsonObject Before = Stored();
    int EnabledWhileAsked = -1;
    TAnswerer Answerer(mrNo, [&] { EnabledWhileAsked = EnabledItems(); });

    TMainFormAccess::Menu(*A)->actions().at(1)->trigger();
    DeleteReleasedForms();

    EXPECT_EQ(Answerer.Questions, QStringList{CloseQuestion});
    // Zero enabled items while asked: the menus are disabled for as long as the question stands.
    EXPECT_EQ(EnabledWhileAsked, 0);
    EXPECT_EQ(Stored(), Before);
    EXPECT_TRUE(Application().Forms().contains(A));
    // One open task gives three task menu items, so A's item is still there.
    EXPECT_EQ(TaskItems().size(), 3);
    EXPECT_EQ(EnabledItems(), ChildItems().size());
}

TEST_F(CommandsTest, CloseAnsweredYesRemovesTheTaskEverywhere)
{
    TMainForm *A = OpenTask(IdA);
    TMainForm *B = OpenTask(IdB);
    A->SaveConfig();
    B->SaveConfig();
    TAnswerer Answerer(mrYes);

    const QPointer<TMainForm> ClosedA(A);
    TMainFormAccess::Menu(*A)->actions().at(1)->trigger();
    // Off the list at once, destroyed later from the event loop.
    EXPECT_FALSE(Application().Forms().contains(A));
    // The answer Yes deletes the section at once, before the window is destroyed.
    EXPECT_FALSE(Stored().contains(IdA));
    EXPECT_EQ(EnabledItems(), ChildItems().size());
    DeleteReleasedForms();
    EXPECT_TRUE(ClosedA.isNull());
    ASSERT_EQ(TaskItems().size(), 3);
    // B's item now sits where A's was, after the two items that remain with no task open.
    EXPECT_EQ(TMainForm::FromMenuItem(TaskItems().at(2)), B);
    const std::vector<TDockMenuItem> Dock = DockItems();
    ASSERT_EQ(Dock.size(), 1u);
    // A dock item's Tag holds the address of its task window.
    EXPECT_EQ(Dock.front().Tag, reinterpret_cast<quintptr>(B));

    // The last window closes like any other; the application keeps its menus.
    const QPointer<TMainForm> ClosedB(B);
    TMainFormAccess::Menu(*B)->actions().at(1)->trigger();
    DeleteReleasedForms();
    EXPECT_TRUE(ClosedB.isNull());
    EXPECT_EQ(TaskItems().size(), 2);
    EXPECT_TRUE(DockItems().empty());
    EXPECT_EQ(Application().Forms(), QList<QWidget *>{Root});
    EXPECT_EQ(EnabledItems(), ChildItems().size());

    // The end of the run stores the positions of open windows only; none is left, so the store
    // stays empty.
    Application().DestroyForms();
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_EQ(Answerer.Questions.size(), 2);
}

// The real question, answered with the keyboard.
TEST(MessageDialogTest, ReturnAnswersYesAndEscapeNo)
{
    ASSERT_TRUE(SupportsMessageDialogService());
    for (const auto &[Key, Expected] : {std::pair{Qt::Key_Return, mrYes}, std::pair{Qt::Key_Escape, mrNo}}) {
        QString Title;
        QString Message;
        QStringList Buttons;
        // Fires inside the modal loop of MessageDialogSync: reads the shown box, then presses Key
        // on it.
        QTimer::singleShot(0, qApp, [&, Key = Key] {
            auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (Box == nullptr)
                qFatal("no question is shown");
            Title = Box->windowTitle();
            Message = Box->informativeText();
            for (QAbstractButton *Button : Box->buttons())
                Buttons.append(Button->text());
            QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
            QApplication::sendEvent(Box, &Press);
        });
        EXPECT_EQ(MessageDialogSync(CloseQuestion), Expected) << Key;
        EXPECT_EQ(Title, u"確認"_s);
        EXPECT_EQ(Message, CloseQuestion);
        EXPECT_EQ(Buttons, (QStringList{u"はい"_s, u"いいえ"_s}));
    }
}

// Quitting ends every modal loop at once: the windows still store their positions,
// and neither the edit nor the deletion that was under way is stored.
TEST_F(CommandsTest, QuitWhileTheSettingsDialogIsOpenStoresPositionsOnly)
{
    TMainForm *A = OpenTask(IdA);
    TMainForm *B = OpenTask(IdB);
    A->move(50, 60);
    B->move(70, 80);
    bool Shown = false;
    // Runs once the dialog is shown, inside its modal loop: edits two controls, then raises
    // SIGTERM there.
    TConfigForm::SetShownHook([&](TConfigForm &Form) {
        Shown = true;
        Control<QComboBox>(Form, "cbScale").setCurrentIndex(8);
        Control<QLineEdit>(Form, "edLine1Text").setText(u"zz"_s);
        std::raise(SIGTERM);
    });
    // Triggered from the event loop, so the dialog's modal loop runs inside Run.
    QTimer::singleShot(0, Root, [A] { TMainFormAccess::Menu(*A)->actions().at(0)->trigger(); });
    EXPECT_EQ(Application().Run(), 0);
    TConfigForm::SetShownHook({});
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Application().FormCount(), 0);
    // A was never saved before, so its section holds the two positions written at the end and none
    // of the edits.
    EXPECT_EQ(Stored().value(IdA).toObject().keys(), (QStringList{u"X"_s, u"Y"_s}));
    EXPECT_EQ(Loaded(IdA).X, 50);
    EXPECT_EQ(Loaded(IdB).Y, 80);
}

TEST_F(CommandsTest, QuitWhileTheColourPickerIsOpenStoresThePosition)
{
    TMainForm *A = OpenTask(IdA);
    A->move(50, 60);
    bool Shown = false;
    TConfigForm::SetShownHook([&](TConfigForm &Form) {
        Shown = true;
        // Queued before the click, so it fires inside the colour picker's own modal loop, which
        // the click enters.
        QTimer::singleShot(0, &Form, [] { std::raise(SIGTERM); });
        Control<QAbstractButton>(Form, "ComboColorBox1").click();
    });
    QTimer::singleShot(0, Root, [A] { TMainFormAccess::Menu(*A)->actions().at(0)->trigger(); });
    EXPECT_EQ(Application().Run(), 0);
    TConfigForm::SetShownHook({});
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Loaded(IdA).X, 50);
}

TEST_F(CommandsTest, QuitWhileTheCloseQuestionIsOpenKeepsTheTask)
{
    TMainForm *A = OpenTask(IdA);
    A->move(50, 60);
    A->SaveConfig();
    bool Asked = false;
    QTimer Poll;
    Poll.setInterval(0);
    // Checks on every pass of the event loop and raises SIGTERM once the close question is on
    // screen.
    QObject::connect(&Poll, &QTimer::timeout, Root, [&] {
        if (!Asked && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            Asked = true;
            std::raise(SIGTERM);
        }
    });
    Poll.start();
    QTimer::singleShot(0, Root, [A] { TMainFormAccess::Menu(*A)->actions().at(1)->trigger(); });
    EXPECT_EQ(Application().Run(), 0);
    Poll.stop();
    EXPECT_TRUE(Asked);
    // All thirteen keys remain: the close was never answered, so nothing was deleted.
    EXPECT_EQ(Stored().value(IdA).toObject().size(), 13);
    EXPECT_EQ(Loaded(IdA).X, 50);
}

// Without a tray the menus live on the task windows only: closing the last one ends
// the run rather than leave a program nothing can reach.
TEST_F(CommandsTest, ClosingTheLastWindowWithoutATrayEndsTheRun)
{
    if (!Root->MainMenu()->FallbackMenu())
        GTEST_SKIP() << "this platform has a system tray";
    TMainForm *A = OpenTask(IdA);
    TMainForm *B = OpenTask(IdB);
    A->SaveConfig();
    TAnswerer Answerer(mrYes);
    bool StillRunning = false;
    QTimer::singleShot(0, Root, [&] {
        TMainFormAccess::Menu(*A)->actions().at(1)->trigger();
        // Closing A while B is open must leave the application running.
        StillRunning = QCoreApplication::instance() != nullptr;
        // Closing B, the last task window, must end Run.
        QTimer::singleShot(0, Root, [B] { TMainFormAccess::Menu(*B)->actions().at(1)->trigger(); });
    });
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_TRUE(StillRunning);
    EXPECT_EQ(Answerer.Questions.size(), 2);
    // A's section was deleted, and B, never saved, leaves nothing either.
    EXPECT_TRUE(Stored().isEmpty());
}

// The question belongs to the task being closed, not to the window that was active: it
// blocks that task only, stands above the tasks kept on top, and its message stands on
// one line.
TEST_F(CommandsTest, TheCloseQuestionBelongsToTheTaskBeingClosed)
{
    TMainForm *A = OpenTask(IdA);
    TMainForm *B = OpenTask(IdB);
    // A is made active, so the question cannot take its owner from the active window.
    A->Activate();
    bool Asked = false;
    QTimer::singleShot(0, Root, [&] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (Box == nullptr)
            qFatal("no question is shown");
        Asked = true;
        EXPECT_EQ(Box->parentWidget(), B);
        EXPECT_EQ(Box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(Box->windowHandle()->transientParent(), B->windowHandle());
        EXPECT_TRUE(Box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(Box->windowTitle(), u"確認"_s);
        const auto *Message = Box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
        ASSERT_NE(Message, nullptr);
        EXPECT_EQ(Message->text(), CloseQuestion);
        // Wide enough for the whole message and lower than two lines: the text stands on one line.
        EXPECT_GE(Message->width(), Message->fontMetrics().horizontalAdvance(CloseQuestion));
        EXPECT_LT(Message->height(), 2 * Message->fontMetrics().lineSpacing());
        QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape answers No, so B stays open.
        QApplication::sendEvent(Box, &Escape);
    });
    TMainFormAccess::Menu(*B)->actions().at(1)->trigger();
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(Application().Forms().contains(B));
}

// The settings dialog blocks only its task, stands above the tasks kept on top, and a
// window manager that minimises it does not leave the program waiting for a hidden dialog.
TEST_F(CommandsTest, TheSettingsDialogBelongsToItsTaskAndComesBackWhenMinimised)
{
    TMainForm *A = OpenTask(IdA);
    bool Restored = false;
    const TConfigDialogDriver Driver([&](TConfigForm &Form) {
        EXPECT_EQ(Form.windowModality(), Qt::WindowModal);
        EXPECT_EQ(Form.windowHandle()->transientParent(), A->windowHandle());
        EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Minimised as a window manager might do it; processing events must bring the dialog back
        // visible.
        Form.setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(Form.isMinimized());
        QCoreApplication::processEvents();
        Restored = !Form.isMinimized() && Form.isVisible();
        Control<QPushButton>(Form, "btnCancel").click();
    });
    A->ShowConfigDialog();
    EXPECT_EQ(Driver.Runs, 1);
    EXPECT_TRUE(Restored);
}
