#include "SessionFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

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
// stores the same place again, with no frame offset creeping in from run to run.
TEST_P(DesktopTest, TaskKeepsItsStoredPlaceAcrossARun)
{
    writePreferences(R"({"20261201090000000": {"X": 140, "Y": 120, "Line2Text": "keep"}})");
    auto run = start();
    // Fluxbox's toolbar is a tray too: the icon is one more window of the process.
    std::vector<XWindow> windows;
    const bool placed = waitUntil([&] {
        windows = client->windowsOf(run->pid());
        return std::any_of(windows.begin(), windows.end(),
                           [](const XWindow &w) { return w.geometry == QRect(140, 120, 600, 200); });
    });
    EXPECT_TRUE(placed) << "the process's windows: " << describe(windows);
    endCleanly(*run);
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261201090000000")).toObject();
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 140);
    EXPECT_EQ(task.value(QStringLiteral("Y")).toInt(), 120);
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("keep"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, DesktopTest, ::testing::ValuesIn(EverySession), sessionName);

} // namespace
