#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class TStatusNotifierItem;

// The application's icon in the system tray. Its context menu is the menu bar; a left
// click asks for the application-icon menu (the Dock menu) and pops it up at the cursor.
// Two kinds of tray take it: an X11 (XEmbed) tray and a D-Bus StatusNotifier host; where
// both are there, only the latter, so that a host which also holds the X11 tray shows one
// icon. A tray host may start after the application or go away while it runs: the icon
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

    // Sends the request for the Dock menu and pops up what the listeners return at At,
    // or at the pointer when At is null.
    void RequestDockMenu(QPoint At = {});
    QMenu *DockMenu() const { return FDockMenu.get(); }

    // Where Refresh asks whether an X11 tray exists; tests replace it. Empty: the X server.
    static void SetTrayAvailableSource(std::function<bool()> ASource);
    // The D-Bus connection (by QDBusConnection's name) where StatusNotifier trays are looked
    // for by icons made later; tests put a private bus. Empty: the session bus.
    static void SetStatusNotifierBus(const QString &Bus);

Q_SIGNALS:
    void InTrayChanged(bool InTray);

private:
    bool ShowInTray(bool Available);

    QMenu *FMenuBar;
    QString FBus;
    // Made only when a tray other than a StatusNotifier one is to show it: see ShowInTray.
    std::unique_ptr<QSystemTrayIcon> FIcon;
    std::unique_ptr<QMenu> FDockMenu;
    TStatusNotifierItem *FStatusNotifier = nullptr;
    bool FInTray = false;
};

// The icon of the application, drawn in code.
QIcon ApplicationIcon();
