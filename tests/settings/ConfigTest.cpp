/*
 * Tests how TConfig loads, saves and deletes one task's section of the preferences store that the
 * test environment provides. Each test writes JSON through env or acts on a TConfig. It then reads
 * the stored JSON back through section(), or reloads it into a fresh TConfig. The environment's
 * clock reads 2026-12-12 10:30:00.250 local time, as the new-ID test shows, so new IDs and default
 * deadlines follow from it; setNow and advance move that clock. Save and Delete act on the ID that
 * Load or CreateNew set, and with no ID, Delete does not touch the store.
 */
#include "settings/UConfig.h"

#include "platform/base/UserDefaults.h"
#include "settings/UAppConfig.h"

#include "DefaultTask.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Fixture with a helper that reads one task's section straight from the file the store writes.
class ConfigTest : public VomeltaTest
{
protected:
    QJsonObject section(const QString &id)
    {
        // Parses the whole preferences file on every call, so it sees what is on disk and not what
        // the store holds in memory; an absent id gives an empty object.
        return QJsonDocument::fromJson(env->readPreferences()).object().value(id).toObject();
    }
};

// Loading an id the store has never seen fills every field with its default.
TEST_F(ConfigTest, LoadOfAnEmptyIdGivesEveryDefault)
{
    TConfig config;
    // The id is that of a task created at the environment's current time, but nothing is stored
    // under it.
    config.Load(QStringLiteral("20261212103000250"));
    EXPECT_EQ(config.ID(), QStringLiteral("20261212103000250"));
    EXPECT_EQ(config.X, 0);
    EXPECT_EQ(config.Y, 0);
    // Ten days after the environment's today of 2026-12-12.
    EXPECT_EQ(config.Deadline, DateToDays(QDate(2026, 12, 22)));
    // Opaque: alpha 0xFF over the colour.
    EXPECT_EQ(config.Color, 0xFFFE0000u);
    EXPECT_EQ(config.Line1Text, QStringLiteral("納期"));
    EXPECT_EQ(config.Line2Text, QStringLiteral("おしごとたのしいな"));
    EXPECT_TRUE(config.SubText1.isEmpty());
    EXPECT_TRUE(config.SubText2.isEmpty());
    EXPECT_EQ(config.Line1Font, QStringLiteral("Hiragino Kaku Gothic Pro"));
    EXPECT_EQ(config.Line2Font, QStringLiteral("Hiragino Kaku Gothic Pro"));
    EXPECT_FALSE(config.IgnoreClick);
    EXPECT_TRUE(config.StayOnTop);
    EXPECT_EQ(config.Scale(), 1.0f);
    // Loading alone never synchronizes the store.
    EXPECT_EQ(UserDefaults::standardUserDefaults().SynchronizeCount(), 0);
}

// The picture's tests and benchmark draw a task of their own making; it must stay the one
// a new user gets.
TEST_F(ConfigTest, TheTestsDefaultTaskIsWhatAnEmptyStoreGives)
{
    // Compares field by field; position and deadline are left out of this comparison.
    TConfig loaded;
    loaded.Load(QStringLiteral("20261212103000250"));
    TConfig made = DefaultTask();
    EXPECT_EQ(made.Color, loaded.Color);
    EXPECT_EQ(made.Line1Text, loaded.Line1Text);
    EXPECT_EQ(made.Line2Text, loaded.Line2Text);
    EXPECT_EQ(made.SubText1, loaded.SubText1);
    EXPECT_EQ(made.SubText2, loaded.SubText2);
    EXPECT_EQ(made.Line1Font, loaded.Line1Font);
    EXPECT_EQ(made.Line2Font, loaded.Line2Font);
    EXPECT_EQ(made.IgnoreClick, loaded.IgnoreClick);
    EXPECT_EQ(made.StayOnTop, loaded.StayOnTop);
    EXPECT_EQ(made.Scale(), loaded.Scale());
}

