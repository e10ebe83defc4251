/*
 * Runs the real binary on X screens of several sizes and scale settings and checks where a stored
 * task window comes up. It also checks that the stored position is left as written, that a drag at
 * scale 2 stores screen pixels, and that task windows carry a caption and an icon. Each ScreenCase
 * gives a screen size, a scale from QT_SCALE_FACTOR or Xft.dpi, the stored X and Y, and the frame
 * the window must have. The fixture's constructor hands the screen size to E2eTest, so the display
 * has that size before any test body runs.
 */
#include "CaseName.h"
#include "E2eSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// One parameter row. At scale 1 a task window is 600 x 200, and the rows show it growing with the
// scale: 900 x 300 at 1.5 and 1200 x 400 at 2.
struct ScreenCase
{
    const char *name;
    // The size of the X screen the E2eTest server is started with, in its own pixels.
    QSize screen;
    const char *scaleFactor; // QT_SCALE_FACTOR, or none
    int xftDpi;              // 0: none
    // Written into the task's X and Y before the start, and expected back unchanged after the run,
    // wherever the window was shown.
    QPoint stored;
    QRect shown; // in the pixels of the X screen
};

// Lets gtest print a parameter by its name rather than by its bytes.
void PrintTo(const ScreenCase &c, std::ostream *os)
{
    *os << c.name;
}

// Windows out of reach are pulled wholly onto the screen. At 1280 x 800, a 600 x 200 window stored
// at 5000, 3000 comes up at 680, 600, which is 1280 - 600 and 800 - 200. The integer limits give
// 680 on x and 0 on y.
const ScreenCase ScreenCases[] = {
    {"scale 1", {1280, 800}, nullptr, 0, {100, 50}, {100, 50, 600, 200}},
    {"scale 1.5", {1920, 1200}, "1.5", 0, {300, 150}, {300, 150, 900, 300}},
    {"scale 2", {2560, 1600}, "2", 0, {100, 50}, {100, 50, 1200, 400}},
    {"Xft.dpi 192", {2560, 1600}, nullptr, 192, {100, 50}, {100, 50, 1200, 400}},
    {"right of and below the screen", {1280, 800}, nullptr, 0, {5000, 3000}, {680, 600, 600, 200}},
    {"left of and above the screen", {1280, 800}, nullptr, 0, {-2000, -500}, {0, 0, 600, 200}},
    {"a sliver in the corner", {1280, 800}, nullptr, 0, {1250, 790}, {680, 600, 600, 200}},
    {"the integer limits", {1280, 800}, nullptr, 0, {2147483647, -2147483647 - 1}, {680, 0, 600, 200}},
    // A grip is 24 logical pixels: 30 device pixels are one at scale 1, not at scale 2.
    {"within reach at scale 1, not at 2", {1280, 800}, "2", 0, {1250, 500}, {80, 400, 1200, 400}},
    {"partly off at scale 2, within reach", {1280, 800}, "2", 0, {900, 500}, {900, 500, 1200, 400}},
    {"off the screen at 1.5", {1920, 1200}, "1.5", 0, {5000, 5000}, {1020, 900, 900, 300}},
};

// The one task id that the parameterised test writes and reads back.
const QString Task = QStringLiteral("20261201090000000");

// Stored positions are pixels of the X screen at every scale; a task that would be out of
// reach comes up on the screen, and what is stored changes only when the user moves it.
class ScreenTest : public E2eTest, public ::testing::WithParamInterface<ScreenCase>
{
protected:
    // GetParam can be called in a TEST_P fixture's constructor, so each case gets an X server of
    // its own screen size.
    ScreenTest()
        : E2eTest(GetParam().screen)
    {
    }

    // Xft.dpi is set in the X resources before the process starts, so it is there when the process
    // starts up. The other Qt scaling variables are overridden so that only QT_SCALE_FACTOR or
    // Xft.dpi set the scale.
    std::unique_ptr<VomeltaRun> startScaled(const ScreenCase &c)
    {
        if (c.xftDpi) {
            // One resource line, for example "Xft.dpi:" a tab, then "192" and a newline.
            const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(c.xftDpi) + '\n';
            EXPECT_TRUE(client->setResources(resources));
        }
        auto run = std::make_unique<VomeltaRun>(server.display(), dir.path());
        run->setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), c.scaleFactor ? QString::fromLatin1(c.scaleFactor)
                                                                             : QString());
        run->setEnvironment(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QString());
        run->setEnvironment(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QString());
        run->setEnvironment(QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY"), QString());
        EXPECT_TRUE(run->start());
        return run;
    }

    QPoint storedPosition() const
    {
        // A missing task or key reads as 0, so a lost position fails the comparison rather than
        // the lookup.
        const QJsonObject task = storedPreferences().value(Task).toObject();
        return QPoint(task.value(QStringLiteral("X")).toInt(), task.value(QStringLiteral("Y")).toInt());
    }
};

