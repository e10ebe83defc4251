/*
 * Tests Placement, which turns a stored window position into one where the window can be reached
 * and converts between device and logical pixels. The pure functions are driven by tables, each
 * row traced by name. Two fixture tests then use the offscreen screen. They check that a task
 * window stored off screen is shown on it, while its Left/Top and saved position keep the stored
 * values. They also check that growing a window moves it back only from out of reach, and only if
 * the user has not moved it.
 */
#include "AppFixture.h"

#include "platform/base/Placement.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QWindow>

#include <limits>

namespace {

using Placement::TScreenArea;

// The ends of the int range, used to see results for stored values as far off as they can be.
constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();

TEST(PlacementTest, AWindowIsShownWhereItCanBeReached)
{
    // Each area is a rectangle, an origin and a pixel ratio. The second pair gives a screen with a
    // panel above it and a denser screen to its right.
    const TScreenArea One{QRect(0, 0, 1280, 800), QPoint(0, 0), 1.0};
    // A panel on top, and a second screen to the right at twice the density.
    const TScreenArea Left{QRect(0, 30, 1920, 1050), QPoint(0, 0), 1.0};
    const TScreenArea Right{QRect(1920, 0, 2560, 1440), QPoint(1920, 0), 2.0};
    const std::vector<TScreenArea> Single{One}, Pair{Left, Right}, None;
    // A picture painted only in its right half, and one painted in a 10 x 10 square.
    const QList<QRect> RightHalf{QRect(300, 0, 300, 200)};
    const QList<QRect> Dot{QRect(0, 0, 10, 10)};
    // Screens refers to the vectors above, which outlive the table.
    struct
    {
        const char *Name;
        const std::vector<TScreenArea> &Screens;
        QPoint Stored;
        QSize Size;
        QList<QRect> Painted;
        QPoint Shown;
    } const Cases[] = {
        {"inside", Single, {100, 50}, {600, 200}, {}, {100, 50}},
        {"half out to the right", Single, {980, 50}, {600, 200}, {}, {980, 50}},
        {"280 of 600 pixels left on the screen", Single, {1000, 600}, {600, 200}, {}, {1000, 600}},
        {"a grip left on the screen", Single, {1256, 776}, {600, 200}, {}, {1256, 776}},
        {"less than a grip in the corner", Single, {1257, 776}, {600, 200}, {}, {680, 600}},
        {"a sliver in the corner", Single, {1250, 790}, {600, 200}, {}, {680, 600}},
        {"only unpainted pixels on the screen", Single, {1000, 600}, {600, 200}, RightHalf, {680, 600}},
        {"painted pixels on the screen", Single, {-200, 600}, {600, 200}, RightHalf, {-200, 600}},
        {"a small picture wholly on the screen", Single, {1270, 790}, {600, 200}, Dot, {1270, 790}},
        {"a small picture partly off", Single, {1271, 790}, {600, 200}, Dot, {680, 600}},
        {"below", Single, {100, 5000}, {600, 200}, {}, {100, 600}},
        {"far left and up", Single, {-4000, -900}, {600, 200}, {}, {0, 0}},
        {"largest integers", Single, {Max, Max}, {600, 200}, {}, {680, 600}},
        {"smallest integers", Single, {Min, Min}, {600, 200}, {}, {0, 0}},
        {"larger than the screen", Single, {Max, 300}, {6000, 4000}, {}, {0, 0}},
        {"larger, top-left shown", Single, {-100, -100}, {6000, 4000}, {}, {-100, -100}},
        {"under the panel", Pair, {10, 0}, {600, 200}, {}, {10, 0}},
        {"above the panel", Pair, {10, -180}, {600, 200}, {}, {10, 30}},
        {"between the two", Pair, {1700, 100}, {600, 200}, {}, {1700, 100}},
        {"on the dense one", Pair, {3000, 700}, {600, 200}, {}, {3000, 700}},
        // A grip there is 48 device pixels wide.
        {"a grip on the dense one's edge", Pair, {4432, 700}, {600, 200}, {}, {4432, 700}},
        {"off the dense one's edge", Pair, {4440, 700}, {600, 200}, {}, {3280, 700}},
        {"below both, nearer the dense one", Pair, {3000, 9000}, {600, 200}, {}, {3000, 1040}},
        {"no screens", None, {Max, Min}, {600, 200}, {}, {Placement::CoordinateLimit, -Placement::CoordinateLimit}},
    };
    // On the 1280 x 800 screen with a 600 x 200 window, (1256, 776) leaves 24 pixels each way on
    // screen and is kept, while (1257, 776) leaves 23 and goes to (1280 - 600, 800 - 200) = (680,
    // 600). Only an off axis is clamped: (100, 5000) becomes (100, 600). With RightHalf at (1000,
    // 600), only columns 0 to 279 are on screen and all are unpainted, so the window moves. At
    // (-200, 600), painted columns 300 to 599 are visible, so it stays. A Dot must lie wholly on
    // screen.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Placement::Reachable(Case.Stored, Case.Size, Case.Screens, Case.Painted), Case.Shown);
    }
}

