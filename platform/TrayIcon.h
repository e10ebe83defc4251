#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

// The application's icon in the system tray. Its context menu is the menu bar; a left
// click asks for the application-icon menu (the Dock menu) and pops it up at the cursor.
class TTrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrayIcon)

public:
    explicit TTrayIcon(QMenu *MenuBar);
    ~TTrayIcon() override;

    // Sends the request for the Dock menu and pops up what the listeners return.
    void RequestDockMenu();
    QMenu *DockMenu() const { return FDockMenu.get(); }

private:
    QSystemTrayIcon FIcon;
    std::unique_ptr<QMenu> FDockMenu;
};

// The icon of the application, drawn in code.
QIcon ApplicationIcon();