TEST_P(ScreenTest, TheTaskComesUpWithinReachAndItsStoredPositionStays)
{
    const ScreenCase &c = GetParam();
    // Line2Text is an unrelated field that must come through the run untouched.
    writePreferences(QStringLiteral(R"({"%1": {"X": %2, "Y": %3, "Line2Text": "keep"}})")
                         .arg(Task)
                         .arg(c.stored.x())
                         .arg(c.stored.y())
                         .toUtf8());
    auto run = startScaled(c);
    EXPECT_EQ(waitForOnlyWindow(*run, c.shown).geometry, c.shown);
    endCleanly(*run);
    // Even rows whose window was pulled onto the screen, such as the one stored at 5000, 3000,
    // must still hold the position first written.
    EXPECT_EQ(storedPosition(), c.stored);
    EXPECT_EQ(storedPreferences().value(Task).toObject().value(QStringLiteral("Line2Text")).toString(),
              QStringLiteral("keep"));
}

// CaseName turns each row's name into the name of its test.
INSTANTIATE_TEST_SUITE_P(Scales, ScreenTest, ::testing::ValuesIn(ScreenCases), CaseName());

class ScaledDragTest : public E2eTest
{
protected:
    ScaledDragTest()
        : E2eTest(QSize(2560, 1600))
    {
    }
};

// A move at scale 2 is stored in the same pixels that the window was placed in.
TEST_F(ScaledDragTest, AWindowDraggedAtScaleTwoStoresWhereItStandsOnTheScreen)
{
    writePreferences(R"({"20261201090000000": {"X": 100, "Y": 50}})");
    auto run = std::make_unique<VomeltaRun>(server.display(), dir.path());
    run->setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    ASSERT_TRUE(run->start());
    // 600 x 200 at scale 2 is 1200 x 400 screen pixels, placed at the stored 100, 50 unchanged.
    const QRect placed(100, 50, 1200, 400);
    ASSERT_EQ(waitForOnlyWindow(*run, placed).geometry, placed);
    // Presses at 120, 300 inside the window and moves the pointer 60, 40 screen pixels.
    ASSERT_TRUE(drag(placed.topLeft() + QPoint(120, 300), QPoint(60, 40)));
    const QRect moved = placed.translated(60, 40);
    ASSERT_EQ(waitForOnlyWindow(*run, moved).geometry, moved) << "the window did not follow the drag";
    endCleanly(*run);
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261201090000000")).toObject();
    // 100 + 60 and 50 + 40: the move is stored in screen pixels, not divided by the scale.
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 160);
    EXPECT_EQ(task.value(QStringLiteral("Y")).toInt(), 90);
}

class WindowNameTest : public E2eTest
{
};

// Taskbars, pagers and window switchers tell the windows apart by their names and icons.
TEST_F(WindowNameTest, TaskWindowsCarryTheApplicationsIconAndTheirTasksCaption)
{
    // The second task has no Line1Text, so its caption must start with the default "納期", the same
    // default StartupTest expects.
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 10, "Line1Text": "締切", "Deadline": "2027/04/01"},
                         "20261201090000001": {"X": 10, "Y": 400, "Deadline": "2027/05/02"}})");
    auto run = start();
    std::vector<XWindow> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = client->windowsOf(run->pid());
        return windows.size() == 2;
    }));
    // Sorted by y so that windows[0] is the task stored at Y 10 and windows[1] the one at Y 400.
    std::sort(windows.begin(), windows.end(),
              [](const XWindow &a, const XWindow &b) { return a.geometry.y() < b.geometry.y(); });
    // startsWith leaves room for whatever the caption carries after the Line1Text and the
    // Deadline.
    EXPECT_TRUE(QString::fromUtf8(client->text(windows[0].id, "_NET_WM_NAME"))
                    .startsWith(QStringLiteral("締切 - 2027/04/01")));
    EXPECT_TRUE(QString::fromUtf8(client->text(windows[1].id, "_NET_WM_NAME"))
                    .startsWith(QStringLiteral("納期 - 2027/05/02")));
    for (const XWindow &w : windows) {
        // Width, height, then that many pixels: at least one size of the icon.
        const QList<quint32> icon = client->values(w.id, "_NET_WM_ICON", "CARDINAL");
        ASSERT_GE(icon.size(), 2);
        EXPECT_GT(icon[0], 0u);
        // For a 16 x 16 icon that is at least 2 + 256 values. The size_t casts make the product of
        // width and height in size_t.
        EXPECT_GE(std::size_t(icon.size()), 2 + std::size_t(icon[0]) * icon[1]);
    }
    endCleanly(*run);
}

} // namespace
