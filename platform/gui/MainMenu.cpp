#include "platform/gui/MainMenu.h"

#include "platform/gui/TrayIcon.h"

#include <QActionEvent>
#include <QApplication>
#include <QMenu>

QKeySequence TextToShortCut(const QString &Text)
{
    static const QString Command = QStringLiteral("⌘");
    QString Rest = Text;
    Qt::KeyboardModifiers Modifiers;
    if (Rest.startsWith(Command)) {
        Modifiers |= Qt::ControlModifier;
        Rest.remove(0, Command.size());
    }
    const QKeySequence Key = QKeySequence::fromString(Rest, QKeySequence::PortableText);
    if (Key.count() != 1 || Key[0].keyboardModifiers() != Qt::NoModifier)
        return {};
    return QKeySequence(QKeyCombination(Modifiers, Key[0].key()));
}

QMenu *CreateMenu(const QString &Text, QWidget *Bar)
{
    auto *Menu = new QMenu(Text, Bar);
    // The separator under "new task" is the last item while no task is open; a
    // collapsing menu would hide it then.
    Menu->setSeparatorsCollapsible(false);
    return Menu;
}

QAction *CreateMenuItem(const QString &Text, QObject *Owner)
{
    auto *Item = new QAction(Owner);
    // Styles draw a separator's text as a section title beside the line.
    if (Text == QLatin1String("-"))
        Item->setSeparator(true);
    else
        Item->setText(Text);
    return Item;
}

TMainMenu::TMainMenu(QWidget *Owner)
    : QMenuBar(Owner)
    , FPresentation(new QMenu(this))
{
    // Without a global menu bar the bar itself never shows; its menus do, elsewhere.
    if (!isNativeMenuBar())
        hide();
    RecreateOSMenu();
}

TMainMenu::~TMainMenu() = default;

void TMainMenu::RecreateOSMenu()
{
    FShortcutItemsKnown = false;
    // The presentation holds the top-level menus themselves, so texts, enabled
    // states and items below them are always live; only its own list is redone.
    for (QAction *Entry : FPresentation->actions())
        FPresentation->removeAction(Entry);
    FPresentation->addActions(actions());

    // Made whether or not a tray exists now: a tray host may start later.
    if (!FTrayIcon)
        FTrayIcon = std::make_unique<TTrayIcon>(FPresentation);
}

void TMainMenu::actionEvent(QActionEvent *Event)
{
    QMenuBar::actionEvent(Event);
    if (Event->type() == QEvent::ActionAdded || Event->type() == QEvent::ActionRemoved)
        RecreateOSMenu();
}

void TMainMenu::AttachShortcutsTo(QWidget *Window)
{
    // The tree holds a submenu per task: walked for each new window, a start with many
    // tasks would grow with their square. It is walked once, and again after a change.
    if (!FShortcutItemsKnown) {
        FShortcutItems.clear();
        const std::function<void(QWidget *)> Collect = [&](QWidget *Menu) {
            for (QAction *Item : Menu->actions()) {
                if (Item->menu())
                    Collect(Item->menu());
                else if (!Item->shortcut().isEmpty()) {
                    Item->setShortcutContext(Qt::ApplicationShortcut);
                    FShortcutItems.append(Item);
                }
            }
        };
        Collect(this);
        FShortcutItemsKnown = true;
    }
    // Qt answers an application shortcut only while a widget that holds its item is
    // visible; the root form never is, so every task window holds them.
    for (const QPointer<QAction> &Item : std::as_const(FShortcutItems))
        if (Item)
            Window->addAction(Item);
}

QMenu *TMainMenu::FallbackMenu() const
{
    if (FTrayIcon && FTrayIcon->InTray())
        return nullptr;
    return FPresentation;
}
