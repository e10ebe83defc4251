#include "Desktop.h"

#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>


namespace {

// Each program of a desktop session and how it is started; the first word is the program.
template <typename Kind>
struct Program
{
    Kind kind;
    const char *name;
    std::vector<const char *> command;
};

const Program<WindowManager> WindowManagers[] = {
    {WindowManager::None, "none", {}},
    {WindowManager::Openbox, "openbox", {"openbox", "--sm-disable"}},
    {WindowManager::Fluxbox, "fluxbox", {"fluxbox"}},
    // xfwm4 reads its settings over D-Bus (xfconf); it gets a bus of its own.
    {WindowManager::Xfwm4, "xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off"}},
    // Kwin, mutter and metacity read their settings over D-Bus too.
    {WindowManager::Kwin, "kwin", {"dbus-run-session", "--", "kwin_x11"}},
    {WindowManager::Mutter, "mutter", {"dbus-run-session", "--", "mutter", "--x11", "--sm-disable"}},
    {WindowManager::Metacity, "metacity", {"dbus-run-session", "--", "metacity", "--sm-disable"}},
    {WindowManager::Icewm, "icewm", {"icewm"}},
    {WindowManager::I3, "i3", {"i3"}},
};

// A compositor built into a window manager is switched on and off by restarting that
// window manager: command on, stopCommand off.
struct CompositorProgram
{
    Compositor kind;
    const char *name;
    std::vector<const char *> command;
    WindowManager builtInto;
    std::vector<const char *> stopCommand;
};

const CompositorProgram Compositors[] = {
    {Compositor::None, "none", {}, WindowManager::None, {}},
    // Xvfb has no GL: picom draws with XRender.
    {Compositor::Picom, "picom", {"picom", "--backend", "xrender"}, WindowManager::None, {}},
    {Compositor::Xfwm4, "xfwm4", {"dbus-run-session", "--", "xfwm4", "--replace", "--compositor=on"},
     WindowManager::Xfwm4, {"dbus-run-session", "--", "xfwm4", "--replace", "--compositor=off"}},
};

const Program<TrayHost> TrayHosts[] = {
    {TrayHost::None, "none", {}},
    {TrayHost::Tint2, "tint2", {"tint2"}},
    {TrayHost::Trayer, "trayer", {"trayer", "--edge", "bottom"}},
    {TrayHost::Lxpanel, "lxpanel", {"lxpanel"}},
    {TrayHost::Xfce4Panel, "xfce4panel", {"dbus-run-session", "--", "xfce4-panel"}},
};

template <typename Entry, std::size_t Count, typename Kind>
const Entry &entryOf(const Entry (&table)[Count], Kind kind)
{
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const Entry &e) { return e.kind == kind; });
    Q_ASSERT(found != std::end(table));
    return *found;
}

} // namespace

const char *nameOf(WindowManager wm)
{
    return entryOf(WindowManagers, wm).name;
}

const char *nameOf(Compositor compositor)
{
    return entryOf(Compositors, compositor).name;
}

const char *nameOf(TrayHost tray)
{
    return entryOf(TrayHosts, tray).name;
}

void PrintTo(WindowManager wm, std::ostream *os)
{
    *os << nameOf(wm);
}

void PrintTo(Compositor compositor, std::ostream *os)
{
    *os << nameOf(compositor);
}

void PrintTo(TrayHost tray, std::ostream *os)
{
    *os << nameOf(tray);
}

DesktopProgram::DesktopProgram(const QProcessEnvironment &environment, const QString &program,
                               const QStringList &arguments, const QString &log)
    : m_log(log)
{
    QProcess &process = m_leader.process();
    process.setProcessEnvironment(environment);
    // To a file: a pipe that nobody reads while the test polls would stop a chatty program.
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    process.setProgram(program);
    process.setArguments(arguments);
    m_leader.start();
}

std::string DesktopProgram::describe()
{
    QFile file(m_log);
    const QByteArray said = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QProcess &process = m_leader.process();
    return process.program().toStdString() + " " + describeProcess(process) + "; it wrote:\n" + said.toStdString();
}

