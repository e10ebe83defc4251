#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ProcessGroup.h"
#include "XClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Desktop;

// A private Xvfb display for one test.
class XServer final
{
public:
    explicit XServer(QSize screenSize = QSize(1280, 800));
    ~XServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    // Ends the server at once, as a crash or the end of an X session does.
    void kill();

private:
    GroupLeader m_server;
    QString m_display;
};

// The real binary with its own configuration folders on a given display.
class VomeltaRun final
{
public:
    VomeltaRun(const QString &display, const QString &configHome);
    ~VomeltaRun();

    // Before start: a variable for this run only (a null value removes it), the
    // program's arguments, and a file that takes what it writes on stderr.
    void setEnvironment(const QString &name, const QString &value);
    void setArguments(const QStringList &arguments) { process().setArguments(arguments); }
    // Another program in the same environment (benchmarks compare with one).
    void setProgram(const QString &program) { process().setProgram(program); }
    void setStandardErrorFile(const QString &path);

    bool start();
    qint64 pid() const { return m_process.process().processId(); }
    bool isRunning() const { return m_process.isRunning(); }
    bool terminate(); // SIGTERM, then waits for a clean end
    bool waitForEnd(int msecs);
    int exitCode() const { return m_process.process().exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.process().exitStatus(); }
    // Everything it wrote on stderr so far.
    QByteArray standardError() const;
    // Whether it runs or how it ended, and what it wrote: printed when a test that ran it fails.
    std::string describe();

private:
    QProcess &process() { return m_process.process(); }

    // Its output goes to files: a pipe that nobody reads while the test polls the X
    // server would stop the program once it is full.
    QTemporaryDir m_output;
    QString m_stdout;
    QString m_stderr;
    GroupLeader m_process;
};

// Runs xdotool on the display; false when it fails.
bool xdotool(const QString &display, const QStringList &arguments);
// The xdotool words that move the pointer to a point of the screen.
QStringList moveTo(QPoint at);

// Polls the predicate, without sleeping the test for a fixed time, until it holds.
template <typename Predicate>
bool waitUntil(Predicate predicate, int msecs = 10000);
bool waitUntilImpl(const std::function<bool()> &predicate, int msecs);
template <typename Predicate>
bool waitUntil(Predicate predicate, int msecs)
{
    return waitUntilImpl(predicate, msecs);
}

// Polls sample() until it has given the same value for quietMsecs (what the X server
// shows has settled), at most msecs: that value, or none when it kept changing. A test
// asserts once on the settled value, so a change that comes late is not missed.
template <typename Sample>
auto waitUntilSettled(Sample sample, int quietMsecs = 500, int msecs = 10000) -> std::optional<decltype(sample())>
{
    std::optional<decltype(sample())> last;
    QDeadlineTimer quiet(quietMsecs);
    const bool settled = waitUntil(
        [&] {
            auto now = sample();
            if (last && *last == now)
                return quiet.hasExpired();
            last = std::move(now);
            quiet.setRemainingTime(quietMsecs);
            return false;
        },
        msecs);
    return settled ? last : std::nullopt;
}

// A private display, a client on it and a configuration folder for one test of
// the real binary.
class E2eTest : public ::testing::Test
{
protected:
    E2eTest();
    explicit E2eTest(QSize screenSize);
    ~E2eTest() override;
    void SetUp() override;

    QString preferencesFile() const;
    void writePreferences(const QByteArray &json);
    QJsonObject storedPreferences() const;

    std::unique_ptr<VomeltaRun> start();
    // Ends the run with SIGTERM and expects a clean exit.
    void endCleanly(VomeltaRun &run);

    // The process's windows, once there are at least count.
    std::vector<XWindow> waitForWindows(const VomeltaRun &run, std::size_t count);
    std::optional<XWindow> findWindow(const VomeltaRun &run, quint32 id) const;
    // The process's only window once it stands at expected; else the last one seen (empty
    // where there was not exactly one).
    XWindow waitForOnlyWindow(const VomeltaRun &run, const QRect &expected);

    // A person at the display, through xdotool; each is false when xdotool fails.
    bool xdo(const QStringList &arguments);
    bool keys(const QStringList &names);
    bool type(const QString &text);
    bool focus(quint32 window);
    bool click(QPoint at, int button = 1);
    // Press, two moves and a release of the left button, without delays.
    bool drag(QPoint from, QPoint by);

    XServer server;
    std::unique_ptr<XClient> client;
    QTemporaryDir dir;
    // Nothing runs on the display until a test starts it.
    std::unique_ptr<Desktop> desktop;
};
