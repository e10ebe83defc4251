/*
 * Tests the date helpers, which hold dates as doubles counting days from 1899-12-30, with the
 * fraction giving the time of day. They also cover the clock behind Now and Today, and the
 * TLocalClock that asks for the zone's offset only once per interval. The remaining tests cover
 * formatting and parsing of short dates by locale. Clock::SetSource fixes the time for a test and
 * Clock::Reset returns to the system clock, so a test that sets a source resets it before it ends.
 */
#include "platform/base/DateUtils.h"

#include "CaseName.h"
#include "TestEnvironment.h"

#include <QLocale>

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(DateUtils, DayNumbersCountFromTheEndOf1899)
{
    // Day 0 is 1899-12-30, so whole numbers are midnights.
    EXPECT_EQ(DateToDays(QDate(1899, 12, 30)), 0.0);
    // 1900-01-01 is two days after day 0.
    EXPECT_EQ(DateToDays(QDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(DateToDays(QDate(2026, 12, 12)), 46368.0);
    // DaysToDate drops the fraction: .75 is 18:00 on the same day.
    EXPECT_EQ(DaysToDate(46368.75), QDate(2026, 12, 12));
    // A fraction of .5 is noon.
    EXPECT_EQ(DaysToDateTime(46368.5), QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
}

TEST(DateUtils, ClockDrivesNowAndToday)
{
    // Fixes the clock at 18:00, which is .75 of a day.
    Clock::SetSource([] { return QDateTime(QDate(2026, 12, 12), QTime(18, 0)); });
    // A computed fraction, hence the near-equality check.
    EXPECT_DOUBLE_EQ(Now(), 46368.75);
    EXPECT_EQ(Today(), 46368.0);
    // 240 hours are ten whole days.
    EXPECT_EQ(IncHour(Today(), 240), 46378.0);
    // Later tests must not see the fixed time.
    Clock::Reset();
}

// The system clock asks for the zone's offset only now and then, and still follows a
// change of zone (or of daylight saving time) within the interval.
TEST(DateUtils, LocalClockAsksTheZoneOncePerIntervalAndFollowsItsChange)
{
    using namespace std::chrono;
    // Fake sources: UTC milliseconds, the zone's offset in seconds for a UTC time, and a steady
    // clock. The counters record how often the first two are called.
    qint64 Utc = 1'765'000'000'000;
    int Offset = 9 * 3600;
    steady_clock::time_point Steady{};
    int ClockReads = 0;
    int ZoneLookups = 0;
    // An interval of ten seconds between zone lookups.
    TLocalClock Clock(TLocalClock::TSources{[&] { ++ClockReads; return Utc; },
                                            [&](qint64) { ++ZoneLookups; return Offset; },
                                            [&] { return Steady; }},
                      seconds(10));
    struct Step
    {
        int AfterMsecs; // steady time since the previous step
        int NewOffset;  // the zone from now on
        qint64 Expected;
        int Lookups;
    };
    // Expected is offset × 1000 plus elapsed milliseconds. At 9999 ms the cached +9 h still holds
    // even though the zone is now −5 h. At 10 000 ms the interval is over, so the clock asks again
    // and gets −5 h (−18 000 000 + 10 000). The next lookup comes at 20 000 ms.
    const Step Steps[] = {
        {0, 9 * 3600, 9 * 3'600'000, 1},
        {1000, 9 * 3600, 9 * 3'600'000 + 1000, 1},
        // Another zone: not asked for before the interval is over...
        {1000, -5 * 3600, 9 * 3'600'000 + 2000, 1},
        {7999, -5 * 3600, 9 * 3'600'000 + 9999, 1},
        // ...and followed from then on.
        {1, -5 * 3600, -5 * 3'600'000 + 10'000, 2},
        {9999, -5 * 3600, -5 * 3'600'000 + 19'999, 2},
        {1, -5 * 3600, -5 * 3'600'000 + 20'000, 3},
    };
    // Total steady time since the first step, which the UTC clock follows too.
    qint64 Elapsed = 0;
    int Reads = 0;
    for (const Step &S : Steps) {
        // The steady and UTC clocks move together, and the zone the lookup returns changes at
        // once.
        Steady += milliseconds(S.AfterMsecs);
        Elapsed += S.AfterMsecs;
        Utc = 1'765'000'000'000 + Elapsed;
        Offset = S.NewOffset;
        EXPECT_EQ(Clock.LocalMsecs() - 1'765'000'000'000, S.Expected) << Elapsed;
        EXPECT_EQ(ZoneLookups, S.Lookups) << Elapsed;
        // The UTC clock is read on every call; only the offset is cached.
        EXPECT_EQ(ClockReads, ++Reads);
    }
}

// On the system's clock, with no test clock in place, Now and Today agree with Qt's local time.
TEST(DateUtils, TodayAndNowOnTheSystemClockAreLocalTime)
{
    // Drops any source a previous test set.
    Clock::Reset();
    const QDateTime Before = QDateTime::currentDateTime();
    const TDateTime FromNow = Now();
    const TDate FromToday = Today();
    const QDateTime After = QDateTime::currentDateTime();
    // The small margin absorbs rounding when the date times are converted to days.
    EXPECT_GE(FromNow, DateTimeToDays(Before) - 1e-9);
    EXPECT_LE(FromNow, DateTimeToDays(After) + 1e-9);
    // Midnight may fall between the two reads, so either date is accepted.
    EXPECT_TRUE(FromToday == DateToDays(Before.date()) || FromToday == DateToDays(After.date()));
    // Today carries no time of day.
    EXPECT_EQ(FromToday, std::floor(FromToday));
}

TEST(DateUtils, DaysBetweenTruncatesTheAbsoluteDifference)
{
    struct Case { double a, b; int days; };
    // The difference is made absolute, then cut to whole days: 46368.5 to 46369.25 is 0.75, which
    // gives 0.
    const Case cases[] = {
        {46368.0, 46378.0, 10}, {46378.0, 46368.0, 10}, {46368.0, 46368.99, 0},
        {46368.5, 46369.25, 0}, {46368.0, 46369.0, 1},  {1.0, 2958465.0, 2958464},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DaysBetween(c.a, c.b), c.days) << c.a << " " << c.b;
}

TEST(DateUtils, FormatDateTimeMakesTheTaskIdPattern)
{
    const TDateTime t = DateTimeToDays(QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 89)));
    // mm is the month, nn the minutes and zzz the milliseconds, each zero-padded: 2027-03-04
    // 05:06:07.089 gives 20270304050607089.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), t), QStringLiteral("20270304050607089"));
    const TDateTime late = DateTimeToDays(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)));
    // The last millisecond of a day must stay in that day and not round over into the next one.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), late), QStringLiteral("20261231235959999"));
}

struct LocaleCase
{
    const char *locale;
    const char *text; // how 2027-01-05 is written
};

// Lets gtest show the locale name when it prints a case.
void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << c.locale;
}

class ShortDateFormat : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ShortDateFormat, WritesAFourDigitYearAndReadsItBack)
{
    // Takes the short date pattern from the named locale.
    const TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(GetParam().locale)));
    const TDate date = DateToDays(QDate(2027, 1, 5));
    // The time part (.75) does not reach the text.
    const QString text = DateToStr(date + 0.75, settings);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    // A sentinel value, so the test shows the parse wrote the value.
    TDate back = -1;
    ASSERT_TRUE(TryStrToDate(text, back, settings));
    EXPECT_EQ(back, date);
}