TEST(PlacementTest, DeviceAndLogicalPixelsConvertAsQtMapsThem)
{
    struct
    {
        TScreenArea Screen;
        QPoint Device;
        QPoint Logical;
        QPoint Back;
    } const Cases[] = {
        {{QRect(0, 0, 1280, 800), QPoint(0, 0), 1.0}, {300, 150}, {300, 150}, {300, 150}},
        {{QRect(0, 0, 2560, 1600), QPoint(0, 0), 2.0}, {300, 150}, {150, 75}, {300, 150}},
        {{QRect(0, 0, 2560, 1600), QPoint(0, 0), 2.0}, {301, -3}, {151, -2}, {302, -4}},
        {{QRect(0, 0, 1920, 1200), QPoint(0, 0), 1.5}, {300, 151}, {200, 101}, {300, 152}},
        {{QRect(1920, 0, 2560, 1440), QPoint(1920, 0), 2.0}, {2020, 40}, {1970, 20}, {2020, 40}},
        {{QRect(0, 0, 1280, 800), QPoint(0, 0), 0.5}, {Max, Min}, {Placement::CoordinateLimit, -Placement::CoordinateLimit},
         {Placement::CoordinateLimit / 2, -Placement::CoordinateLimit / 2}},
    };
    // Device to logical divides the offset from the origin by the ratio and rounds half away from
    // zero, so at ratio 2 (301, -3) gives (151, -2). The way back multiplies, giving (302, -4), so
    // a round trip may move a point by one. At 1.5, 151 gives 101, then 151.5, which rounds to
    // 152. Int extremes are clamped to CoordinateLimit first.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Screen.Ratio << " " << Case.Device.x() << "," << Case.Device.y());
        EXPECT_EQ(Placement::ToLogical(Case.Device, Case.Screen), Case.Logical);
        EXPECT_EQ(Placement::ToDevice(Case.Logical, Case.Screen), Case.Back);
    }
}

} // namespace

using Access = TMainFormAccess;

