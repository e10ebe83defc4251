#include "platform/SingleInstance.h"

#include "TestEnvironment.h"

#include <QFile>

namespace {

class SingleInstanceTest : public VomeltaTest {};

TEST_F(SingleInstanceTest, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    auto First = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(First->TryLock());
    EXPECT_TRUE(First->LockPath().startsWith(env->configHome()));
    TSingleInstance Second;
    EXPECT_FALSE(Second.TryLock());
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

} // namespace
