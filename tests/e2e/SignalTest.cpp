#include "CaseName.h"
#include "E2eSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

namespace {

enum class Ending { Hangup, DisplayGone };

struct EndingCase
{
    Ending ending;
    const char *name;
};

void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.name;
}

// The run ends without Ctrl+Q: a hang-up (the terminal or the session closed) or the
// X server going away (an X logout). A task dragged before keeps where it was left.
class SignalTest : public E2eTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(SignalTest, ADraggedPositionIsStored)
{
    writePreferences(R"({"20261202090000000": {"X": 400, "Y": 300, "SubText1": "s", "Scale": 0.35,
        "Line2Text": "keep"}})");
    auto run = start();
    const QRect placed(400, 300, 209, 104);
    ASSERT_EQ(waitForOnlyWindow(*run, placed).geometry, placed);
    // On the bar: without a compositor only painted pixels take the press.
    ASSERT_TRUE(drag(placed.topLeft() + QPoint(100, 60), QPoint(50, 40)));
    const QRect moved = placed.translated(50, 40);
    ASSERT_EQ(waitForOnlyWindow(*run, moved).geometry, moved) << "the window did not follow the drag";

    if (GetParam().ending == Ending::Hangup) {
        ::kill(pid_t(run->pid()), SIGHUP);
        ASSERT_TRUE(run->waitForEnd(15000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0) << run->standardError().toStdString();
    } else {
        client.reset();
        server.kill();
        ASSERT_TRUE(run->waitForEnd(15000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << run->standardError().toStdString();
    }
    const QJsonObject task = storedPreferences().value(QStringLiteral("20261202090000000")).toObject();
    EXPECT_EQ(task.value(QStringLiteral("X")).toInt(), 450);
    EXPECT_EQ(task.value(QStringLiteral("Y")).toInt(), 340);
    EXPECT_EQ(task.value(QStringLiteral("Line2Text")).toString(), QStringLiteral("keep"));
}

INSTANTIATE_TEST_SUITE_P(Endings, SignalTest,
                         ::testing::Values(EndingCase{Ending::Hangup, "hangup"},
                                           EndingCase{Ending::DisplayGone, "display_gone"}),
                         CaseName());

} // namespace
