#pragma once

#include <QLockFile>

#include <memory>

// One running instance per user: two would each open every task and overwrite
// each other's window positions.
class TSingleInstance final
{
public:
    TSingleInstance();
    ~TSingleInstance();
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // False while another live process holds the lock.
    bool TryLock();
    QString LockPath() const;

private:
    std::unique_ptr<QLockFile> FLock;
};
