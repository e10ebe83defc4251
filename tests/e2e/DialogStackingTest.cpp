#include "SessionFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Where OK and キャンセル lie in the settings dialog's client area.
const QPoint OkButton(369 + 40, 277 + 11);
const QPoint CancelButton(273 + 40, 277 + 11);

// The modal dialogs of the task commands under the window managers that users run: above
// every task window kept on top, reachable, attached to their task, with a bare title.
class DialogStackingTest : public SessionFixture, public ::testing::WithParamInterface<Session>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    }

    std::string describeStacking(const VomeltaRun &run, const XWindow &dialog, const std::vector<XWindow> &tasks) const
    {
        std::string text = "dialog at " + std::to_string(stackingIndex(run, dialog.id)) + ", tasks at";
        for (const XWindow &t : tasks)
            text += " " + std::to_string(stackingIndex(run, t.id));
        return text;
    }

    // The window's frame stands above every given task window's frame.
    bool standsAbove(const VomeltaRun &run, const XWindow &dialog, const std::vector<XWindow> &tasks) const
    {
        const qsizetype at = stackingIndex(run, dialog.id);
        return at >= 0 && std::all_of(tasks.begin(), tasks.end(), [&](const XWindow &t) {
                   return stackingIndex(run, t.id) < at;
               });
    }
};

