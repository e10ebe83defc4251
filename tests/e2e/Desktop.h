#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The programs of a user's desktop session, started on a test's private display:
// a window manager, a compositing manager and a tray host.

enum class WindowManager { None, Openbox, Fluxbox, Xfwm4, Kwin, Mutter, Metacity, Icewm, I3 };
enum class Compositor { None, Picom, Xfwm4 };
// Icewm, i3 (i3bar) and fluxbox hold a tray of their own.
enum class TrayHost { None, Tint2, Trayer, Lxpanel, Xfce4Panel };

const char *nameOf(WindowManager wm);
const char *nameOf(Compositor compositor);
const char *nameOf(TrayHost tray);

class XClient;

// One desktop program in a process group of its own, so that what it starts (a session
// bus, a panel's plugins) ends with it: the group gets SIGTERM, then SIGKILL, when it goes.
class DesktopProgram final
{
public:
    DesktopProgram(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments);
    ~DesktopProgram();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    void stop();
    QByteArray output();

private:
    void signalGroup(int signal);

    QProcess m_process;
    qint64 m_group = 0;
};

class Desktop final
{
public:
    // home: a folder of the test's own for the programs' settings.
    Desktop(const QString &display, const QString &home, const XClient &client);
    ~Desktop();

    // Each waits until the program has taken over its part of the display (EWMH and
    // ICCCM selections), so that what the test does next meets a working desktop.
    // Xfwm4's own compositor is switched on with the window manager: start
    // WindowManager::Xfwm4, then Compositor::Xfwm4.
    bool startWindowManager(WindowManager wm);
    bool startCompositor(Compositor compositor);
    bool startTray(TrayHost tray);
    // Each waits until the display no longer has that part.
    bool stopCompositor();
    bool stopTray();

private:
    // withBus: the program reads its settings over D-Bus and gets a session bus of its own.
    std::unique_ptr<DesktopProgram> launch(const QString &program, const QStringList &arguments,
                                          bool withBus = false) const;
    // Settings files that make the desktop programs quiet and predictable on a bare display.
    void writeSettings() const;

    QString m_display;
    QString m_home;
    const XClient &m_client;
    WindowManager m_wm = WindowManager::None;
    std::unique_ptr<DesktopProgram> m_windowManager;
    std::unique_ptr<DesktopProgram> m_compositor;
    std::unique_ptr<DesktopProgram> m_tray;
};
