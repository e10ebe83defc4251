#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

// The application's icon in the system tray. Its context menu is the menu bar; a left
// click asks for the application-icon menu (the Dock menu) and pops it up at the cursor.
// A tray host may start after the application or go away while it runs: the icon
// follows it, and InTray tells whether a tray shows it now.
class TTrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrayIcon)

public:
    explicit TTrayIcon(QMenu *MenuBar);
    ~TTrayIcon() override;

    bool InTray() const { return FInTray; }
    // Looks for a tray again and shows the icon in it; reports a change of InTray.
    void Refresh();

    // Sends the request for the Dock menu and pops up what the listeners return.
    void RequestDockMenu();
    QMenu *DockMenu() const { return FDockMenu.get(); }

    // Where Refresh asks whether a system tray exists; tests replace it. Empty: the platform.
    static void SetTrayAvailableSource(std::function<bool()> ASource);

Q_SIGNALS:
    void InTrayChanged(bool InTray);

private:
    QSystemTrayIcon FIcon;
    std::unique_ptr<QMenu> FDockMenu;
    bool FInTray = false;
};

// The icon of the application, drawn in code.
QIcon ApplicationIcon();
