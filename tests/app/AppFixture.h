#pragma once

#include "MainFormAccess.h"
#include "TestEnvironment.h"

#include "app/UDummyForm.h"
#include "app/UMainForm.h"
#include "platform/gui/Application.h"

#include <QImage>
#include <QMenu>
#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

// A root form, as the start-up makes it, and an empty store; every form goes at the end,
// newest first, while the store is still in place.
class AppTest : public VomeltaTest
{
protected:
    void SetUp() override
    {
        VomeltaTest::SetUp();
        StartRun();
    }

    // A new root form, as at the start of a run (after the end of one, DestroyForms).
    void StartRun()
    {
        Root = Application().CreateForm<TDummyForm>();
        Application().SetMainForm(Root);
    }

    void TearDown() override
    {
        Application().DestroyForms();
        VomeltaTest::TearDown();
    }

    // The settings that a task of this ID loads, with its defaults.
    static TConfig Loaded(const QString &ID)
    {
        TConfig Result;
        Result.Load(ID);
        return Result;
    }

    TMainForm *OpenTask(const TConfig &Config)
    {
        TMainForm *Form = Application().CreateForm<TMainForm>(Config, *Root);
        Form->Show();
        return Form;
    }

    TMainForm *OpenTask(const QString &ID) { return OpenTask(Loaded(ID)); }

    QList<QAction *> TaskItems() const { return Root->TaskMenu()->actions(); }

    TDummyForm *Root = nullptr;
};
