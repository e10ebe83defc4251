#include "platform/SingleInstance.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

TSingleInstance::TSingleInstance() = default;

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockPath() const
{
    // Beside the preferences it guards, so each configuration folder has its own.
    const QFileInfo Preferences(UserDefaults::preferencesPath());
    return Preferences.absolutePath() + u'/' + UserDefaults::bundleIdentifier() + QStringLiteral(".instance.lock");
}

bool TSingleInstance::TryLock()
{
    const QString Path = LockPath();
    QDir().mkpath(QFileInfo(Path).absolutePath());
    FLock = std::make_unique<QLockFile>(Path);
    // A lock left by a process that died is taken over; a live holder's never is.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0))
        return true;
    if (FLock->error() == QLockFile::LockFailedError)
        return false;
    // A folder we cannot write to is no sign of another instance.
    std::fprintf(stderr, "vomelta: cannot create %s; starting without the guard against a second instance\n",
                 qUtf8Printable(Path));
    return true;
}
