/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of OnQuit on the event loop: the handler writes a
 * byte into one end of a socket pair, and a notifier on the other end drains it and calls OnQuit.
 * The destructor puts back the handlers the constructor saved.
 */
#include "platform/base/QuitSignals.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t WriteSocket = -1;
}

TQuitSignals::TQuitSignals(std::function<void()> OnQuit)
    : FOnQuit(std::move(OnQuit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, FSockets) != 0) {
        std::perror("vomelta: socketpair");
        return;
    }
    ::fcntl(FSockets[0], F_SETFL, O_NONBLOCK);
    ::fcntl(FSockets[1], F_SETFL, O_NONBLOCK);
    // Kept in a sig_atomic_t so the handler can read it; -1 makes the handler write nothing.
    WriteSocket = FSockets[1];

    FNotifier = std::make_unique<QSocketNotifier>(FSockets[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char Buffer[16];
        // Several signals may have queued several bytes; all are read, so one activation calls
        // OnQuit once and the notifier does not fire again for the same bytes.
        while (::read(FSockets[0], Buffer, sizeof Buffer) > 0) {
        }
        if (FOnQuit)
            FOnQuit();
    });

    struct sigaction Action {};
    Action.sa_handler = &TQuitSignals::Handler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &Action, &FOldInt);
    ::sigaction(SIGTERM, &Action, &FOldTerm);
    ::sigaction(SIGHUP, nullptr, &FOldHup);
    // Started under nohup, the process is to outlive its terminal.
    if (FOldHup.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &Action, nullptr);
}

TQuitSignals::~TQuitSignals()
{
    if (FSockets[0] < 0)
        return;
    ::sigaction(SIGINT, &FOldInt, nullptr);
    ::sigaction(SIGTERM, &FOldTerm, nullptr);
    ::sigaction(SIGHUP, &FOldHup, nullptr);
    // Cleared before the sockets close, so a late signal writes into no reused descriptor.
    WriteSocket = -1;
    FNotifier.reset();
    ::close(FSockets[0]);
    ::close(FSockets[1]);
}

void TQuitSignals::Handler(int)
{
    // The write may change errno, and the code the signal interrupted may be about to read it.
    const int SavedErrno = errno;
    const int Socket = WriteSocket;
    if (Socket >= 0) {
        const char Byte = 1;
        [[maybe_unused]] const ssize_t Written = ::write(Socket, &Byte, 1);
    }
    errno = SavedErrno;
}
