#include "Desktop.h"

#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

const char *nameOf(WindowManager wm)
{
    switch (wm) {
    case WindowManager::None: return "none";
    case WindowManager::Openbox: return "openbox";
    case WindowManager::Fluxbox: return "fluxbox";
    case WindowManager::Xfwm4: return "xfwm4";
    case WindowManager::Kwin: return "kwin";
    case WindowManager::Mutter: return "mutter";
    case WindowManager::Metacity: return "metacity";
    case WindowManager::Icewm: return "icewm";
    case WindowManager::I3: return "i3";
    }
    return "?";
}

const char *nameOf(Compositor compositor)
{
    switch (compositor) {
    case Compositor::None: return "none";
    case Compositor::Picom: return "picom";
    case Compositor::Xfwm4: return "xfwm4";
    }
    return "?";
}

const char *nameOf(TrayHost tray)
{
    switch (tray) {
    case TrayHost::None: return "none";
    case TrayHost::Tint2: return "tint2";
    case TrayHost::Trayer: return "trayer";
    case TrayHost::Lxpanel: return "lxpanel";
    case TrayHost::Xfce4Panel: return "xfce4panel";
    }
    return "?";
}

DesktopProgram::DesktopProgram(const QProcessEnvironment &environment, const QString &program,
                               const QStringList &arguments)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(program, arguments);
    if (m_process.waitForStarted(10000))
        m_group = m_process.processId();
}

DesktopProgram::~DesktopProgram()
{
    stop();
}

void DesktopProgram::stop()
{
    if (m_group == 0)
        return;
    signalGroup(SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        signalGroup(SIGKILL);
        m_process.waitForFinished(5000);
    }
    // What the program started and left behind goes with it.
    signalGroup(SIGKILL);
    m_group = 0;
}

void DesktopProgram::signalGroup(int signal)
{
    if (m_group > 0)
        ::kill(-pid_t(m_group), signal);
}

QByteArray DesktopProgram::output()
{
    return m_process.readAll();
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

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace

void Desktop::writeSettings() const
{
    const QString config = m_home + QStringLiteral("/config");
    // i3 without a config file asks, in a window of its own, to write one. Its bar holds the
    // tray; Mod1+Shift+arrows is its keyboard move of a floating window. Without the first
    // line i3 takes the file for an old one and rewrites it.
    writeFile(config + QStringLiteral("/i3/config"),
              "# i3 config file (v4)\n"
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

std::unique_ptr<DesktopProgram> Desktop::launch(const QString &program, const QStringList &arguments,
                                                bool withBus) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No accessibility bus for the GTK and Qt programs.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    // Stand-ins for helpers that the desktop programs call, first on the path.
    environment.insert(QStringLiteral("PATH"), m_home + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
    if (withBus)
        return std::make_unique<DesktopProgram>(environment, QStringLiteral("dbus-run-session"),
                                                QStringList{QStringLiteral("--"), program} + arguments);
    return std::make_unique<DesktopProgram>(environment, program, arguments);
}

bool Desktop::startWindowManager(WindowManager wm)
{
    switch (wm) {
    case WindowManager::None:
        return true;
    case WindowManager::Openbox:
        m_windowManager = launch(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        break;
    case WindowManager::Fluxbox:
        m_windowManager = launch(QStringLiteral("fluxbox"), {});
        break;
    case WindowManager::Xfwm4:
        // xfwm4 reads its settings over D-Bus (xfconf); it gets a bus of its own.
        m_windowManager = launch(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off")}, true);
        break;
    case WindowManager::Kwin:
        // Kwin, mutter and metacity read their settings over D-Bus.
        m_windowManager = launch(QStringLiteral("kwin_x11"), {}, true);
        break;
    case WindowManager::Mutter:
        m_windowManager = launch(QStringLiteral("mutter"), {QStringLiteral("--x11"), QStringLiteral("--sm-disable")}, true);
        break;
    case WindowManager::Metacity:
        m_windowManager = launch(QStringLiteral("metacity"), {QStringLiteral("--sm-disable")}, true);
        break;
    case WindowManager::Icewm:
        m_windowManager = launch(QStringLiteral("icewm"), {});
        break;
    case WindowManager::I3:
        m_windowManager = launch(QStringLiteral("i3"), {});
        break;
    }
    m_wm = wm;
    // Each of them names its EWMH check window once it manages the screen (fluxbox takes no WM_S0).
    return waitUntil([&] { return m_windowManager->isRunning() && m_client.supportingWmCheck() != 0; }, 20000);
}

bool Desktop::startCompositor(Compositor compositor)
{
    switch (compositor) {
    case Compositor::None:
        return true;
    case Compositor::Picom:
        // Xvfb has no GL: picom draws with XRender.
        m_compositor = launch(QStringLiteral("picom"), {QStringLiteral("--backend"), QStringLiteral("xrender")});
        break;
    case Compositor::Xfwm4:
        if (m_wm != WindowManager::Xfwm4)
            return false;
        m_windowManager = launch(QStringLiteral("xfwm4"),
                                 {QStringLiteral("--replace"), QStringLiteral("--compositor=on")}, true);
        break;
    }
    return waitUntil([&] { return m_client.selectionOwner("_NET_WM_CM_S0") != 0; }, 20000);
}

bool Desktop::stopCompositor()
{
    if (m_wm == WindowManager::Xfwm4 && !m_compositor) {
        m_windowManager = launch(QStringLiteral("xfwm4"),
                                 {QStringLiteral("--replace"), QStringLiteral("--compositor=off")}, true);
    }
    m_compositor.reset();
    return waitUntil([&] { return m_client.selectionOwner("_NET_WM_CM_S0") == 0; }, 20000);
}

bool Desktop::startTray(TrayHost tray)
{
    switch (tray) {
    case TrayHost::None:
        return true;
    case TrayHost::Tint2:
        m_tray = launch(QStringLiteral("tint2"), {});
        break;
    case TrayHost::Trayer:
        m_tray = launch(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
        break;
    case TrayHost::Lxpanel:
        m_tray = launch(QStringLiteral("lxpanel"), {});
        break;
    case TrayHost::Xfce4Panel:
        m_tray = launch(QStringLiteral("xfce4-panel"), {}, true);
        break;
    }
    return waitUntil([&] { return m_client.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }, 20000);
}

bool Desktop::stopTray()
{
    m_tray.reset();
    return waitUntil([&] { return m_client.selectionOwner("_NET_SYSTEM_TRAY_S0") == 0; }, 20000);
}
