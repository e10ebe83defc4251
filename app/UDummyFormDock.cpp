#include "app/UDummyForm.h"

#include "app/UMainForm.h"
#include "platform/gui/Application.h"
#include "platform/base/MessageManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

void TDummyForm::miNewClick(QObject *Sender)
{
    auto *Item = qobject_cast<QAction *>(Sender);
    if (Item)
        Item->setEnabled(false);
    const auto Enable = qScopeGuard([Item] {
        if (Item)
            Item->setEnabled(true);
    });
    Application().CreateForm<TMainForm>(TConfig::GetNewID(), *this)->Show();
}

void HighlightForm(QWidget *Form)
{
    for (QWidget *W : Application().Forms()) {
        if (auto *Task = qobject_cast<TMainForm *>(W))
            Task->SetAlphaValue(Form == nullptr || Task == Form ? 1.0 : 0.5);
    }
}

namespace {

// A tag is used as a window only if it is one of the open task windows.
TMainForm *TaskWindowOfTag(quintptr Tag)
{
    for (QWidget *W : Application().Forms()) {
        auto *Task = qobject_cast<TMainForm *>(W);
        if (Task && reinterpret_cast<quintptr>(Task) == Tag)
            return Task;
    }
    return nullptr;
}

} // namespace

void TDummyForm::SubscribeDockListeners()
{
    // The listeners outlive no root form: each holds a guarded pointer to its own.
    const QPointer<TDummyForm> Root(this);

    TMessageManager::DefaultManager().SubscribeToMessage([Root](TApplicationDockMenuMessage &Message) {
        if (!Root || !Root->FTaskMenu)
            return;
        const QList<QAction *> Children = Root->FTaskMenu->actions();
        if (Children.size() <= 2)
            return;
        TDockMenu Menu;
        Menu.Title = QStringLiteral("RootMenu");
        for (qsizetype I = 2; I < Children.size(); ++I)
            Menu.Items.push_back({Children[I]->text(), reinterpret_cast<quintptr>(TMainForm::FromMenuItem(Children[I]))});
        Message.ReturnValue = std::move(Menu);
    });

    TMessageManager::DefaultManager().SubscribeToMessage([Root](const TApplicationMenuClickedMessage &Message) {
        if (!Root)
            return;
        TMainForm *Window = TaskWindowOfTag(Message.Tag);
        if (!Window)
            return;
        Window->Activate();
        // The chosen task comes before the other tasks; a dialog that waits for an answer
        // stays above it.
        if (QWidget *Modal = QApplication::activeModalWidget())
            Modal->raise();
    });
}