// The offscreen platform has one screen of 800 x 800 at scale 1 here. Where the window is
// shown to be reachable is not stored; a move that the window system reports once the
// window is shown (the window manager's keyboard move, a tool) is the user's, and is.
TEST_F(AppTest, AWindowOffEveryScreenIsShownOnOneAndKeepsItsStoredPositionUntilMoved)
{
    // The expected positions assume this single 800 x 800 screen, so the test stops if the
    // offscreen screen differs.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    struct
    {
        int X, Y;
        QPoint Shown;
    } const Cases[] = {
        {100, 50, {100, 50}},
        {5000, 3000, {200, 600}},
        {-2000, 100, {0, 100}},
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), {200, 0}},
    };
    for (const auto &Case : Cases) {
        // Each stored position is tried twice. Left untouched, pos() shows the reachable spot
        // while Left/Top and the saved values keep the stored ones. Moved by (7, 9) through the
        // window system, the new spot is what is stored.
        for (const bool Moved : {false, true}) {
            SCOPED_TRACE(testing::Message() << Case.X << "," << Case.Y << (Moved ? " moved" : ""));
            TConfig Config = Loaded(QStringLiteral("20261212103000001"));
            Config.X = Case.X;
            Config.Y = Case.Y;
            Config.Save(false);
            TMainForm *Form = OpenTask(Config);
            EXPECT_EQ(Form->pos(), Case.Shown);
            EXPECT_EQ(Form->Left(), Case.X);
            EXPECT_EQ(Form->Top(), Case.Y);
            // Waits at most 100 rounds of event processing for exposure, so that setPosition goes
            // through the window system as a user's move would.
            for (int Round = 0; Round < 100 && !Form->windowHandle()->isExposed(); ++Round)
                QCoreApplication::processEvents();
            ASSERT_TRUE(Form->windowHandle()->isExposed());
            const QPoint Now = Moved ? Case.Shown + QPoint(7, 9) : Case.Shown;
            if (Moved) {
                Form->windowHandle()->setPosition(Now);
                QCoreApplication::processEvents();
                EXPECT_EQ(Form->pos(), Now);
            }
            const QPoint Expected = Moved ? Now : QPoint(Case.X, Case.Y);
            EXPECT_EQ(Form->Left(), Expected.x());
            // Destroying the forms writes the position that the lines after it read back. StartRun
            // then begins again, so the next case opens a window of its own.
            Application().DestroyForms();
            const TConfig Stored = Loaded(QStringLiteral("20261212103000001"));
            EXPECT_EQ(Stored.X, Expected.x());
            EXPECT_EQ(Stored.Y, Expected.y());
            StartRun();
        }
    }
}

// A window that grows past the screen's edge stays while the user can still take hold of
// its picture; one that grows from out of reach comes onto the screen, unless the user
// moved it.
TEST_F(AppTest, AWindowThatGrowsOffTheScreenComesBackOnlyOutOfReachUnlessTheUserMovedIt)
{
    // At (300, 720) and half scale, growing by preview to full scale keeps the position, because
    // its picture can still be grabbed. After SetTop(790), less than a grip is on screen, so it
    // shows at (300, 700). Growing from there brings it to (200, 600), and going back to 720
    // restores that exactly.
    TConfig Config = Loaded(QStringLiteral("20261212103000001"));
    Config.X = 300;
    Config.Y = 720;
    Config.SetScale(0.5f);
    TMainForm *Form = OpenTask(Config);
    EXPECT_EQ(Form->pos(), QPoint(300, 720));
    TConfig Large = Config;
    Large.SetScale(1.0f);
    Form->UpdatePreview(Large);
    EXPECT_EQ(Form->pos(), QPoint(300, 720));
    Form->FinishPreview();
    // 10 of its pixels in height on the screen: less than a grip.
    Form->SetTop(790);
    EXPECT_EQ(Form->pos(), QPoint(300, 700));
    Form->UpdatePreview(Large);
    EXPECT_EQ(Form->pos(), QPoint(200, 600));
    Form->FinishPreview();
    Form->SetTop(720);
    EXPECT_EQ(Form->pos(), QPoint(300, 720));
    EXPECT_EQ(Form->Top(), 720);

    // A move through QWidget::move counts as the user's, so a later grow leaves the window where
    // it is, and Left/Top follow the move.
    Form->move(310, 320);
    Form->UpdatePreview(Large);
    EXPECT_EQ(Form->pos(), QPoint(310, 320));
    EXPECT_EQ(Form->Left(), 310);
    EXPECT_EQ(Form->Top(), 320);
}
