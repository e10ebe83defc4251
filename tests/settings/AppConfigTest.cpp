/*
 * Tests TAppConfig, which reads and writes one named section of the user preferences through
 * UserDefaults. The fixture's environment writes and reads the preference files directly. The
 * tests cover fallback to defaults, reads of values of another kind, exact round trips, deletion,
 * when the store is synchronized, and how top-level reads differ from key listing. Writes go
 * through the store, and the synchronize count shows that a TAppConfig flushes only once it is
 * destroyed after a change.
 */
#include "settings/UAppConfig.h"

#include "platform/base/UserDefaults.h"

#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <limits>

namespace {

class AppConfigTest : public VomeltaTest
{
protected:
    // The fixture's helpers look at the shared store and the file behind it, independently of the
    // TAppConfig under test.
    UserDefaults &store() { return UserDefaults::standardUserDefaults(); }
    // A section exists when the store holds any value under its name.
    bool sectionExists(const QString &name) { return store().objectForKey(name).isValid(); }
    // Parses the preference file as written, to check what actually reached it.
    QJsonObject fileContents() { return QJsonDocument::fromJson(env->readPreferences()).object(); }
};

TEST_F(AppConfigTest, AbsentSectionReadsDefaultsAndStaysAbsent)
{
    {
        // The block ends the config's lifetime before the store is inspected.
        TAppConfig config(QStringLiteral("missing"));
        EXPECT_EQ(config.ReadInteger(QStringLiteral("X"), 42), 42);
        EXPECT_EQ(config.ReadString(QStringLiteral("T"), QStringLiteral("d")), QStringLiteral("d"));
        EXPECT_EQ(config.ReadSingle(QStringLiteral("S"), 2.5f), 2.5f);
        EXPECT_TRUE(config.ReadBoolean(QStringLiteral("B"), true));
        EXPECT_EQ(config.ReadDate(QStringLiteral("D"), 7.0), 7.0);
        EXPECT_TRUE(config.GetKeys().isEmpty());
    }
    // Reading creates nothing, and with nothing changed nothing is synchronized.
    EXPECT_FALSE(sectionExists(QStringLiteral("missing")));
    EXPECT_EQ(store().SynchronizeCount(), 0);
}

TEST_F(AppConfigTest, WritesCreateTheSectionAndKeepOtherKeys)
{
    {
        // Each block writes through its own config and destroys it before the next one reads.
        TAppConfig config(QStringLiteral("task"));
        config.WriteInteger(QStringLiteral("X"), -17);
        EXPECT_EQ(config.GetKeys(), QStringList{QStringLiteral("X")});
        config.WriteString(QStringLiteral("Line1Text"), QStringLiteral("納期"));
    }
    {
        TAppConfig config(QStringLiteral("task"));
        config.WriteInteger(QStringLiteral("Y"), 5);
    }
    TAppConfig config(QStringLiteral("task"));
    EXPECT_EQ(config.ReadInteger(QStringLiteral("X"), 0), -17);
    EXPECT_EQ(config.ReadInteger(QStringLiteral("Y"), 0), 5);
    EXPECT_EQ(config.ReadString(QStringLiteral("Line1Text"), QString()), QStringLiteral("納期"));
    // The second config added Y without dropping X or Line1Text, so the section holds three keys.
    EXPECT_EQ(fileContents().value(QStringLiteral("task")).toObject().size(), 3);
}

TEST_F(AppConfigTest, EmptyStringIsStoredAsAnExistingKey)
{
    TAppConfig config(QStringLiteral("task"));
    // An empty string is stored as a real value, not as a deleted key.
    config.WriteString(QStringLiteral("SubText1"), QString());
    QString value = QStringLiteral("before");
    EXPECT_TRUE(config.TryReadString(QStringLiteral("SubText1"), value));
    EXPECT_TRUE(value.isEmpty());
    // The stored empty string wins over the default.
    EXPECT_EQ(config.ReadString(QStringLiteral("SubText1"), QStringLiteral("default")), QString());
}

TEST_F(AppConfigTest, TryReadsOfAnAbsentKey)
{
    TAppConfig config(QStringLiteral("task"));
    QString text = QStringLiteral("before");
    EXPECT_FALSE(config.TryReadString(QStringLiteral("nope"), text));
    // A failed TryReadString still empties the string it was given, unlike the other TryRead calls
    // below, which leave their values untouched.
    EXPECT_TRUE(text.isEmpty());
    bool flag = true;
    std::int32_t number = 99;
    float single = 1.5f;
    TDate date = 3.0;
    EXPECT_FALSE(config.TryReadBoolean(QStringLiteral("nope"), flag));
    EXPECT_FALSE(config.TryReadInteger(QStringLiteral("nope"), number));
    EXPECT_FALSE(config.TryReadSingle(QStringLiteral("nope"), single));
    EXPECT_FALSE(config.TryReadDate(QStringLiteral("nope"), date));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 99);
    EXPECT_EQ(single, 1.5f);
    EXPECT_EQ(date, 3.0);
}

