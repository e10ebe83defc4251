#include "CaseName.h"
#include "E2eSupport.h"
#include "WaylandSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct WaylandCase
{
    const char *name;
    bool xwayland;
    const char *platform; // QT_QPA_PLATFORM, or none
    QStringList arguments;
    const char *display; // DISPLAY when there is no XWayland, or none
    bool onX;
};

void PrintTo(const WaylandCase &c, std::ostream *os)
{
    *os << c.name;
}

const WaylandCase WaylandCases[] = {
    {"XWayland offered, nothing chosen", true, nullptr, {}, nullptr, true},
    {"XWayland offered, QT_QPA_PLATFORM=wayland", true, "wayland", {}, nullptr, false},
    {"XWayland offered, -platform wayland", true, nullptr, {QStringLiteral("-platform"), QStringLiteral("wayland")},
     nullptr, false},
    {"Wayland alone", false, nullptr, {}, nullptr, false},
    {"an X display that does not answer", false, nullptr, {}, ":65000", false},
};

// Two tasks, one click-through, one at the integer limit: a Wayland window cannot learn
// where it stands, so what is stored must come back as it was.
const QByteArray Stored = R"({
    "20261201090000000": {"X": 300, "Y": 200, "IgnoreClick": true, "Line2Text": "a"},
    "20261201090000001": {"X": 2147483647, "Y": -5, "Line2Text": "b"}})";

// The real binary in a headless weston session, with and without XWayland.
class WaylandTest : public ::testing::TestWithParam<WaylandCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("vomelta")));
        QFile file(dir.filePath(QStringLiteral("vomelta/vomelta.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Stored);
    }

    QJsonObject storedPreferences() const
    {
        QFile file(dir.filePath(QStringLiteral("vomelta/vomelta.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // What libwayland traces of the client's requests (WAYLAND_DEBUG).
    QByteArray trace() const
    {
        QFile file(dir.filePath(QStringLiteral("stderr")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_P(WaylandTest, RunsOnX11WhereOfferedAndStoresNoPositionItWasNotTold)
{
    const WaylandCase &c = GetParam();
    Weston weston(c.xwayland);
    ASSERT_FALSE(weston.socket().isEmpty()) << "weston did not come up";
    ASSERT_EQ(weston.xDisplay().isEmpty(), !c.xwayland);

    VomeltaRun run(c.xwayland ? weston.xDisplay() : QString(), dir.path());
    run.setEnvironment(QStringLiteral("DISPLAY"),
                       c.xwayland ? weston.xDisplay() : c.display ? QString::fromLatin1(c.display) : QString());
    run.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), weston.socket());
    run.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), c.platform ? QString::fromLatin1(c.platform) : QString());
    run.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    run.setEnvironment(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    run.setArguments(c.arguments);
    run.setStandardErrorFile(dir.filePath(QStringLiteral("stderr")));
    ASSERT_TRUE(run.start());

    if (c.onX) {
        EXPECT_TRUE(waitUntil([&] { return mappedXWindowsOf(weston.xDisplay(), run.pid()) == 2; }))
            << "the task windows did not come up on XWayland";
        EXPECT_FALSE(trace().contains("xdg_toplevel"));
    } else {
        // Both windows made as Wayland toplevels, named by their tasks; the click-through one
        // with an input region that takes no pointer events.
        EXPECT_TRUE(waitUntil([&] { return trace().count(".set_title(\"納期 - ") == 2; }))
            << "the task windows did not come up on Wayland";
        EXPECT_TRUE(trace().contains(".add(-1, -1, 1, 1)"));
        EXPECT_TRUE(trace().contains(".set_input_region(wl_region@"));
        if (c.xwayland) {
            EXPECT_EQ(mappedXWindowsOf(weston.xDisplay(), run.pid()), 0);
        }
    }
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(run.terminate());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << trace().right(3000).toStdString();
    EXPECT_EQ(run.exitCode(), 0) << trace().right(3000).toStdString();
    EXPECT_EQ(storedPreferences(), QJsonDocument::fromJson(Stored).object());
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandTest, ::testing::ValuesIn(WaylandCases), CaseName());

} // namespace
