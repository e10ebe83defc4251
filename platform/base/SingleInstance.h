#pragma once

#include <QString>

#include <QtGlobal>

// One running instance per user: two would each open every task and overwrite
// each other's window positions. The lock is the kernel's, so it goes with its
// holder: a lock file left by a process that died never keeps anyone out.
class TSingleInstance final
{
public:
    TSingleInstance();
    ~TSingleInstance();
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // False while another live process holds the lock.
    bool TryLock();
    QString LockPath() const;
    // The process ID that the live holder wrote into the lock file; 0 when unknown.
    qint64 HolderPid() const { return FHolderPid; }

private:
    int FFd = -1;
    qint64 FHolderPid = 0;
};
