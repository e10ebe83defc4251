/*
 * Builds the hidden root form that owns the menu bar. The constructor publishes it through the
 * DummyForm global, then creates the application, task and help menus with AddMenu and subscribes
 * the dock listeners. The first show requested by the program turns off its mouse input.
 * EnableChildMenus walks that global's menu bar to switch the items below the top-level menus, and
 * does nothing while no root form or menu bar exists.
 */
#include "app/UDummyForm.h"

#include "platform/gui/Application.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>

TDummyForm *DummyForm = nullptr;

TDummyForm::TDummyForm()
{
    setObjectName(QStringLiteral("DummyForm"));
    move(0, 0);
    resize(100, 100);
    // Shown once at start so that its show handler runs, yet never seen: showing it
    // makes its native window but maps none.
    setAttribute(Qt::WA_DontShowOnScreen);
    // The task windows reach the root form through the global while it is built.
    DummyForm = this;
    FormCreate();
}

TDummyForm::~TDummyForm()
{
    // The global is cleared only while it still points here, so destroying any other instance
    // leaves the published root form in place.
    if (DummyForm == this)
        DummyForm = nullptr;
}

void TDummyForm::FormCreate()
{
    FMainMenu = new TMainMenu(this);

    QAction *AppMenu = AddMenu(FMainMenu, QStringLiteral("Vomelta"), QString(), nullptr);
    AddMenu(AppMenu->menu(), QStringLiteral("Vomeltaを終了"), QStringLiteral("⌘Q"),
            [this](QObject *Sender) { miExitClick(Sender); });

    FTaskMenu = AddMenu(FMainMenu, QStringLiteral("タスク"), QString(), nullptr)->menu();
    AddMenu(FTaskMenu, QStringLiteral("新規タスク"), QStringLiteral("⌘N"),
            [this](QObject *Sender) { miNewClick(Sender); });
    // The task menu starts with exactly two items, New Task and this separator; the dock menu
    // listener skips these two when it lists the task submenus.
    AddMenu(FTaskMenu, QStringLiteral("-"), QString(), nullptr);

    AddMenu(FMainMenu, QStringLiteral("ヘルプ"), QString(), nullptr);

    SubscribeDockListeners();
}

void TDummyForm::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    // Only a show requested by the program runs FormShow; one that comes from the window system
    // does not repeat it.
    if (!Event->spontaneous())
        FormShow();
}

void TDummyForm::FormShow()
{
    SetIgnoresMouseEvents(true);
}

void TDummyForm::miExitClick(QObject *)
{
    Application().Terminate();
}

QAction *AddMenu(QWidget *Parent, const QString &Text, const QString &ShortCutText, const TNotifyEvent &OnClick)
{
    QAction *Item = nullptr;
    if (auto *Bar = qobject_cast<QMenuBar *>(Parent))
        Item = CreateMenu(Text, Bar)->menuAction();
    else
        Item = CreateMenuItem(Text, Parent);
    if (!ShortCutText.isEmpty())
        Item->setShortcut(TextToShortCut(ShortCutText));
    // The action itself is passed as the sender, which lets miNewClick disable the very item that
    // was clicked.
    if (OnClick)
        QObject::connect(Item, &QAction::triggered, Item, [Item, OnClick] { OnClick(Item); });
    Parent->addAction(Item);
    return Item;
}

namespace {

void InnerEnableChildMenus(QMenu *Item, bool Value)
{
    for (QAction *Child : Item->actions()) {
        // Recursion reaches items at any depth, and each submenu's own action takes Value too.
        if (QMenu *Sub = Child->menu())
            InnerEnableChildMenus(Sub, Value);
        Child->setEnabled(Value);
    }
}

} // namespace

void EnableChildMenus(bool Value)
{
    if (!DummyForm || !DummyForm->MainMenu())
        return;
    for (QAction *Entry : DummyForm->MainMenu()->actions()) {
        if (QMenu *Menu = Entry->menu())
            InnerEnableChildMenus(Menu, Value);
    }
}
