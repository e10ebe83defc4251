#include "app/UMainForm.h"

#include "platform/Application.h"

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
    for (QWidget *W : Application().Forms())
        if (auto *Task = qobject_cast<TMainForm *>(W))
            Task->StorePosition();
}
