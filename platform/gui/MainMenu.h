#pragma once

#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class TTrayIcon;

// A click handler; Sender is the menu item that was chosen.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// "⌘" stands for the command modifier (Ctrl here, Command on macOS); the rest names
// the key. A text that names no key gives an empty shortcut.
QKeySequence TextToShortCut(const QString &Text);

// A menu of the menu bar. Its separators always show as lines, a last one too.
QMenu *CreateMenu(const QString &Text, QWidget *Bar);
// An item of a menu; the text "-" makes a separator: a line with no text of its own.
QAction *CreateMenuItem(const QString &Text, QObject *Owner);

// The menu bar as a tree of menus and items. It is shown natively where the platform
// has a global menu bar; elsewhere the very same menus hang in the tray icon's menu
// or, with no tray, in the right-button menu of the task windows.
class TMainMenu final : public QMenuBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainMenu)

public:
    explicit TMainMenu(QWidget *Owner);
    ~TMainMenu() override;

    // Brings the presentation in step with the tree after a change below it.
    void RecreateOSMenu();
    // The items' shortcuts answer whenever Window is the active window. The items are
    // those of the tree as it stood at the last RecreateOSMenu.
    void AttachShortcutsTo(QWidget *Window);

    // The menus for a task window's right button where no tray shows them; else null.
    QMenu *FallbackMenu() const;

    TTrayIcon *TrayIcon() const { return FTrayIcon.get(); }
    QMenu *Presentation() const { return FPresentation; }

protected:
    void actionEvent(QActionEvent *Event) override;

private:
    QMenu *FPresentation;
    std::unique_ptr<TTrayIcon> FTrayIcon;
    QList<QPointer<QAction>> FShortcutItems;
    bool FShortcutItemsKnown = false;
};