Desktop::Desktop(const QString &display, const QString &home, const XClient &client)
    : m_display(display)
    , m_home(home)
    , m_client(client)
{
    QDir().mkpath(m_home + QStringLiteral("/config"));
    QDir().mkpath(m_home + QStringLiteral("/runtime"));
    // Fluxbox sets the wallpaper through fbsetbg, which finds no wallpaper setter here and
    // says so in a message box in the middle of the screen, over the dialogs under test.
    QDir().mkpath(m_home + QStringLiteral("/bin"));
    QFile fbsetbg(m_home + QStringLiteral("/bin/fbsetbg"));
    if (fbsetbg.open(QIODevice::WriteOnly)) {
        fbsetbg.write("#!/bin/sh\nexit 0\n");
        fbsetbg.close();
        fbsetbg.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile::setPermissions(m_home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeSettings();
}

void Desktop::writeSettings() const
{
    // i3 without a config file asks, in a window of its own, to write one. Its bar holds the
    // tray; Mod1+Shift+arrows is its keyboard move of a floating window. Without the first
    // line i3 takes the file for an old one and rewrites it.
    const QString i3 = m_home + QStringLiteral("/config/i3");
    QDir().mkpath(i3);
    QFile config(i3 + QStringLiteral("/config"));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write("# i3 config file (v4)\n"
                     "font pango:monospace 8\n"
                     "bindsym Mod1+Shift+Right move right 20 px\n"
                     "bindsym Mod1+Shift+Down move down 20 px\n"
                     "bar {\n    tray_output primary\n}\n");
}

Desktop::~Desktop()
{
    // The tray and the compositor before the window manager, as a session ends.
    m_tray.reset();
    m_compositor.reset();
    m_windowManager.reset();
}

std::unique_ptr<DesktopProgram> Desktop::launch(const std::vector<const char *> &command) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // GTK programs would start an accessibility bus of their own, and kwin (Qt) too.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
    // Kwin, mutter and metacity would take these for the desktop that the tests run in.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    // Stand-ins for helpers that the desktop programs call, first on the path.
    environment.insert(QStringLiteral("PATH"), m_home + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
    QStringList arguments;
    for (auto word = command.begin() + 1; word != command.end(); ++word)
        arguments << QString::fromLatin1(*word);
    return std::make_unique<DesktopProgram>(environment, QString::fromLatin1(command.front()), arguments,
                                            m_home + QStringLiteral("/") + QLatin1String(command.front())
                                                + QStringLiteral(".log"));
}

bool Desktop::waitFor(const std::function<bool()> &ready, DesktopProgram *program, const char *what) const
{
    if (waitUntil(ready, 20000))
        return true;
    std::cerr << what << " within 20 s";
    if (program)
        std::cerr << "; " << program->describe();
    std::cerr << std::endl;
    return false;
}

std::unique_ptr<DesktopProgram> Desktop::restartWindowManager(const std::vector<const char *> &command)
{
    std::unique_ptr<DesktopProgram> replaced = std::exchange(m_windowManager, launch(command));
    // The running one's leader (xfwm4's dbus-run-session) ends at once: xfwm4's compositor
    // shows the desktop as the tests expect only then. The rest of its group (the old
    // window manager, which the new one replaces, and its bus) ends when the caller has
    // seen the new one take over.
    replaced->terminateLeader();
    return replaced;
}

bool Desktop::startWindowManager(WindowManager wm)
{
    const Program<WindowManager> &entry = entryOf(WindowManagers, wm);
    if (entry.command.empty())
        return true;
    m_windowManager = launch(entry.command);
    m_wm = wm;
    // Each of them names its EWMH check window once it manages the screen (fluxbox takes no WM_S0).
    return waitFor([&] { return m_windowManager->isRunning() && m_client.supportingWmCheck() != 0; },
                   m_windowManager.get(), "no window manager took the screen");
}

bool Desktop::startCompositor(Compositor compositor)
{
    const CompositorProgram &entry = entryOf(Compositors, compositor);
    if (entry.command.empty())
        return true;
    std::unique_ptr<DesktopProgram> replaced;
    if (entry.builtInto == WindowManager::None)
        m_compositor = launch(entry.command);
    else if (entry.builtInto == m_wm)
        replaced = restartWindowManager(entry.command);
    else
        return false;
    m_compositorKind = compositor;
    return waitFor([&] { return m_client.selectionOwner("_NET_WM_CM_S0") != 0; },
                   m_compositor ? m_compositor.get() : m_windowManager.get(), "no compositor took the screen");
}

bool Desktop::stopCompositor()
{
    const CompositorProgram &entry = entryOf(Compositors, m_compositorKind);
    std::unique_ptr<DesktopProgram> replaced;
    if (entry.builtInto != WindowManager::None && entry.builtInto == m_wm)
        replaced = restartWindowManager(entry.stopCommand);
    m_compositor.reset();
    m_compositorKind = Compositor::None;
    return waitFor([&] { return m_client.selectionOwner("_NET_WM_CM_S0") == 0; }, m_windowManager.get(),
                   "the compositor did not let go of the screen");
}

bool Desktop::startTray(TrayHost tray)
{
    const Program<TrayHost> &entry = entryOf(TrayHosts, tray);
    if (entry.command.empty())
        return true;
    m_tray = launch(entry.command);
    return waitFor([&] { return m_client.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }, m_tray.get(),
                   "no tray host took the tray");
}

bool Desktop::stopTray()
{
    m_tray.reset();
    return waitFor([&] { return m_client.selectionOwner("_NET_SYSTEM_TRAY_S0") == 0; }, nullptr,
                   "the tray stayed");
}
