#include "app/UDummyForm.h"
#include "app/UMainForm.h"
#include "platform/Application.h"
#include "platform/ExitRoutine.h"
#include "platform/FontSubstitution.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vomelta"));

    TSingleInstance Instance;
    if (!Instance.TryLock()) {
        std::fprintf(stderr, "vomelta: already running for this user (%s is held); not starting a second one\n",
                     qUtf8Printable(Instance.LockPath()));
        return 1;
    }
    InstallFontSubstitutions();

    // The root form owns the menus; it is never shown.
    DummyForm = Application().CreateForm<TDummyForm>();
    Application().SetMainForm(DummyForm);

    LoadForms();
    // The run may also end without returning from here, when the display goes away; the
    // tasks keep where the user left them then too.
    const TExitRoutine PositionsOnAnyExit(&StorePositions);
    return Application().Run();
}
