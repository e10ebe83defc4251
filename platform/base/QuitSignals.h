#pragma once

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, SIGINT, SIGTERM and SIGHUP (the terminal or the session went away;
// unless it was ignored at start, as nohup does) call OnQuit from the event loop. The signal
// handler only writes one byte into a socket pair (async-signal-safe); a socket
// notifier reads it on the main thread.
class TQuitSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQuitSignals)

public:
    explicit TQuitSignals(std::function<void()> OnQuit);
    ~TQuitSignals() override;

private:
    static void Handler(int Signal);

    std::function<void()> FOnQuit;
    int FSockets[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
    struct sigaction FOldInt {};
    struct sigaction FOldTerm {};
    struct sigaction FOldHup {};
};
