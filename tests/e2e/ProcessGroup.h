#pragma once

#include <QProcess>

#include <string>

#include <sys/types.h>

// "runs", "exited with code N", "was killed by signal N" or "did not start".
std::string describeProcess(QProcess &process);

// A program that leads a process group of its own. Desktop programs start helpers that
// outlive them when only they are ended (dbus-run-session its bus and the services the
// bus starts, GTK programs their accessibility bus); ending the group ends those too.
class GroupLeader final
{
public:
    GroupLeader();
    ~GroupLeader();
    GroupLeader(const GroupLeader &) = delete;
    GroupLeader &operator=(const GroupLeader &) = delete;

    // Set the program, its arguments, environment and channels here before start().
    QProcess &process() { return m_process; }
    const QProcess &process() const { return m_process; }

    bool start();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // SIGTERM to the whole group, SIGKILL to what is left after graceMsecs; returns once
    // no process of the group is left (bounded).
    void end(int graceMsecs = 5000);
    // SIGKILL to the whole group at once, as a crash does.
    void kill();
    // SIGTERM to the leader alone; the group is still ended by end() or at destruction.
    void terminateLeader();

private:
    bool waitUntilGone(int msecs);

    QProcess m_process;
    pid_t m_group = 0;
};
