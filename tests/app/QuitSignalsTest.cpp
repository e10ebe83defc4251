/*
 * Checks that TQuitSignals installs handlers for SIGTERM and SIGHUP, but leaves SIGHUP alone if it
 * was ignored when the object was built. It also checks that the callback runs once when both
 * signals arrive and that SIGHUP's prior disposition comes back on destruction. The bool parameter
 * runs each case with SIGHUP ignored or at its default. The fixture saves and restores SIGHUP so
 * that a failed case cannot leak its disposition into later tests.
 */
#include "platform/base/QuitSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// True only when a function is installed; passing a null new action makes sigaction a pure query.
bool Handled(int Signal)
{
    struct sigaction Current {};
    ::sigaction(Signal, nullptr, &Current);
    return Current.sa_handler != SIG_IGN && Current.sa_handler != SIG_DFL;
}

// Restores the disposition a case changed, whatever the case's outcome.
class QuitSignalsTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ::sigaction(SIGHUP, nullptr, &FSaved); }
    void TearDown() override { ::sigaction(SIGHUP, &FSaved, nullptr); }

private:
    struct sigaction FSaved {};
};

TEST_P(QuitSignalsTest, AHangupQuitsUnlessItWasIgnoredAtStart)
{
    const bool IgnoredAtStart = GetParam();
    std::signal(SIGHUP, IgnoredAtStart ? SIG_IGN : SIG_DFL);
    int Quits = 0;
    {
        TQuitSignals Signals([&Quits] { ++Quits; });
        EXPECT_TRUE(Handled(SIGTERM));
        EXPECT_EQ(Handled(SIGHUP), !IgnoredAtStart);
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        const QDeadlineTimer Deadline(10000);
        // The callback is expected through the event loop rather than inside the handler, so
        // events are pumped until it runs or ten seconds pass.
        while (Quits == 0 && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Both signals reach the socket before the notifier reads it once.
    EXPECT_EQ(Quits, 1);
    struct sigaction After {};
    ::sigaction(SIGHUP, nullptr, &After);
    EXPECT_EQ(After.sa_handler, IgnoredAtStart ? SIG_IGN : SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Starts, QuitSignalsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? "UnderNohup" : "FromATerminal";
                         });

} // namespace
