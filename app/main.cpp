#include "app/UDummyForm.h"
#include "app/UMainForm.h"
#include "platform/gui/Application.h"
#include "platform/base/ExitRoutine.h"
#include "platform/base/FontSubstitution.h"
#include "platform/base/PlatformChoice.h"
#include "platform/base/QtTranslations.h"
#include "platform/base/SingleInstance.h"
#include "platform/gui/TrayIcon.h"
#include "platform/x11/X11DisplayProbe.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    PlatformChoice::Apply(argc, argv);
    // Qt aborts when it finds no display; the user gets one line and nothing is touched.
    const QString NoDisplay =
        PlatformChoice::Unreachable([](const char *Name) { return qgetenv(Name); }, PlatformChoice::ArgumentList(argc, argv),
                                    {&X11::DisplayReachable, &PlatformChoice::SocketListens});
    if (!NoDisplay.isEmpty()) {
        std::fprintf(stderr, "vomelta: %s\n", qUtf8Printable(NoDisplay));
        return 1;
    }
    QApplication App(argc, argv);
    // The name is what a StatusNotifier tray shows as the icon's title, and the class of
    // WM_CLASS on X11; the stored preferences do not depend on it. No display name: Qt's
    // X11 plugin would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("Vomelta"));
    QApplication::setWindowIcon(ApplicationIcon());

    TSingleInstance Instance;
    if (!Instance.TryLock()) {
        const QString Holder = Instance.HolderPid() > 0
            ? QStringLiteral("process %1").arg(Instance.HolderPid())
            : QStringLiteral("another process");
        std::fprintf(stderr, "vomelta: already running for this user (%s holds %s); not starting a second one\n",
                     qUtf8Printable(Holder), qUtf8Printable(Instance.LockPath()));
        return 1;
    }
    InstallFontSubstitutions();
    // Without the translations Qt's own texts stay in English; nothing else is lost.
    InstallQtTranslations();

    // The root form owns the menus. It is shown once, which runs its show handler,
    // and hidden at once; it never reaches the screen.
    DummyForm = Application().CreateForm<TDummyForm>();
    Application().SetMainForm(DummyForm);
    DummyForm->show();
    Application().MainForm()->setVisible(false);

    LoadForms();
    // A logout may still be cancelled; the positions are kept in case it is not.
    Application().SetOnCommitData(&StorePositions);
    // The run may also end without returning from here, when the display goes away; the
    // tasks keep where the user left them then too.
    const TExitRoutine PositionsOnAnyExit(&StorePositions);
    return Application().Run();
}