TEST_F(AppConfigTest, ValuesComeBackExactly)
{
    // These include values that decimal text may round badly: 0.1f, the smallest denormal and the
    // largest finite float.
    const float singles[] = {0.35f, 0.1f, 10.0f, 1.1f, -3.75f, std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max()};
    {
        TAppConfig config(QStringLiteral("task"));
        for (int i = 0; i < int(std::size(singles)); ++i)
            config.WriteSingle(QStringLiteral("S%1").arg(i), singles[i]);
        config.WriteInteger(QStringLiteral("min"), std::numeric_limits<std::int32_t>::min());
        config.WriteBoolean(QStringLiteral("b"), true);
    }
    // Reloads the file so the reads below come from what was written, not from memory.
    env->reloadPreferences();
    TAppConfig config(QStringLiteral("task"));
    for (int i = 0; i < int(std::size(singles)); ++i) {
        const float back = config.ReadSingle(QStringLiteral("S%1").arg(i), 123.0f);
        // memcmp compares the bits, so a value that came back merely close would fail.
        EXPECT_EQ(std::memcmp(&back, &singles[i], sizeof back), 0) << singles[i];
    }
    EXPECT_EQ(config.ReadInteger(QStringLiteral("min"), 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(config.ReadBoolean(QStringLiteral("b"), false));
}

TEST_F(AppConfigTest, DatesKeepTheDayOnly)
{
    TAppConfig config(QStringLiteral("task"));
    // The fraction .75 is a time of day. It is dropped, and the value is stored as a
    // year/month/day string with slashes.
    config.WriteDate(QStringLiteral("Deadline"), DateToDays(QDate(2027, 1, 5)) + 0.75);
    EXPECT_EQ(config.ReadString(QStringLiteral("Deadline"), QString()), QStringLiteral("2027/01/05"));
    EXPECT_EQ(config.ReadDate(QStringLiteral("Deadline"), 0), DateToDays(QDate(2027, 1, 5)));
    config.WriteString(QStringLiteral("Deadline"), QStringLiteral("1/5/27"));
    // A date string in another layout reads as the default.
    EXPECT_EQ(config.ReadDate(QStringLiteral("Deadline"), 8.0), 8.0);
}

TEST_F(AppConfigTest, ReadsOfAnotherKindNeverFail)
{
    // Each key holds a value of a kind its read does not expect: text, objects, arrays,
    // out-of-range numbers.
    env->writePreferences(R"({"task": {"X": "12", "Y": {"a": 1}, "Scale": [1, 2], "Line1Text": 5,
        "Line2Text": {"x": 1}, "Deadline": 17, "IgnoreClick": "yes", "Big": 1e300, "Color": -1}})");
    TAppConfig config(QStringLiteral("task"));
    std::int32_t number = 7;
    // A value of the wrong kind counts as present: TryReadInteger returns true but leaves the
    // number as it was.
    EXPECT_TRUE(config.TryReadInteger(QStringLiteral("Y"), number));
    EXPECT_EQ(number, 7);
    // The string "12" is parsed as an integer, while an object or array falls back to the default.
    EXPECT_EQ(config.ReadInteger(QStringLiteral("X"), 0), 12);
    EXPECT_EQ(config.ReadInteger(QStringLiteral("Y"), 3), 3);
    EXPECT_EQ(config.ReadSingle(QStringLiteral("Scale"), 1.0f), 1.0f);
    // A number read as a string comes back as its text, while an object gives the default.
    EXPECT_EQ(config.ReadString(QStringLiteral("Line1Text"), QString()), QStringLiteral("5"));
    EXPECT_EQ(config.ReadString(QStringLiteral("Line2Text"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(config.ReadDate(QStringLiteral("Deadline"), 4.0), 4.0);
    // The string "yes" reads as true for a boolean.
    EXPECT_TRUE(config.ReadBoolean(QStringLiteral("IgnoreClick"), false));
    // 1e300 is clamped to the largest int32 and becomes infinity as a single.
    EXPECT_EQ(config.ReadInteger(QStringLiteral("Big"), 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(config.ReadSingle(QStringLiteral("Big"), 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(config.ReadInteger(QStringLiteral("Color"), 0), -1);
}

TEST_F(AppConfigTest, SectionHoldingAnotherKindIsReplacedOnWrite)
{
    // A section that holds a number instead of an object reads as empty until a write replaces it
    // with an object.
    env->writePreferences(R"({"task": 5})");
    TAppConfig config(QStringLiteral("task"));
    EXPECT_EQ(config.ReadInteger(QStringLiteral("X"), 1), 1);
    EXPECT_TRUE(config.GetKeys().isEmpty());
    config.WriteInteger(QStringLiteral("X"), 2);
    EXPECT_EQ(config.ReadInteger(QStringLiteral("X"), 1), 2);
}

TEST_F(AppConfigTest, DeleteSectionOnTheTopLevelChangesNothing)
{
    env->writePreferences(R"({"a": {"X": 1}})");
    {
        // A config with an empty name addresses the top level, where DeleteSection removes nothing
        // and sends no synchronize.
        TAppConfig top{QString()};
        top.DeleteSection();
    }
    EXPECT_EQ(store().SynchronizeCount(), 0);
    EXPECT_TRUE(sectionExists(QStringLiteral("a")));
}

TEST_F(AppConfigTest, DeleteSectionRemovesOnlyItsSection)
{
    env->writePreferences(R"({"a": {"X": 1}, "b": {"X": 2}})");
    {
        TAppConfig config(QStringLiteral("a"));
        config.DeleteSection();
    }
    // Exactly one synchronize follows the deletion, and section "b" survives it.
    EXPECT_EQ(store().SynchronizeCount(), 1);
    EXPECT_FALSE(fileContents().contains(QStringLiteral("a")));
    EXPECT_TRUE(fileContents().contains(QStringLiteral("b")));
}

TEST_F(AppConfigTest, DeleteAllFromASectionRemovesEverything)
{
    env->writePreferences(R"({"a": {"X": 1}, "b": {"X": 2}, "X": 3})");
    {
        TAppConfig config(QStringLiteral("a"));
        // DeleteAll clears the whole file, including the other section and the top-level key, even
        // when called from one section.
        config.DeleteAll();
    }
    TAppConfig top{QString()};
    EXPECT_TRUE(top.GetKeys().isEmpty());
    EXPECT_TRUE(fileContents().isEmpty());
}

TEST_F(AppConfigTest, DeleteKeyInAnAbsentSectionLeavesItEmpty)
{
    {
        TAppConfig config(QStringLiteral("ghost"));
        config.DeleteKey(QStringLiteral("X"));
    }
    // Deleting a key in an absent section leaves an empty dictionary under its name.
    ASSERT_TRUE(store().dictionaryForKey(QStringLiteral("ghost")).has_value());
    EXPECT_TRUE(store().dictionaryForKey(QStringLiteral("ghost"))->isEmpty());
    TAppConfig config(QStringLiteral("ghost"));
    config.WriteInteger(QStringLiteral("X"), 1);
    config.WriteInteger(QStringLiteral("Y"), 2);
    config.DeleteKey(QStringLiteral("X"));
    EXPECT_EQ(config.GetKeys(), QStringList{QStringLiteral("Y")});
}

TEST_F(AppConfigTest, SynchronizeIsSentOnceAndOnlyAfterAChange)
{
    env->writePreferences(R"({"a": {"X": 1}})");
    {
        TAppConfig reader(QStringLiteral("a"));
        reader.ReadInteger(QStringLiteral("X"), 0);
        reader.GetKeys();
    }
    EXPECT_EQ(store().SynchronizeCount(), 0);
    {
        TAppConfig writer(QStringLiteral("a"));
        // Thirteen writes cause no synchronize while the config lives; the single one comes when
        // it is destroyed.
        for (int i = 0; i < 13; ++i)
            writer.WriteInteger(QStringLiteral("K%1").arg(i), i);
        EXPECT_EQ(store().SynchronizeCount(), 0);
    }
    EXPECT_EQ(store().SynchronizeCount(), 1);
}

TEST_F(AppConfigTest, TopLevelReadSearchesTheSystemFileButGetKeysDoesNot)
{
    env->writeSystemPreferences(R"({"X": 5, "shared": {"X": 1}})");
    env->writePreferences(R"({"mine": {"X": 2}})");
    TAppConfig top{QString()};
    std::int32_t x = 0;
    // A top-level read falls back to the system file when the user file lacks the key.
    EXPECT_TRUE(top.TryReadInteger(QStringLiteral("X"), x));
    EXPECT_EQ(x, 5);
    // Key listing covers only the user file, so "X" and "shared" from the system file are not
    // listed.
    EXPECT_EQ(top.GetKeys(), QStringList{QStringLiteral("mine")});
}

TEST_F(AppConfigTest, TopLevelGetKeysKeepsCreationOrderOfTaskIds)
{
    env->writePreferences(R"({"20270101000000002": {}, "20261212000000000": {}, "20270101000000001": {}})");
    TAppConfig top{QString()};
    // The keys are written out of order, but the expected list is in ascending order.
    EXPECT_EQ(top.GetKeys(), (QStringList{QStringLiteral("20261212000000000"), QStringLiteral("20270101000000001"),
                                          QStringLiteral("20270101000000002")}));
}

} // namespace
