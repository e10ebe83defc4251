#include "app/UMainForm.h"

#include "app/UConfigForm.h"
#include "app/UDummyForm.h"
#include "platform/MessageDialog.h"

#include <QScopeGuard>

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
    if (MessageDialogSync(QStringLiteral("このタスクを閉じてもよろしいですか？")) == mrYes) {
        DeleteConfig();
        Release();
    }
}
