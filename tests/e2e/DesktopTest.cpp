#include "SessionFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

std::string describe(const std::vector<XWindow> &windows)
{
    std::string text;
    for (const XWindow &w : windows)
        text += QStringLiteral("[%1,%2 %3x%4] ")
                    .arg(w.geometry.x())
                    .arg(w.geometry.y())
                    .arg(w.geometry.width())
                    .arg(w.geometry.height())
                    .toStdString();
    return text.empty() ? std::string("none") : text;
}

// The real binary under the window managers and compositors that users run.
class DesktopTest : public SessionFixture, public ::testing::WithParamInterface<Session>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startSession(GetParam()));
    }
};

// A window manager frames the task window; the task stays where it was stored and
// stores the same place again, with no frame offset creeping in from run to run. A task
// that the user left with 280 of its 600 pixels on the screen can still be dragged by
// its picture: it stays there too.
TEST_P(DesktopTest, TaskKeepsItsStoredPlaceAcrossARun)
{
    writePreferences(R"({"20261201090000000": {"X": 140, "Y": 120, "Line2Text": "keep"},
        "20261202090000000": {"X": 1000, "Y": 450}})");
    // Mutter and metacity show a window that fits on the screen wholly on it when they map
    // it, and refuse every request of the program to put it back; its place stays stored.
    const WindowManager wm = GetParam().wm;
    const QRect halfPlace = wm == WindowManager::Mutter || wm == WindowManager::Metacity ? QRect(680, 450, 600, 200)
                                                                                         : QRect(1000, 450, 600, 200);
    auto run = start();
    // Fluxbox's toolbar is a tray too: the icon is one more window of the process.
    std::vector<XWindow> windows;
    const auto standsAt = [&](const QRect &place) {
        return std::any_of(windows.begin(), windows.end(), [&](const XWindow &w) { return w.geometry == place; });
    };
    const bool placed = waitUntil([&] {
        windows = client->windowsOf(run->pid());
        return standsAt(QRect(140, 120, 600, 200)) && standsAt(halfPlace);
    });
    EXPECT_TRUE(placed) << "the process's windows: " << describe(windows);
    endCleanly(*run);
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261201090000000")).toObject();
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 140);
    EXPECT_EQ(task.value(QStringLiteral("Y")).toInt(), 120);
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("keep"));
    const QJsonObject half = storedPreferences().value(QStringLiteral("20261202090000000")).toObject();
    EXPECT_EQ(half.value(QStringLiteral("X")).toInt(), 1000);
    EXPECT_EQ(half.value(QStringLiteral("Y")).toInt(), 450);
}

INSTANTIATE_TEST_SUITE_P(Sessions, DesktopTest, ::testing::ValuesIn(EverySession), sessionName);
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest,
                         ::testing::ValuesIn(EveryDesktop + FirstOtherDesktop, std::end(EveryDesktop)), sessionName);

} // namespace
