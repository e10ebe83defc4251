#pragma once

#include "app/UConfigForm.h"

#include <QComboBox>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

// Drives the modal settings dialog in place of a person: Action runs once the dialog
// is shown and must close it. Without an Action the dialog is cancelled at once.
class TConfigDialogDriver
{
public:
    explicit TConfigDialogDriver(std::function<void(TConfigForm &)> Action = {})
    {
        TConfigForm::SetShownHook([this, Action = std::move(Action)](TConfigForm &Form) {
            ++Runs;
            if (Action)
                Action(Form);
            // A failed expectation must not leave the modal loop running.
            if (Form.isVisible())
                Form.reject();
        });
    }
    ~TConfigDialogDriver() { TConfigForm::SetShownHook({}); }
    TConfigDialogDriver(const TConfigDialogDriver &) = delete;
    TConfigDialogDriver &operator=(const TConfigDialogDriver &) = delete;

    int Runs = 0;
};

// The families the dialog offers while it lives; the platform's list afterwards.
class TFontFamilies
{
public:
    explicit TFontFamilies(QStringList Families)
    {
        SetFontFamilySource([Families = std::move(Families)] { return Families; });
    }
    ~TFontFamilies() { SetFontFamilySource({}); }
    TFontFamilies(const TFontFamilies &) = delete;
    TFontFamilies &operator=(const TFontFamilies &) = delete;
};

template<class TControl>
TControl &Control(TConfigForm &Form, const char *Name)
{
    auto *Result = Form.findChild<TControl *>(QString::fromLatin1(Name));
    if (Result == nullptr)
        qFatal("the settings dialog has no control %s", Name);
    return *Result;
}