// Sets every field to something other than its default, then checks that a reload from disk gives
// each one back.
TEST_F(ConfigTest, SaveAndLoadRoundTripsEveryKey)
{
    TConfig config;
    config.Load(QStringLiteral("id1"));
    config.X = -300;
    config.Y = 1200;
    config.Deadline = DateToDays(QDate(2027, 3, 31)) + 0.5;
    // Alpha 0x80 is not kept: the store sees 0x12ABCD and a load gives 0xFF12ABCD.
    config.Color = 0x8012ABCDu;
    config.Line1Text = QStringLiteral("締切");
    // An empty string and a lone space must come back exactly so, not replaced by the defaults.
    config.Line2Text = QString();
    config.SubText1 = QStringLiteral(" ");
    config.SubText2 = QStringLiteral("二つ目");
    config.Line1Font = QStringLiteral("Noto Sans CJK JP");
    config.Line2Font = QString();
    config.IgnoreClick = true;
    config.StayOnTop = false;
    config.SetScale(0.35f);
    // Save(false) writes every key, unlike the position-only Save(true).
    config.Save(false);
    // Thirteen keys: one for each field set above.
    EXPECT_EQ(section(QStringLiteral("id1")).size(), 13);
    EXPECT_EQ(section(QStringLiteral("id1")).value(QStringLiteral("Color")).toInteger(), 0x12ABCD);

    // Rereads the file so that the values below come from disk and not from the in-memory store.
    env->reloadPreferences();
    TConfig back;
    back.Load(QStringLiteral("id1"));
    EXPECT_EQ(back.X, -300);
    EXPECT_EQ(back.Y, 1200);
    EXPECT_EQ(back.Deadline, DateToDays(QDate(2027, 3, 31)));
    EXPECT_EQ(back.Color, 0xFF12ABCDu);
    EXPECT_EQ(back.Line1Text, QStringLiteral("締切"));
    EXPECT_EQ(back.Line2Text, QString());
    EXPECT_EQ(back.SubText1, QStringLiteral(" "));
    EXPECT_EQ(back.SubText2, QStringLiteral("二つ目"));
    EXPECT_EQ(back.Line1Font, QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(back.Line2Font, QString());
    EXPECT_TRUE(back.IgnoreClick);
    EXPECT_FALSE(back.StayOnTop);
    EXPECT_EQ(back.Scale(), 0.35f);
}

TEST_F(ConfigTest, PositionOnlySaveKeepsTheOtherKeys)
{
    // A section with four keys, one of which (Scale) TConfig never changes here.
    env->writePreferences(R"({"id": {"X": 1, "Y": 2, "Line1Text": "keep", "Scale": 2}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    config.X = 10;
    config.Y = 20;
    config.Line1Text = QStringLiteral("changed");
    // Position-only: X and Y are written, the in-memory Line1Text change is not, and no key is
    // added or removed, so the count stays 4.
    config.Save(true);
    const QJsonObject stored = section(QStringLiteral("id"));
    EXPECT_EQ(stored.size(), 4);
    EXPECT_EQ(stored.value(QStringLiteral("X")).toInt(), 10);
    EXPECT_EQ(stored.value(QStringLiteral("Y")).toInt(), 20);
    EXPECT_EQ(stored.value(QStringLiteral("Line1Text")).toString(), QStringLiteral("keep"));

    TConfig fresh;
    fresh.Load(QStringLiteral("new"));
    // For an id with no section, a position-only save creates one holding just X and Y.
    fresh.Save(true);
    EXPECT_EQ(section(QStringLiteral("new")).keys(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
}

TEST_F(ConfigTest, PositionOnlySectionGetsADeadlineThatMovesWithToday)
{
    // No Deadline key, so the deadline is computed from today at each Load.
    env->writePreferences(R"({"id": {"X": 40, "Y": 50}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    EXPECT_EQ(config.X, 40);
    EXPECT_EQ(config.Deadline, DateToDays(QDate(2026, 12, 22)));
    // One second into the next day moves the default deadline to 2026-12-23.
    env->setNow(QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1)));
    config.Load(QStringLiteral("id"));
    EXPECT_EQ(config.Deadline, DateToDays(QDate(2026, 12, 23)));
}

TEST_F(ConfigTest, UnparsableDeadlineFallsBackToTheDefault)
{
    // Text that does not parse as a date gives the same default as a missing key.
    env->writePreferences(R"({"id": {"Deadline": "12/31/27"}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    EXPECT_EQ(config.Deadline, DateToDays(QDate(2026, 12, 22)));
}

TEST_F(ConfigTest, ColourLosesItsAlphaInTheStoreAndComesBackOpaque)
{
    // 2147483647 is 0x7FFFFFFF; only the low 24 bits, 0xFFFFFF, are used, and alpha 0xFF is put
    // back, giving 0xFFFFFFFF.
    env->writePreferences(R"({"id": {"Color": 2147483647}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    EXPECT_EQ(config.Color, 0xFFFFFFFFu);
}

TEST_F(ConfigTest, ScaleClampsInPlaceWithStrictTests)
{
    // The largest float below 0.1, to show the lower bound 0.1 is tested exactly and not with a
    // tolerance.
    const float below = std::nextafter(0.1f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float stored, read; };
    // Scale reads within [0.1, 10]: values below go up to 0.1, values above go down to 10, each
    // infinity goes to its nearer bound, and NaN becomes the default 1.0.
    const Case cases[] = {
        {0.0f, 0.1f},   {-3.0f, 0.1f},   {below, 0.1f},          {0.1f, 0.1f},   {10.0f, 10.0f},
        {25.0f, 10.0f}, {10.000001f, 10.0f}, {1.25f, 1.25f}, {inf, 10.0f}, {-inf, 0.1f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const Case &c : cases) {
        TConfig config;
        config.SetScale(c.stored);
        EXPECT_EQ(config.Scale(), c.read) << c.stored;
        // A second read of the already clamped value must give the same number.
        EXPECT_EQ(config.Scale(), c.read) << "clamped value passes again: " << c.stored;
    }
}

TEST_F(ConfigTest, StoredScaleLoadsUnclampedAndSavesClamped)
{
    // 25 is stored as is; Load keeps it unclamped in the object.
    env->writePreferences(R"({"id": {"Scale": 25.0}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    // A copy reads the clamped 10, so the original is not changed by the copy.
    TConfig copy = config;
    EXPECT_EQ(copy.Scale(), 10.0f);
    // The store gets the clamped value, and the object reads 10 from then on.
    config.Save(false);
    EXPECT_EQ(section(QStringLiteral("id")).value(QStringLiteral("Scale")).toDouble(), 10.0);
    EXPECT_EQ(config.Scale(), 10.0f);
}

TEST_F(ConfigTest, NonNumericScaleLoadsAsTheDefault)
{
    // A string, even "nan", and an object are not numbers and both load as the default scale.
    env->writePreferences(R"({"id": {"Scale": "nan"}, "id2": {"Scale": {"a": 1}}})");
    TConfig config;
    config.Load(QStringLiteral("id"));
    EXPECT_EQ(config.Scale(), 1.0f);
    config.Load(QStringLiteral("id2"));
    EXPECT_EQ(config.Scale(), 1.0f);
}

TEST_F(ConfigTest, DeleteRemovesTheSectionAndAnEmptyIdTouchesNothing)
{
    env->writePreferences(R"({"a": {"X": 1}, "b": {"X": 2}})");
    TConfig config;
    config.Load(QStringLiteral("a"));
    // Removes section a only; b stays.
    config.Delete();
    EXPECT_TRUE(section(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(section(QStringLiteral("b")).isEmpty());

    // An object that was never loaded has no ID, so Delete must not synchronize.
    const int before = UserDefaults::standardUserDefaults().SynchronizeCount();
    TConfig anonymous;
    anonymous.Delete();
    EXPECT_EQ(UserDefaults::standardUserDefaults().SynchronizeCount(), before);
    EXPECT_FALSE(section(QStringLiteral("b")).isEmpty());
}

TEST_F(ConfigTest, NewIdIsTheLocalTimeToTheMillisecond)
{
    // With the clock held still, two calls give the same ID.
    EXPECT_EQ(TConfig::GetNewID(), QStringLiteral("20261212103000250"));
    EXPECT_EQ(TConfig::GetNewID(), TConfig::GetNewID());
    // One millisecond later, so only the last digit moves, from 250 to 251.
    env->advance(1);
    TConfig config;
    config.CreateNew();
    EXPECT_EQ(config.ID(), QStringLiteral("20261212103000251"));
    // Seventeen digits: year, month, day, hour, minute, second and millisecond.
    EXPECT_EQ(config.ID().size(), 17);
}

} // namespace
