#include "app/UMainForm.h"

#include "app/UDummyForm.h"
#include "platform/base/UserDefaults.h"
#include "platform/gui/Application.h"
#include "settings/UAppConfig.h"
#include "settings/UConfig.h"

#include <cstdio>

void LoadForms()
{
    TAppConfig S{QString()};
    std::int32_t X = 0;
    // The top-level lookup also finds an "X" of the system-wide defaults; only one
    // stored by the application itself marks the older layout, or the migration
    // would wipe every task the user has.
    if (S.TryReadInteger(QStringLiteral("X"), X) && S.GetKeys().contains(QStringLiteral("X"))) {
        std::fprintf(stderr, "vomelta: the preferences hold a task in the older single-task layout; it becomes "
                             "one task section and every other entry is removed\n");
        TConfig Config;
        Config.Load(QString());
        Config.CreateNew();
        S.DeleteAll();
        Config.Save(false);
        Application().CreateForm<TMainForm>(Config, *DummyForm)->Show();
        return;
    }
    const QStringList K = S.GetKeys();
    TMainForm *Last = nullptr;
    for (const QString &Key : K) {
        // The empty ID stands for the top level: a window on it would store its
        // position there, and the next start would take that for the older layout.
        if (Key.isEmpty()) {
            std::fprintf(stderr, "vomelta: the preferences hold a task without a name; it is left as it is\n");
            continue;
        }
        // A hand-written number, text or list is no task: a window on it would store its
        // position there at the end and replace the value.
        if (!UserDefaults::standardUserDefaults().dictionaryForKey(Key)) {
            std::fprintf(stderr, "vomelta: the preferences entry \"%s\" is no task (its value is not a dictionary); "
                                 "it is left as it is\n", qUtf8Printable(Key));
            continue;
        }
        // Each activation makes Qt visit every widget of the application, and the next
        // window takes it over at once: only the last one shown is activated, which is
        // where activating each in turn ends.
        Last = Application().CreateForm<TMainForm>(Key, *DummyForm);
        Last->show();
        Application().TakeWindowSystemEvents();
    }
    if (Last)
        Last->Activate();
    else
        Application().CreateForm<TMainForm>(TConfig::GetNewID(), *DummyForm)->Show();
}
