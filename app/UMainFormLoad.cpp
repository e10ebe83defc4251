#include "app/UMainForm.h"

#include "platform/Application.h"
#include "settings/UAppConfig.h"
#include "settings/UConfig.h"

void LoadForms()
{
    TAppConfig S{QString()};
    std::int32_t X = 0;
    // The top-level lookup also finds an "X" of the system-wide defaults; only one
    // stored by the application itself marks the older layout, or the migration
    // would wipe every task the user has.
    if (S.TryReadInteger(QStringLiteral("X"), X) && S.GetKeys().contains(QStringLiteral("X"))) {
        TConfig Config;
        Config.Load(QString());
        Config.CreateNew();
        S.DeleteAll();
        Config.Save(false);
        Application().CreateForm<TMainForm>(Config)->Show();
        return;
    }
    const QStringList K = S.GetKeys();
    for (const QString &Key : K)
        Application().CreateForm<TMainForm>(Key)->Show();
    if (K.isEmpty())
        Application().CreateForm<TMainForm>(TConfig::GetNewID())->Show();
}
