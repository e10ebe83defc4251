#include "app/UMainForm.h"

#include "app/UConfigForm.h"
#include "app/UDummyForm.h"
#include "platform/gui/Application.h"
#include "platform/gui/MainMenu.h"
#include "platform/gui/MessageDialog.h"

#include <QScopeGuard>

#include <algorithm>

void TMainForm::ShowConfigDialog()
{
    EnableChildMenus(false);
    HighlightForm(this);
    const auto Restore = qScopeGuard([] {
        EnableChildMenus(true);
        HighlightForm(nullptr);
    });
    if (ShowConfig(*this))
        SaveConfig();
    FinishPreview();
}

void TMainForm::ConfigMenuClick(QObject *)
{
    ShowConfigDialog();
}

void TMainForm::CloseMenuClick(QObject *)
{
    EnableChildMenus(false);
    const auto Restore = qScopeGuard([] { EnableChildMenus(true); });
    if (!SupportsMessageDialogService())
        return;
    Activate();
    // Attached to this window, not to whichever was active: activation is asynchronous.
    if (MessageDialogSync(QStringLiteral("このタスクを閉じてもよろしいですか？"), this) == mrYes) {
        DeleteConfig();
        Release();
        QuitWhenUnreachable();
    }
}

void TMainForm::QuitWhenUnreachable()
{
    // Without a tray the menus live only on the task windows: once the last one is
    // closed, nothing could reach the program, and its lock would block a new start.
    if (!ContextMenu())
        return;
    const QList<QWidget *> Forms = Application().Forms();
    if (std::none_of(Forms.begin(), Forms.end(), [](QWidget *W) { return qobject_cast<TMainForm *>(W); }))
        Application().Terminate();
}
