#pragma once

#include "Desktop.h"
#include "E2eSupport.h"

#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The programs of a user's desktop session that a test runs the binary under.
struct Session
{
    WindowManager wm;
    Compositor compositor;
    TrayHost tray = TrayHost::None;
};

std::string nameOf(const Session &session);
void PrintTo(const Session &session, std::ostream *os);
std::string sessionName(const ::testing::TestParamInfo<Session> &info);

// The window managers with and without the compositors that users run with them.
inline constexpr Session EverySession[] = {
    {WindowManager::Openbox, Compositor::None}, {WindowManager::Openbox, Compositor::Picom},
    {WindowManager::Fluxbox, Compositor::None}, {WindowManager::Fluxbox, Compositor::Picom},
    {WindowManager::Xfwm4, Compositor::None},   {WindowManager::Xfwm4, Compositor::Xfwm4},
};

// Each window manager of the common desktops once, with the tray host of its desktop:
// icewm, i3 (its bar) and fluxbox hold a tray of their own. From FirstOtherDesktop on, the
// window managers that EverySession does not run.
inline constexpr std::size_t FirstOtherDesktop = 3;
inline constexpr Session EveryDesktop[] = {
    {WindowManager::Openbox, Compositor::None, TrayHost::Tint2},
    {WindowManager::Fluxbox, Compositor::None},
    {WindowManager::Xfwm4, Compositor::None, TrayHost::Xfce4Panel},
    {WindowManager::Kwin, Compositor::None, TrayHost::Lxpanel},
    {WindowManager::Mutter, Compositor::None, TrayHost::Xfce4Panel},
    {WindowManager::Metacity, Compositor::None, TrayHost::Lxpanel},
    {WindowManager::Icewm, Compositor::None},
    {WindowManager::I3, Compositor::None},
};

// The window at that top left corner, or an empty one.
XWindow byPlace(const std::vector<XWindow> &windows, QPoint place);

// The real binary in a user's session: the menus are reached as a user reaches them,
// from the tray icon where a tray shows it, else from a task window's right button.
class SessionFixture : public E2eTest
{
protected:
    // Starts the window manager, then beforeCompositor (for what must lie beneath a
    // compositor's picture), the compositor and the tray host.
    void startSession(const Session &session, const std::function<void()> &beforeCompositor = {});

    // The task windows (every window of the process larger than an icon), once there are count.
    std::vector<XWindow> waitForTasks(const VomeltaRun &run, std::size_t count);
    // The process's icon in a tray, once a tray has embedded it.
    std::optional<XWindow> trayIcon(const VomeltaRun &run) const;
    // The client window of the process with this title, once it is shown.
    std::optional<XWindow> waitForTitled(const VomeltaRun &run, const QByteArray &title);
    // Windows of the process besides the known ones and the tray icon (menus, dialogs).
    std::vector<XWindow> windowsBesides(const VomeltaRun &run, const std::vector<XWindow> &known) const;
    bool waitForOtherCount(const VomeltaRun &run, const std::vector<XWindow> &known, std::size_t count);
    // The one window beside the known ones, once it has the keyboard focus.
    std::optional<XWindow> waitForFocusedDialog(const VomeltaRun &run, const std::vector<XWindow> &known);
    // Where the window's frame stands in the root's stacking order now, -1 when it is not
    // shown: a window manager may frame a window after it was first seen.
    qsizetype stackingIndex(const VomeltaRun &run, quint32 id) const;

    // Opens the menu bar: the tray icon's menu, or the right-button menu of the task window.
    void openMenuBar(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &task);
    // From the menu bar: "タスク", the task's submenu at taskIndex, its item at row
    // ("設定" is 0, "閉じる" 1). The menus are walked by keyboard: their rows are the
    // style's, the order of the items is ours.
    void chooseTaskCommand(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &via,
                           int taskIndex, int row);

    // The right button on the first task opens the menu bar, and Escape closes it. A window
    // manager that moves the focus as a tray host goes, or a window that has just stopped
    // letting clicks through, may miss a click: a user clicks again, and so does the test,
    // a few times at most.
    bool rightButtonMenuOpens(const VomeltaRun &run, const std::vector<XWindow> &tasks);

    // Moves the pointer off an open menu.
    bool leaveMenu();
};