TEST_P(DialogStackingTest, SettingsDialogOpensAboveTheTasksCentredAndTakesTheClickOnOk)
{
    // Both tasks are kept on top (the default) and cover the middle of the screen, where
    // the dialog opens, OK included.
    writePreferences(R"({"20261201090000000": {"X": 400, "Y": 380, "Line2Text": "first"},
        "20261202090000000": {"X": 300, "Y": 220, "Line2Text": "second"}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 2);
    ASSERT_EQ(tasks.size(), 2u);
    const XWindow first = byPlace(tasks, QPoint(400, 380));

    chooseTaskCommand(*run, tasks, first, 0, 0);
    const std::optional<XWindow> dialog = waitForTitled(*run, "設定");
    ASSERT_TRUE(dialog) << "no settings dialog";

    EXPECT_EQ(client->text(dialog->id, "WM_NAME"), "設定");
    // Move only: no close, minimise or zoom function, a border and a title.
    EXPECT_EQ(client->values(dialog->id, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS"), (QList<quint32>{3, 4, 10, 0, 0}));
    const QList<QByteArray> allowed = client->atomNames(dialog->id, "_NET_WM_ALLOWED_ACTIONS");
    // Openbox keeps its buttons whatever the hints say, xfwm4 its close button (which
    // cancels); fluxbox follows them all.
    if (GetParam().wm != WindowManager::Openbox) {
        for (const char *action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(allowed.contains(action)) << allowed.join(' ').toStdString();
    }
    if (GetParam().wm == WindowManager::Fluxbox) {
        EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_CLOSE")) << allowed.join(' ').toStdString();
    }
    EXPECT_EQ(client->values(dialog->id, "WM_TRANSIENT_FOR", "WINDOW"), QList<quint32>{first.id});

    EXPECT_TRUE(waitUntil([&] { return standsAbove(*run, *dialog, tasks); })) << "a task window covers the dialog: " << describeStacking(*run, *dialog, tasks);

    // Centred by its outer size, frame and title bar included, where the window manager
    // tells the frame before the window is shown; by its client size elsewhere.
    const QRect area = client->workArea();
    // Fluxbox announces the frame request but answers it only once the window is mapped.
    const bool framedBeforeShown = GetParam().wm != WindowManager::Fluxbox;
    quint32 toplevel = dialog->id;
    waitUntil([&] {
        for (const XWindow &w : client->windowsOf(run->pid()))
            if (w.id == dialog->id)
                toplevel = w.toplevel;
        return GetParam().wm == WindowManager::None || toplevel != dialog->id;
    });
    const QRect frame = client->geometry(framedBeforeShown ? toplevel : dialog->id);
    EXPECT_EQ(frame.topLeft(), QPoint(area.left() + (area.width() - frame.width()) / 2,
                                      area.top() + (area.height() - frame.height()) / 2))
        << "frame " << frame.width() << "x" << frame.height();

    const QPoint origin = client->geometry(dialog->id).topLeft();
    ASSERT_TRUE(click(origin + OkButton));
    EXPECT_TRUE(waitUntil([&] { return windowsBesides(*run, tasks).empty(); })) << "OK did not close the dialog";
    EXPECT_TRUE(waitUntil([&] {
        return storedPreferences().value(QStringLiteral("20261201090000000")).toObject().size() == 13;
    })) << "OK stored nothing";
    endCleanly(*run);
}

TEST_P(DialogStackingTest, CloseQuestionStandsOverTheTaskBeingClosed)
{
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5},
        "20261202090000000": {"X": 700, "Y": 480, "Scale": 0.5}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 2);
    ASSERT_EQ(tasks.size(), 2u);
    const XWindow first = byPlace(tasks, QPoint(10, 20));
    const XWindow second = byPlace(tasks, QPoint(700, 480));

    // The menu is opened from the first task, which is then the active one; the second closes.
    chooseTaskCommand(*run, tasks, first, 1, 1);
    const std::optional<XWindow> question = waitForTitled(*run, "確認");
    ASSERT_TRUE(question) << "no question was asked";
    EXPECT_EQ(client->text(question->id, "WM_NAME"), "確認");
    EXPECT_EQ(client->values(question->id, "WM_TRANSIENT_FOR", "WINDOW"), QList<quint32>{second.id});
    const QRect box = client->geometry(question->id);
    EXPECT_TRUE(box.contains(second.geometry.center())) << "the question stands at " << box.x() << "," << box.y();
    EXPECT_TRUE(waitUntil([&] { return standsAbove(*run, *question, tasks); })) << "a task window covers the question: " << describeStacking(*run, *question, tasks);

    // Return answers yes: the question has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return client->inputFocus() == question->id; })) << "the question has no focus";
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    const std::vector<XWindow> left = waitForTasks(*run, 1);
    ASSERT_EQ(left.size(), 1u) << "the second task did not close";
    EXPECT_EQ(left[0].id, first.id);
    endCleanly(*run);
    EXPECT_EQ(storedPreferences().keys(), QStringList{QStringLiteral("20261201090000000")});
}

// Click-through tasks are no window manager's to stack, and one kept on top is raised by
// the program itself: while a dialog waits it goes beneath the dialog, and afterwards back
// on top. Click-through needs a tray.
class ClickThroughStackingTest : public DialogStackingTest
{
};

TEST_P(ClickThroughStackingTest, ClickThroughTaskGoesBeneathTheDialogAndBackOnTop)
{
    writePreferences(R"({"20261201090000000": {"X": 340, "Y": 300, "IgnoreClick": true},
        "20261202090000000": {"X": 0, "Y": 0, "Scale": 0.5}})");
    auto run = start();
    const std::vector<XWindow> tasks = waitForTasks(*run, 2);
    ASSERT_EQ(tasks.size(), 2u);
    const XWindow through = byPlace(tasks, QPoint(340, 300));
    const XWindow edited = byPlace(tasks, QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return stackingIndex(*run, through.id) > stackingIndex(*run, edited.id); }))
        << "the click-through task is not on top";

    chooseTaskCommand(*run, tasks, edited, 1, 0);
    const std::optional<XWindow> dialog = waitForTitled(*run, "設定");
    ASSERT_TRUE(dialog) << "no settings dialog";
    EXPECT_TRUE(waitUntil([&] { return standsAbove(*run, *dialog, {through}); }))
        << "the click-through task covers the dialog: " << describeStacking(*run, *dialog, {through});

    ASSERT_TRUE(click(client->geometry(dialog->id).topLeft() + CancelButton));
    EXPECT_TRUE(waitUntil([&] { return windowsBesides(*run, tasks).empty(); })) << "キャンセル did not close the dialog";
    EXPECT_TRUE(waitUntil([&] { return stackingIndex(*run, through.id) > stackingIndex(*run, edited.id); }))
        << "the click-through task did not go back on top";
    endCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ClickThroughStackingTest,
                         ::testing::Values(Session{WindowManager::Openbox, Compositor::None, TrayHost::Tint2},
                                           Session{WindowManager::Openbox, Compositor::Picom, TrayHost::Tint2},
                                           Session{WindowManager::Fluxbox, Compositor::None},
                                           Session{WindowManager::Xfwm4, Compositor::None, TrayHost::Trayer}),
                         sessionName);

INSTANTIATE_TEST_SUITE_P(Sessions, DialogStackingTest,
                         ::testing::Values(Session{WindowManager::None, Compositor::None},
                                           Session{WindowManager::Openbox, Compositor::None},
                                           Session{WindowManager::Openbox, Compositor::Picom},
                                           Session{WindowManager::Fluxbox, Compositor::None},
                                           Session{WindowManager::Xfwm4, Compositor::None},
                                           Session{WindowManager::Xfwm4, Compositor::Xfwm4}),
                         sessionName);

} // namespace
