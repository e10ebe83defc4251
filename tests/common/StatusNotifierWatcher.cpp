/*
 * Starts a private dbus-daemon for a test and stops its whole process group at the end. It also
 * runs a fake StatusNotifierWatcher whose bus connection and exported object live on a thread of
 * their own. Every bus step goes through InThread, which runs the work on that thread and blocks
 * the caller until it is done. Items and the host flag are shared with the test through
 * TWatcherState under its mutex.
 */
#include "StatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
}

TPrivateBus::TPrivateBus()
{
    // A session of its own: the services the bus starts go with it; and it goes with the
    // test, also when the test dies. Those whose parent goes first are handed to the test,
    // which reaps them, so that the group can be seen empty.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // This runs in the child before dbus-daemon is executed. setsid makes the daemon lead a new
    // group whose id equals its pid, and the destructor relies on that to signal -Group.
    FProcess.setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    FProcess.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!FProcess.waitForStarted(10000))
        return;
    QByteArray Out;
    QDeadlineTimer Deadline(10000);
    // The first line the daemon prints is its address. Reading stops at a newline, after 10 s, or
    // when the daemon exits, and FAddress stays empty in the last two cases.
    while (!Out.contains('\n') && !Deadline.hasExpired() && FProcess.state() == QProcess::Running) {
        FProcess.waitForReadyRead(200);
        Out += FProcess.readAllStandardOutput();
    }
    if (Out.contains('\n'))
        FAddress = QString::fromLocal8Bit(Out).trimmed();
}

TPrivateBus::~TPrivateBus()
{
    // Because of setsid the pid is also the group id. It is 0 when the daemon never started.
    const pid_t Group = pid_t(FProcess.processId());
    if (Group <= 0)
        return;
    const auto Gone = [&](int Msecs) {
        QDeadlineTimer Deadline(Msecs);
        FProcess.waitForFinished(Msecs);
        do {
            // Every exited child in the group is reaped, including those adopted through the
            // subreaper flag, so no zombie keeps the group visible to kill(-Group, 0).
            while (::waitpid(-Group, nullptr, WNOHANG) > 0) {
            }
            // ESRCH means no process is left in the group.
            if (::kill(-Group, 0) != 0 && errno == ESRCH)
                return true;
            QThread::msleep(10); // polling for the group to empty, not timing
        } while (!Deadline.hasExpired());
        return false;
    };
    ::kill(-Group, SIGTERM);
    // SIGKILL is sent only if SIGTERM has not emptied the group within 5 s.
    if (!Gone(5000)) {
        ::kill(-Group, SIGKILL);
        Gone(5000);
    }
}

TWatcher::TWatcher(const QString &Address)
    : FAddress(Address)
{
    // From here on, work queued to FContext runs on FThread.
    FContext.moveToThread(&FThread);
    FThread.start();
}

TWatcher::~TWatcher()
{
    Stop();
    // The context goes back to this thread, which destroys it.
    InThread([this] { FContext.moveToThread(QCoreApplication::instance()->thread()); });
    FThread.quit();
    FThread.wait();
}

QStringList TWatcher::Items() const
{
    const QMutexLocker Lock(&FState.Mutex);
    return FState.Items;
}

bool TWatcher::Start(bool Host)
{
    bool Started = false;
    InThread([&] {
        {
            const QMutexLocker Lock(&FState.Mutex);
            FState.Host = Host;
            FState.Items.clear();
        }
        // Each start uses a new connection name, because connectToBus returns the existing
        // connection when a name is reused.
        FConnection = QStringLiteral("watcher-%1").arg(++FStarts);
        QDBusConnection Bus = QDBusConnection::connectToBus(FAddress, FConnection);
        // The service is created before it is registered and reads the same state that was reset
        // above.
        FService = std::make_unique<TWatcherService>(FState);
        Started = Bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), FService.get(),
                                     QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)
            && Bus.registerService(WatcherName);
    });
    return Started;
}

void TWatcher::Stop()
{
    InThread([this] {
        if (FConnection.isEmpty())
            return;
        // The object goes while the connection that knows it is still there.
        FService.reset();
        QDBusConnection::disconnectFromBus(FConnection);
        FConnection.clear();
    });
}

void TWatcher::SetHost(bool Host)
{
    InThread([&] {
        {
            const QMutexLocker Lock(&FState.Mutex);
            FState.Host = Host;
        }
        if (Host)
            Q_EMIT FService->StatusNotifierHostRegistered();
        else
            Q_EMIT FService->StatusNotifierHostUnregistered();
    });
}

void TWatcher::Click(const QString &Item, const QString &Method, QPoint At)
{
    InThread([&] {
        QDBusMessage Call = QDBusMessage::createMethodCall(Item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"), Method);
        // The x and y coordinates go as two int arguments of the call.
        Call << At.x() << At.y();
        QDBusConnection(FConnection).send(Call);
    });
}

void TWatcher::InThread(const std::function<void()> &Work)
{
    // BlockingQueuedConnection makes the caller wait until Work has returned, which keeps the
    // lambdas' by-reference captures valid. It must not be called from FThread itself, or it
    // deadlocks.
    QMetaObject::invokeMethod(&FContext, Work, Qt::BlockingQueuedConnection);
}
