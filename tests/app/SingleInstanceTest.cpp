#include "platform/base/SingleInstance.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

class SingleInstanceTest : public VomeltaTest {};

TEST_F(SingleInstanceTest, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    auto First = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(First->TryLock());
    EXPECT_TRUE(First->LockPath().startsWith(env->configHome()));
    TSingleInstance Second;
    EXPECT_FALSE(Second.TryLock());
    EXPECT_EQ(Second.HolderPid(), qint64(::getpid())) << "the holder is named";
    First.reset();
    TSingleInstance Third;
    EXPECT_TRUE(Third.TryLock());
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeWrittenIsNoOtherInstance)
{
    // The configuration folder is a plain file: no lock can be made there.
    QFile Blocker(env->configHome() + QStringLiteral("/vomelta"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    TSingleInstance Instance;
    EXPECT_TRUE(Instance.TryLock());
}

// What a process that died leaves behind: none of it keeps the next start out.
TEST_F(SingleInstanceTest, ALockFileLeftByADeadProcessNeverBlocks)
{
    const QByteArray Left[] = {
        QByteArray(),                                             // killed between making and writing it
        QByteArray::number(qint64(::getpid())) + "\n",          // our own PID after a restart in a namespace
        QByteArray("4242\nvomelta\nanother-host\n"),           // an older build's lock from another host
        QByteArray("99999999\n"),                                // a process that is gone
    };
    for (const QByteArray &Content : Left) {
        SCOPED_TRACE(Content.toStdString());
        TSingleInstance Probe;
        QDir().mkpath(QFileInfo(Probe.LockPath()).path());
        QFile File(Probe.LockPath());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Content);
        File.close();
        TSingleInstance Instance;
        EXPECT_TRUE(Instance.TryLock());
        QFile Written(Instance.LockPath());
        ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
        EXPECT_EQ(Written.readAll(), QByteArray::number(qint64(::getpid())) + "\n");
    }
}

} // namespace
