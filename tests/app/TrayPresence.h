#pragma once

#include "app/UDummyForm.h"
#include "platform/gui/TrayIcon.h"

// A system tray that comes and goes at the test's word, as a tray host would.
class TTrayPresence
{
public:
    explicit TTrayPresence(bool Present)
    {
        Set(Present);
    }
    ~TTrayPresence()
    {
        TTrayIcon::SetTrayAvailableSource({});
        if (DummyForm && DummyForm->MainMenu()->TrayIcon())
            DummyForm->MainMenu()->TrayIcon()->Refresh();
    }
    TTrayPresence(const TTrayPresence &) = delete;
    TTrayPresence &operator=(const TTrayPresence &) = delete;

    void Set(bool Present)
    {
        TTrayIcon::SetTrayAvailableSource([Present] { return Present; });
        DummyForm->MainMenu()->TrayIcon()->Refresh();
    }
};
