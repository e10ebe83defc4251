#pragma once

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

// A session bus of a test's own (dbus-daemon in a process group of its own, ended with it).
class TPrivateBus final
{
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus &) = delete;
    TPrivateBus &operator=(const TPrivateBus &) = delete;

    // Empty when the daemon did not start.
    QString Address() const { return FAddress; }

private:
    QProcess FProcess;
    QString FAddress;
};

// What a watcher knows: read by the test, written on the watcher's thread.
struct TWatcherState
{
    mutable QMutex Mutex;
    QStringList Items;
    bool Host = false;
};

// The watcher's object on the bus.
class TWatcherService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit TWatcherService(TWatcherState &State)
        : FState(State)
    {
    }

    bool IsStatusNotifierHostRegistered() const
    {
        const QMutexLocker Lock(&FState.Mutex);
        return FState.Host;
    }
    QStringList RegisteredStatusNotifierItems() const
    {
        const QMutexLocker Lock(&FState.Mutex);
        return FState.Items;
    }
    int ProtocolVersion() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &Service)
    {
        const QMutexLocker Lock(&FState.Mutex);
        FState.Items.append(Service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    TWatcherState &FState;
};

// A StatusNotifier watcher with a host that comes and goes at the test's word, as a panel
// would run them. It answers from a thread of its own, so that what the application asks
// it while blocking gets an answer, also while the test waits without running events.
class TWatcher final
{
public:
    explicit TWatcher(const QString &Address);
    ~TWatcher();
    TWatcher(const TWatcher &) = delete;
    TWatcher &operator=(const TWatcher &) = delete;
    QStringList Items() const;
    // A watcher that starts forgets every item an earlier one had.
    bool Start(bool Host);
    void Stop();
    void SetHost(bool Host);
    // What the host calls on a click of the icon: Method is Activate or ContextMenu.
    void Click(const QString &Item, const QString &Method, QPoint At);

private:
    void InThread(const std::function<void()> &Work);

    QString FAddress;
    TWatcherState FState;
    QObject FContext;
    QThread FThread;
    QString FConnection;
    std::unique_ptr<TWatcherService> FService;
    int FStarts = 0;
};
