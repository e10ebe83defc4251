/*
 * Checks what a task window asks of the window system, using a fake that subclasses
 * TPlainWindowSystem and records each call instead of acting on it. The fixture installs the fake
 * before the application fixture sets up, keeps a raw pointer to it, and puts a plain window
 * system back after teardown. Each app test opens a task window and then reads the fake's records:
 * taskbar exclusion, the shape cut from the picture, click-through calls, and system moves started
 * by mouse drags. The last test uses the real Wayland window system on a bare QWindow and checks
 * its mask.
 */
#include "AppFixture.h"

#include "platform/base/PlainWindowSystem.h"
#include "platform/wayland/WaylandWindowSystem.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QStyleHints>
#include <QWindow>

#include <vector>

namespace {

// Records what the task windows ask of the window system; moves are handed over to it.
class TFakeWindowSystem final : public TPlainWindowSystem
{
public:
    // One call of ClickThroughSet, kept with both of its flags.
    struct TClickThrough
    {
        bool On;
        bool FlagsChanged;
    };

    bool BlendsTranslucentWindows() const override { return Blends; }
    Qt::WindowFlags ClickThroughFlags() const override
    {
        // These flags are what the form is expected to add for click-through; the second test
        // looks for BypassWindowManagerHint on the form to confirm that.
        return Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint;
    }
    void ClickThroughSet(QWindow &, bool On, bool FlagsChanged) override
    {
        ClickThrough.push_back({On, FlagsChanged});
    }
    void ShapeToPicture(QWindow &, const QImage &Picture, bool PassInput) override
    {
        // Only the picture's size and the PassInput flag are kept, and the first test compares
        // that size with the form's buffer.
        Shapes.push_back({Picture.size(), PassInput});
    }
    void KeepOutOfTaskbar(QWindow &Window) override { KeptOut.push_back(&Window); }
    bool StartSystemMove(QWindow &, QPointF PressAt) override
    {
        // Each call returns true and records the press point the form passed in.
        MovesFrom.push_back(PressAt);
        return true;
    }
    void CancelSystemMove(QWindow &) override { ++Cancels; }

    void SetBlends(bool Value)
    {
        // The value is stored before the signal, so anything that reacts by calling
        // BlendsTranslucentWindows reads the new value.
        Blends = Value;
        Q_EMIT BlendingChanged();
    }

    bool Blends = true;
    std::vector<TClickThrough> ClickThrough;
    std::vector<std::pair<QSize, bool>> Shapes;
    std::vector<QWindow *> KeptOut;
    std::vector<QPointF> MovesFrom;
    int Cancels = 0;
};

class WindowSystemTest : public AppTest
{
protected:
    void SetUp() override
    {
        // The raw pointer is taken before ownership moves into SetWindowSystem, and the fake is
        // installed before AppTest::SetUp runs.
        auto System = std::make_unique<TFakeWindowSystem>();
        Fake = System.get();
        SetWindowSystem(std::move(System));
        AppTest::SetUp();
    }

    void TearDown() override
    {
        AppTest::TearDown();
        // A plain window system replaces the fake after the base teardown, so nothing keeps using
        // the fake after this fixture is gone.
        SetWindowSystem(std::make_unique<TPlainWindowSystem>());
    }

    static void Send(QWidget &Window, QEvent::Type Type, QPointF At, Qt::MouseButtons Buttons)
    {
        // The button that changed is always the left one, and Buttons is the state after the
        // event. A release therefore passes Qt::NoButton.
        QMouseEvent Event(Type, At, Window.mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window, &Event);
    }

    TFakeWindowSystem *Fake = nullptr;
};

} // namespace

TEST_F(WindowSystemTest, ATaskWindowIsKeptOutOfTheTaskbarAndCutToItsPicture)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    ASSERT_EQ(Fake->KeptOut.size(), 1u);
    EXPECT_EQ(Fake->KeptOut[0], Form->windowHandle());
    ASSERT_FALSE(Fake->Shapes.empty());
    // The newest shape has the form buffer's size, and its false PassInput means the window still
    // takes input.
    EXPECT_EQ(Fake->Shapes.back().first, TMainFormAccess::Buffer(*Form).size());
    EXPECT_FALSE(Fake->Shapes.back().second);

    // A compositor that comes or goes changes which pixels show: the window is cut again.
    const std::size_t Before = Fake->Shapes.size();
    // Switching blending from true to false must re-cut the window exactly once.
    Fake->SetBlends(false);
    EXPECT_EQ(Fake->Shapes.size(), Before + 1);
}