// Each locale writes a four-digit year, whatever its order of day, month and year.
INSTANTIATE_TEST_SUITE_P(Locales, ShortDateFormat,
                         ::testing::Values(LocaleCase{"ja_JP", "2027/01/05"}, LocaleCase{"en_US", "1/5/2027"},
                                           LocaleCase{"de_DE", "05.01.2027"}, LocaleCase{"en_GB", "05/01/2027"}),
                         CaseName());

TEST(DateUtils, TryStrToDateRejectsWhatIsNoDateAndKeepsTheValue)
{
    // Settings holding only the short date pattern.
    const TFormatSettings settings{QStringLiteral("yyyy/MM/dd")};
    // Each must fail: empty text, non-date text, month 13, 30 February, year 0, a negative year, a
    // five-digit year and a two-digit year.
    const char *bad[] = {"", "garbage", "2027/13/01", "2027/02/30", "0000/01/01", "-0001/01/01",
                         "99999/01/01", "27/01/05"};
    for (const char *text : bad) {
        // On failure the output argument must keep the value it had.
        TDate value = 123.0;
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(text), value, settings)) << text;
        EXPECT_EQ(value, 123.0) << text;
    }
    TDate value = 0;
    // The first and last day of years 1 to 9999 both parse.
    EXPECT_TRUE(TryStrToDate(QStringLiteral("9999/12/31"), value, settings));
    EXPECT_TRUE(TryStrToDate(QStringLiteral("0001/01/01"), value, settings));
}

TEST(DateUtils, GlobalSettingsComeFromTheUserLocale)
{
    // The tests run with LC_ALL=ja_JP.UTF-8.
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy/MM/dd"));
}

} // namespace
