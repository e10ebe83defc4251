#pragma once

#include "ProcessGroup.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The programs of a user's desktop session, started on a test's private display:
// a window manager, a compositing manager and a tray host. Desktop.cpp holds a table
// per kind that says how each program starts.

enum class WindowManager { None, Openbox, Fluxbox, Xfwm4, Kwin, Mutter, Metacity, Icewm, I3 };
enum class Compositor { None, Picom, Xfwm4 };
// Icewm, i3 (its bar) and fluxbox hold a tray of their own.
enum class TrayHost { None, Tint2, Trayer, Lxpanel, Xfce4Panel };

const char *nameOf(WindowManager wm);
const char *nameOf(Compositor compositor);
const char *nameOf(TrayHost tray);
// Test names and messages show the names.
void PrintTo(WindowManager wm, std::ostream *os);
void PrintTo(Compositor compositor, std::ostream *os);
void PrintTo(TrayHost tray, std::ostream *os);

class XClient;

// One desktop program; it and whatever it started end (SIGTERM, then SIGKILL) when it goes.
class DesktopProgram final
{
public:
    // log: a file that takes what the program writes.
    DesktopProgram(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments,
                   const QString &log);

    bool isRunning() const { return m_leader.process().state() == QProcess::Running; }
    void stop() { m_leader.end(); }
    // Whether it runs or how it ended, and what it wrote.
    std::string describe();
    void terminateLeader() { m_leader.terminateLeader(); }

private:
    QString m_log;
    GroupLeader m_leader;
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
    std::unique_ptr<DesktopProgram> launch(const std::vector<const char *> &command) const;
    // Settings files that keep the desktop programs quiet and predictable on a bare display.
    void writeSettings() const;
    // Starts the window manager anew (it replaces the running one); the old program,
    // for the caller to drop once the new one has taken over.
    std::unique_ptr<DesktopProgram> restartWindowManager(const std::vector<const char *> &command);
    // Waits for the display to show the program's part; when it does not, says why on stderr.
    bool waitFor(const std::function<bool()> &ready, DesktopProgram *program, const char *what) const;

    QString m_display;
    QString m_home;
    const XClient &m_client;
    WindowManager m_wm = WindowManager::None;
    Compositor m_compositorKind = Compositor::None;
    std::unique_ptr<DesktopProgram> m_windowManager;
    std::unique_ptr<DesktopProgram> m_compositor;
    std::unique_ptr<DesktopProgram> m_tray;
};
