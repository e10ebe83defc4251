/*
 * Starts a headless weston in a temporary runtime folder and waits until its socket exists; with
 * XWayland it also reads the X display that weston writes to its log. On any failure the socket
 * and X display stay empty, which tests check before using them. mappedXWindowsOf counts a
 * process's windows on an X display, or gives -1 when it cannot connect.
 */
#include "WaylandSupport.h"

#include "E2eSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>


Weston::Weston(bool xwayland)
{
    // Without a runtime folder nothing starts and the socket stays empty.
    if (!m_runtime.isValid())
        return;
    const QString name = QStringLiteral("wayland-test");
    const QString log = m_runtime.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QProcess &process = m_process.process();
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Weston's standard error goes to the log that the wait below parses.
    process.setStandardErrorFile(log);
    QStringList arguments{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + name,
                          QStringLiteral("--no-config"), QStringLiteral("--idle-time=0")};
    if (xwayland)
        arguments << QStringLiteral("--xwayland");
    process.setProgram(QStringLiteral("weston"));
    process.setArguments(arguments);
    if (!m_process.start())
        return;

    const QString socket = m_runtime.filePath(name);
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QString display;
    // For up to 15 seconds: a running process and an existing socket suffice without XWayland;
    // with it, the whole log is read again on each try until the listening line appears and its
    // ":N" is captured.
    const bool up = waitUntil([&] {
        if (!m_process.isRunning() || !QFileInfo::exists(socket))
            return false;
        if (!xwayland)
            return true;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(file.readAll()));
        display = match.captured(1);
        return match.hasMatch();
    }, 15000);
    if (!up)
        return;
    // Set only once weston is up, so an empty socket means failure.
    m_socket = socket;
    m_xDisplay = display;
}

int mappedXWindowsOf(const QString &display, qint64 pid)
{
    const XClient client(display);
    // -1 tells an unreachable display apart from zero windows.
    return client.isConnected() ? int(client.windowsOf(pid).size()) : -1;
}
