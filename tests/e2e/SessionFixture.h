#pragma once

#include "Desktop.h"
#include "E2eSupport.h"
#include "XProbe.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Session
{
    WindowManager wm;
    Compositor compositor;
    TrayHost tray = TrayHost::None;
};

std::string sessionName(const ::testing::TestParamInfo<Session> &info);

// The real binary in a user's session: the menus are reached as a user reaches them,
// from the tray icon where a tray shows it, else from a task window's right button.
class SessionTest : public E2eTest
{
protected:
    void startSession(const Session &session);

    // The task windows (every window of the process larger than an icon), once there are count.
    std::vector<XWindow> waitForTasks(const VomeltaRun &run, std::size_t count);
    // The process's icon in a tray, once a tray has embedded it.
    std::optional<XWindow> trayIcon(const VomeltaRun &run) const;
    // The client window of the process with this title, once it is shown.
    std::optional<XWindow> waitForTitled(const VomeltaRun &run, const QByteArray &title);
    // Windows of the process besides the known ones (menus, dialogs).
    std::vector<XWindow> windowsBesides(const VomeltaRun &run, const std::vector<XWindow> &known) const;

    // Opens the menu bar: the tray icon's menu, or the right-button menu of the task window.
    void openMenuBar(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &task);
    // From the menu bar: "タスク", the task's submenu at taskIndex, its item at row
    // ("設定" is 0, "閉じる" 1). The menus are walked by keyboard.
    void chooseTaskCommand(const VomeltaRun &run, const std::vector<XWindow> &known, const XWindow &via,
                           int taskIndex, int row);

    // Moves the pointer off an open menu.
    bool leaveMenu();
    bool keys(const QStringList &names);
    bool click(const QPoint &at, int button = 1);

    std::unique_ptr<XProbe> probe;
};
