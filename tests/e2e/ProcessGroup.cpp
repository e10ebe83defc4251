#include "ProcessGroup.h"

#include "E2eSupport.h"

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

std::string describeProcess(QProcess &process)
{
    // Without an event loop QProcess learns of an end only when asked to wait.
    if (process.state() == QProcess::Running && !process.waitForFinished(0))
        return "runs";
    if (process.error() == QProcess::FailedToStart)
        return "did not start: " + process.errorString().toStdString();
    // On a crash QProcess gives the signal as the exit code.
    if (process.exitStatus() == QProcess::CrashExit)
        return "was killed by signal " + std::to_string(process.exitCode());
    return "exited with code " + std::to_string(process.exitCode());
}

GroupLeader::GroupLeader()
{
    // A member whose parent goes first is handed to us rather than to init, which need
    // not reap it; so the group empties and end() can tell.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_process.setChildProcessModifier([] {
        ::setsid();
        // A test process that dies without its destructors still takes the leader along.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

GroupLeader::~GroupLeader()
{
    end();
}

bool GroupLeader::start()
{
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    m_group = pid_t(m_process.processId());
    return true;
}

void GroupLeader::end(int graceMsecs)
{
    if (m_group <= 0)
        return;
    ::kill(-m_group, SIGTERM);
    if (!waitUntilGone(graceMsecs))
        kill();
    m_group = 0;
}

void GroupLeader::kill()
{
    if (m_group <= 0)
        return;
    ::kill(-m_group, SIGKILL);
    waitUntilGone(5000);
    m_group = 0;
}

void GroupLeader::terminateLeader()
{
    if (m_group > 0)
        ::kill(m_group, SIGTERM);
}

bool GroupLeader::waitUntilGone(int msecs)
{
    return waitUntil([&] {
        // QProcess reaps the leader; only then are the others ours to reap.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0))
            return false;
        while (::waitpid(-m_group, nullptr, WNOHANG) > 0) {
        }
        return ::kill(-m_group, 0) != 0 && errno == ESRCH;
    }, msecs);
}
