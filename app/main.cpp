#include "app/UDummyForm.h"
#include "app/UMainForm.h"
#include "platform/Application.h"
#include "platform/FontSubstitution.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vomelta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vomelta"));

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

    // The root form owns the menus; it is never shown.
    DummyForm = Application().CreateForm<TDummyForm>();
    Application().SetMainForm(DummyForm);

    LoadForms();
    return Application().Run();
}
