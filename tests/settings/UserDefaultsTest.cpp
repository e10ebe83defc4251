#include "platform/UserDefaults.h"

#include "settings/UAppConfig.h"
#include "settings/UConfig.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class UserDefaultsTest : public VomeltaTest {};

TEST_F(UserDefaultsTest, CorruptFileStartsEmptyAndIsKeptAsideBeforeTheFirstWrite)
{
    const QByteArray corrupt = "{\"a\": {\"X\": 1,, oops";
    env->writePreferences(corrupt);
    {
        TAppConfig top{QString()};
        EXPECT_TRUE(top.GetKeys().isEmpty());
    }
    EXPECT_EQ(env->readPreferences(), corrupt) << "reading alone must not touch the file";

    TConfig config;
    config.Load(QStringLiteral("20261212103000250"));
    config.Save(true);

    QFile aside(env->preferencesFile() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), corrupt);
    const QJsonObject stored = QJsonDocument::fromJson(env->readPreferences()).object();
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("20261212103000250")});
}

TEST_F(UserDefaultsTest, EarlierCorruptCopiesAreNotOverwritten)
{
    QDir().mkpath(QFileInfo(env->preferencesFile()).path());
    QFile old(env->preferencesFile() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("first");
    old.close();
    env->writePreferences("[1, 2, 3]");
    UserDefaults::standardUserDefaults().setObjectForKey(QVariantMap(), QStringLiteral("t"));
    EXPECT_TRUE(QFile::exists(env->preferencesFile() + QStringLiteral(".corrupt.1")));
    QFile first(env->preferencesFile() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "first");
}

TEST_F(UserDefaultsTest, ChangesReachTheFileAtSynchronize)
{
    UserDefaults &store = UserDefaults::standardUserDefaults();
    store.setObjectForKey(QVariantMap{{QStringLiteral("X"), 3}}, QStringLiteral("t"));
    EXPECT_TRUE(store.synchronize());
    const QJsonObject stored = QJsonDocument::fromJson(env->readPreferences()).object();
    EXPECT_EQ(stored.value(QStringLiteral("t")).toObject().value(QStringLiteral("X")).toInt(), 3);
}

TEST_F(UserDefaultsTest, HugeTextsSurviveTheRoundTrip)
{
    const QString huge(200000, QChar(u'長'));
    {
        TAppConfig config(QStringLiteral("t"));
        config.WriteString(QStringLiteral("Line2Text"), huge);
    }
    env->reloadPreferences();
    TAppConfig config(QStringLiteral("t"));
    EXPECT_EQ(config.ReadString(QStringLiteral("Line2Text"), QString()), huge);
}

TEST_F(UserDefaultsTest, PersistentDomainIsNothingWhenNothingIsStored)
{
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .persistentDomainForName(UserDefaults::bundleIdentifier())
                     .has_value());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().persistentDomainForName(QStringLiteral("other")).has_value());
}

} // namespace

namespace {

// Keys the file can hold but the settings layer would fold onto other keys ("/a",
// "a/", "a//b") or cannot address (""): never listed, read or written, so no task
// reads or deletes another's data and nothing lands on the top level.
TEST_F(UserDefaultsTest, KeysThatCannotBeAddressedStayUntouched)
{
    env->writePreferences(R"({"": {"X": 1}, "a//b": {"X": 3}, "a/b": {"X": 5}, "/lead": {"X": 7},
        "trail/": {"X": 9}, "20261212103000250": {"X": 11}})");
    TAppConfig top{QString()};
    EXPECT_EQ(top.GetKeys(), (QStringList{QStringLiteral("20261212103000250"), QStringLiteral("a/b")}));

    TConfig odd;
    odd.Load(QStringLiteral("a//b"));
    EXPECT_EQ(odd.X, 0);
    odd.Delete();
    odd.Save(false);
    TConfig kept;
    kept.Load(QStringLiteral("a/b"));
    EXPECT_EQ(kept.X, 5);

    const QJsonObject stored = QJsonDocument::fromJson(env->readPreferences()).object();
    EXPECT_EQ(stored.value(QStringLiteral("a//b")).toObject().value(QStringLiteral("X")).toInt(), 3);
    EXPECT_EQ(stored.value(QString()).toObject().value(QStringLiteral("X")).toInt(), 1);
    EXPECT_FALSE(stored.contains(QStringLiteral("X")));
}

} // namespace
