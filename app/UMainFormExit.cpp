#include "app/UMainForm.h"

#include "platform/gui/Application.h"
#include "platform/base/UserDefaults.h"

void TMainForm::StorePosition()
{
    if (FDeleted)
        return;
    FCurrentConfig.X = Left();
    FCurrentConfig.Y = Top();
    FCurrentConfig.Save(true);
}

void StorePositions()
{
    // One write for every window, as at the end of a normal run.
    const UserDefaults::DeferredSynchronize Together;
    for (QWidget *W : Application().Forms())
        if (auto *Task = qobject_cast<TMainForm *>(W))
            Task->StorePosition();
}