TEST_F(WindowSystemTest, ClickThroughIsSetOnceAndCarriedIntoTheShape)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    // Click-through calls made while the task opened are dropped, so the counts below cover only
    // these calls.
    Fake->ClickThrough.clear();
    Form->SetIgnoresMouseEvents(true);
    // A repeated request still reaches the window system, but the second record below must have
    // FlagsChanged false.
    Form->SetIgnoresMouseEvents(true);
    ASSERT_EQ(Fake->ClickThrough.size(), 2u);
    EXPECT_TRUE(Fake->ClickThrough[0].On);
    EXPECT_TRUE(Fake->ClickThrough[0].FlagsChanged);
    EXPECT_FALSE(Fake->ClickThrough[1].FlagsChanged);
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::BypassWindowManagerHint));
    // The shape cut after click-through goes on carries PassInput true.
    EXPECT_TRUE(Fake->Shapes.back().second);

    Form->SetIgnoresMouseEvents(false);
    EXPECT_FALSE(Fake->ClickThrough.back().On);
    EXPECT_TRUE(Fake->ClickThrough.back().FlagsChanged);
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::BypassWindowManagerHint));
}

TEST_F(WindowSystemTest, OnlyADragPastTheDragDistanceIsHandedToTheWindowManager)
{
    TMainForm *Form = OpenTask(QStringLiteral("20261212103000001"));
    // If the distance is 10, a move of 9 starts nothing and a move of 12 starts a move.
    const int Distance = QGuiApplication::styleHints()->startDragDistance();
    const QPointF Press(40, 30);

    // A tap, and a wobble within the distance, start nothing.
    Send(*Form, QEvent::MouseButtonPress, Press, Qt::LeftButton);
    Send(*Form, QEvent::MouseMove, Press + QPointF(Distance - 1, 0), Qt::LeftButton);
    Send(*Form, QEvent::MouseButtonRelease, Press + QPointF(Distance - 1, 0), Qt::NoButton);
    // A tap followed by a small wobble starts no move and cancels none.
    EXPECT_TRUE(Fake->MovesFrom.empty());
    EXPECT_EQ(Fake->Cancels, 0);

    // Past it, the move starts from where the button went down; a release that still
    // reaches the window cancels it.
    Send(*Form, QEvent::MouseButtonPress, Press, Qt::LeftButton);
    Send(*Form, QEvent::MouseMove, Press + QPointF(Distance + 2, 0), Qt::LeftButton);
    ASSERT_EQ(Fake->MovesFrom.size(), 1u);
    // The move starts from the press point, not from the point where the drag passed the distance.
    EXPECT_EQ(Fake->MovesFrom[0], Press);
    Send(*Form, QEvent::MouseButtonRelease, Press + QPointF(Distance + 2, 0), Qt::NoButton);
    EXPECT_EQ(Fake->Cancels, 1);
}

// Qt 6.4's Wayland plugin sends no input region for Qt::WindowTransparentForInput: the
// window's mask has to leave the surface none.
TEST(WaylandWindowSystemTest, ClickThroughLeavesTheSurfaceNoInputRegion)
{
    // The window is never shown, and only its mask is read.
    TWaylandWindowSystem System;
    QWindow Window;
    Window.resize(100, 50);
    System.ClickThroughSet(Window, true, true);
    EXPECT_FALSE(Window.mask().isEmpty());
    // The mask is not empty, yet it covers none of the window's 100 by 50 area, so the surface is
    // left with no input region.
    EXPECT_FALSE(Window.mask().intersects(QRect(0, 0, 100, 50)));
    System.ClickThroughSet(Window, false, true);
    // Turning click-through off clears the mask again.
    EXPECT_TRUE(Window.mask().isEmpty());
    EXPECT_FALSE(System.ReportsWindowPositions());
}
