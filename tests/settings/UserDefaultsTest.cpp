/*
 * Tests the settings store end to end through the shared test environment: a corrupt file, earlier
 * corrupt copies, changes reaching the file, a large text, persistent domains, and top-level keys
 * holding odd characters. Each test puts bytes in the preferences file through env, then works
 * through TAppConfig, TConfig or UserDefaults::standardUserDefaults(), and finally checks the JSON
 * on disk. Reading alone is expected to leave an unreadable file byte for byte as it was. The
 * corrupt copy is only taken aside when a write happens.
 */
#include "platform/base/UserDefaults.h"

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
    // Invalid JSON because of the doubled comma, so loading can't parse it.
    const QByteArray corrupt = "{\"a\": {\"X\": 1,, oops";
    env->writePreferences(corrupt);
    {
        // The config lives only in this scope, so the file is compared after it is gone.
        TAppConfig top{QString()};
        EXPECT_TRUE(top.GetKeys().isEmpty());
    }
    EXPECT_EQ(env->readPreferences(), corrupt) << "reading alone must not touch the file";

    TConfig config;
    config.Load(QStringLiteral("20261212103000250"));
    // The first write: the corrupt bytes go to ".corrupt" and the file is replaced by a map
    // holding only the loaded task ID.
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
    // A top-level list is not an object, so it can't be read as a domain and must be kept aside
    // under the next free name.
    env->writePreferences("[1, 2, 3]");
    // Setting a key gives synchronize something to write, and the aside copy is taken at that
    // write.
    UserDefaults::standardUserDefaults().setObjectForKey(QVariantMap(), QStringLiteral("t"));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().synchronize());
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
    // 200000 copies of one non-ASCII character. The scope closes the writer before the reload, so
    // the value must come back from the file.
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
    // With nothing stored, both names give nullopt and not an empty map.
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .persistentDomainForName(UserDefaults::bundleIdentifier())
                     .has_value());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().persistentDomainForName(QStringLiteral("other")).has_value());
}

} // namespace

namespace {

// Every top-level key is one task, whatever it holds: "/" is just a character.
TEST_F(UserDefaultsTest, EveryKeyIsOneTaskWhateverItHolds)
{
    // Seven keys, including the empty string and slash forms. Each section's X is its index + 1
    // and its Line2Text is its own key, so a mix-up between sections shows.
    const QStringList odd = {QString(), QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a//b"),
                             QStringLiteral("/lead"), QStringLiteral("trail/"), QStringLiteral("a\\b")};
    QJsonObject file;
    for (int i = 0; i < odd.size(); ++i)
        file.insert(odd[i], QJsonObject{{QStringLiteral("X"), i + 1}, {QStringLiteral("Line2Text"), odd[i]}});
    for (int gone = 0; gone < odd.size(); ++gone) {
        SCOPED_TRACE(odd[gone].toStdString());
        // Every round starts again from the full file, removes one key and edits its neighbour.
        // The modulo wraps the last round: when gone is 6, next is odd[0], the empty key.
        env->writePreferences(QJsonDocument(file).toJson());
        {
            TAppConfig top{QString()};
            // All seven keys come back as separate tasks, none split at "/".
            ASSERT_EQ(top.GetKeys().size(), odd.size());
        }
        UserDefaults &store = UserDefaults::standardUserDefaults();
        ASSERT_TRUE(store.dictionaryForKey(odd[gone]).has_value());
        EXPECT_EQ(store.dictionaryForKey(odd[gone])->value(QStringLiteral("X")).toInt(), gone + 1);
        store.removeObjectForKey(odd[gone]);
        // Its neighbour is written and read back through the same key.
        const QString next = odd[(gone + 1) % odd.size()];
        QVariantMap section = store.dictionaryForKey(next).value_or(QVariantMap());
        section.insert(QStringLiteral("Y"), 77);
        store.setObjectForKey(section, next);
        ASSERT_TRUE(store.synchronize());

        const QJsonObject stored = QJsonDocument::fromJson(env->readPreferences()).object();
        // One key fewer, and every other section is unchanged except that next gains Y = 77.
        EXPECT_EQ(stored.size(), odd.size() - 1);
        EXPECT_FALSE(stored.contains(odd[gone]));
        for (int i = 0; i < odd.size(); ++i) {
            if (i == gone)
                continue;
            QJsonObject expected = file.value(odd[i]).toObject();
            if (odd[i] == next)
                expected.insert(QStringLiteral("Y"), 77);
            EXPECT_EQ(stored.value(odd[i]).toObject(), expected) << odd[i].toStdString();
        }
    }

    // A task ID with "/" is no path: closing "a" keeps "a/b" and "a//b".
    env->writePreferences(QJsonDocument(file).toJson());
    TConfig a;
    a.Load(QStringLiteral("a"));
    // Deleting "a" removes only that key. "a/b" still holds X = 3, which is index 2 + 1, and the
    // file keeps six keys.
    a.Delete();
    TConfig ab;
    ab.Load(QStringLiteral("a/b"));
    EXPECT_EQ(ab.X, 3);
    EXPECT_EQ(QJsonDocument::fromJson(env->readPreferences()).object().size(), odd.size() - 1);
}

} // namespace
