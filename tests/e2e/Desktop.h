#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The programs of a user's desktop session, started on a test's private display:
// a window manager, a compositing manager and a tray host.

enum class WindowManager { None, Openbox, Fluxbox, Xfwm4 };
enum class Compositor { None, Picom, Xfwm4 };
enum class TrayHost { None, Tint2, Trayer };

const char *nameOf(WindowManager wm);
const char *nameOf(Compositor compositor);
const char *nameOf(TrayHost tray);

class XClient;

// One desktop program; ended (SIGTERM, then SIGKILL) when it goes.
class DesktopProgram final
{
public:
    DesktopProgram(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments);
    ~DesktopProgram();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    void stop();
    QByteArray output();

private:
    QProcess m_process;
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
    std::unique_ptr<DesktopProgram> launch(const QString &program, const QStringList &arguments) const;

    QString m_display;
    QString m_home;
    const XClient &m_client;
    WindowManager m_wm = WindowManager::None;
    std::unique_ptr<DesktopProgram> m_windowManager;
    std::unique_ptr<DesktopProgram> m_compositor;
    std::unique_ptr<DesktopProgram> m_tray;
};
