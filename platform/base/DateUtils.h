#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

class QLocale;

// Dates as day numbers: whole days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;
using TDate = double;

// The short-date form of the user's locale, taken once at start.
struct TFormatSettings
{
    QString ShortDateFormat; // a QDate format pattern, always with a four-digit year

    static TFormatSettings FromLocale(const QLocale &locale);
};

// The global settings; the first use takes them from QLocale::system().
TFormatSettings &FormatSettings();

// The clock behind Now and Today; tests replace it to move time.
namespace Clock {
using Source = std::function<QDateTime()>;
void SetSource(Source source);
void Reset();
QDateTime Current();
} // namespace Clock

// Local time from the system clock, asking for the time zone's offset at most once per
// interval: every lookup of the zone makes glibc stat /etc/localtime, and a thousand
// windows read the date every second. A change of zone, or of daylight saving time, is
// seen within that interval.
class TLocalClock final
{
public:
    struct TSources
    {
        std::function<qint64()> UtcMsecs;           // milliseconds since 1970-01-01 UTC
        std::function<int(qint64 UtcMsecs)> Offset; // the zone's offset from UTC in seconds then
        std::function<std::chrono::steady_clock::time_point()> Steady;
    };

    // The system's clocks and zone.
    TLocalClock();
    explicit TLocalClock(TSources Sources, std::chrono::milliseconds ZoneCheck = std::chrono::seconds(1));

    // Milliseconds since 1970-01-01 00:00 local time.
    qint64 LocalMsecs();

private:
    TSources FSources;
    std::chrono::milliseconds FZoneCheck;
    std::chrono::steady_clock::time_point FZoneCheckedAt;
    bool FHasOffset = false;
    qint64 FOffsetMsecs = 0;
};

TDateTime DateTimeToDays(const QDateTime &dateTime);
QDateTime DaysToDateTime(TDateTime value);
TDate DateToDays(QDate date);
QDate DaysToDate(TDate value);

TDateTime Now();
TDate Today();
TDateTime IncHour(TDateTime value, qint64 hours);
int DaysBetween(TDateTime now, TDateTime then);

// Supports the tokens yyyy, mm, dd, hh, nn, ss and zzz; other characters are copied.
QString FormatDateTime(const QString &pattern, TDateTime value);

QString DateToStr(TDate value, const TFormatSettings &settings);
// Accepts only years 1 to 9999, so a stored text can never overflow a day count.
bool TryStrToDate(const QString &text, TDate &value, const TFormatSettings &settings);
