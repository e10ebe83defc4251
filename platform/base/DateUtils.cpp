/*
 * Converts between Qt dates and doubles that count days from 1899-12-30, with the time of day as
 * the fraction. Now and Today take the time from the Clock source whenever one is set, and
 * otherwise from a static TLocalClock that caches the zone offset. Also formats day numbers with a
 * small token pattern, and reads and writes short dates using the locale's pattern widened to
 * four-digit years.
 */
#include "platform/base/DateUtils.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86'400'000;
// 1970-01-01 as a day number.
constexpr qint64 UnixEpochDays = 25'569;

QDate epoch()
{
    // Day number 0; for example, 1899-12-31 is day 1.
    return QDate(1899, 12, 30);
}

Clock::Source &clockSource()
{
    // An empty function means the system time is used.
    static Clock::Source source;
    return source;
}

// A two-digit year would store 2027 as "27" and read it back as 1927.
QString widenYear(const QString &format)
{
    QString result;
    bool inQuote = false;
    // Quoted text is copied untouched, and any run of y outside quotes becomes yyyy: "dd/MM/yy"
    // turns into "dd/MM/yyyy", while "'y' yy" keeps the quoted y and widens the other.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            inQuote = !inQuote;
            result += c;
            ++i;
            continue;
        }
        if (!inQuote && c == u'y') {
            qsizetype run = 0;
            while (i + run < format.size() && format.at(i + run) == u'y')
                ++run;
            result += QStringLiteral("yyyy");
            i += run;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale &locale)
{
    return TFormatSettings{widenYear(locale.dateFormat(QLocale::ShortFormat))};
}

TFormatSettings &FormatSettings()
{
    // Taken once on first use; a later change of the system locale is not seen.
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

void Clock::SetSource(Source source)
{
    clockSource() = std::move(source);
}

void Clock::Reset()
{
    clockSource() = nullptr;
}

QDateTime Clock::Current()
{
    const Source &source = clockSource();
    return source ? source() : QDateTime::currentDateTime();
}

TDateTime DateTimeToDays(const QDateTime &dateTime)
{
    const qint64 days = epoch().daysTo(dateTime.date());
    const qint64 ms = dateTime.time().msecsSinceStartOfDay();
    // For example, 1900-01-01 12:00 gives 2 days and 43,200,000 ms, so 2.5.
    return double(days) + double(ms) / double(MsPerDay);
}

QDateTime DaysToDateTime(TDateTime value)
{
    // Floor rather than truncation keeps the fraction in [0, 1) for negative values: -0.25 gives
    // whole -1 and fraction 0.75, so 1899-12-29 18:00.
    const double whole = std::floor(value);
    qint64 ms = std::llround((value - whole) * double(MsPerDay));
    qint64 days = qint64(whole);
    // Rounding a fraction just below 1 can give 86,400,000 ms, which is past the end of a day; it
    // rolls over into the next day.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        ++days;
    }
    return QDateTime(epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDate DateToDays(QDate date)
{
    return double(epoch().daysTo(date));
}

QDate DaysToDate(TDate value)
{
    return epoch().addDays(qint64(std::floor(value)));
}

TLocalClock::TLocalClock()
    : TLocalClock(TSources{[] { return QDateTime::currentMSecsSinceEpoch(); },
                           [](qint64 UtcMsecs) { return QDateTime::fromMSecsSinceEpoch(UtcMsecs).offsetFromUtc(); },
                           [] { return std::chrono::steady_clock::now(); }})
{
}

TLocalClock::TLocalClock(TSources Sources, std::chrono::milliseconds ZoneCheck)
    : FSources(std::move(Sources))
    , FZoneCheck(ZoneCheck)
{
}

qint64 TLocalClock::LocalMsecs()
{
    const qint64 Utc = FSources.UtcMsecs();
    const auto Steady = FSources.Steady();
    // The first call always asks for the offset, and later calls ask only after FZoneCheck has
    // passed. The interval is measured on the steady clock, so a change of the system time does
    // not stretch or skip it.
    if (!FHasOffset || Steady - FZoneCheckedAt >= FZoneCheck) {
        // The offset arrives in seconds and is stored in milliseconds.
        FOffsetMsecs = qint64(FSources.Offset(Utc)) * 1000;
        FZoneCheckedAt = Steady;
        FHasOffset = true;
    }
    return Utc + FOffsetMsecs;
}

namespace {

// Whole days and the milliseconds into the last, as day numbers count them.
TDateTime LocalNow()
{
    static TLocalClock SystemClock;
    const qint64 Local = SystemClock.LocalMsecs();
    // Floor division, so a local time before 1970 still leaves a fraction in [0, 1): Local = -1
    // gives Days = -1, not 0.
    const qint64 Days = Local >= 0 ? Local / MsPerDay : -((-Local + MsPerDay - 1) / MsPerDay);
    // For example, Local = 43,200,000 (1970-01-01 12:00) gives Days 0 and 25,569.5.
    return double(Days + UnixEpochDays) + double(Local - Days * MsPerDay) / double(MsPerDay);
}

} // namespace

TDateTime Now()
{
    // A source set by tests bypasses the cached local clock.
    if (clockSource())
        return DateTimeToDays(Clock::Current());
    return LocalNow();
}

TDate Today()
{
    if (clockSource())
        return DateToDays(Clock::Current().date());
    return std::floor(LocalNow());
}

TDateTime IncHour(TDateTime value, qint64 hours)
{
    // One hour is 1/24 of a day number; a negative count moves back.
    return value + double(hours) / 24.0;
}

int DaysBetween(TDateTime now, TDateTime then)
{
    // Both values are rounded to whole milliseconds before subtracting, and only whole days are
    // counted, regardless of order. For example, 3.9 days apart gives 3.
    const double ms = std::fabs(std::round(now * double(MsPerDay)) - std::round(then * double(MsPerDay)));
    return int(std::trunc(ms / double(MsPerDay)));
}

QString FormatDateTime(const QString &pattern, TDateTime value)
{
    const QDateTime dt = DaysToDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    struct Token { QString name; int value; int width; };
    // mm is the month and nn the minute. A lone y, m or other unmatched character is copied as is.
    // For example, "yyyy-mm-dd hh:nn" on 2.5 gives "1900-01-01 12:00".
    const Token tokens[] = {
        {QStringLiteral("yyyy"), d.year(), 4}, {QStringLiteral("zzz"), t.msec(), 3},
        {QStringLiteral("mm"), d.month(), 2},  {QStringLiteral("dd"), d.day(), 2},
        {QStringLiteral("hh"), t.hour(), 2},   {QStringLiteral("nn"), t.minute(), 2},
        {QStringLiteral("ss"), t.second(), 2},
    };
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        bool matched = false;
        for (const Token &token : tokens) {
            if (QStringView(pattern).mid(i).startsWith(token.name)) {
                // The width is a minimum with zero padding, so a year of five digits is not cut.
                result += QStringLiteral("%1").arg(token.value, token.width, 10, QLatin1Char('0'));
                i += token.name.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            result += pattern.at(i++);
    }
    return result;
}

QString DateToStr(TDate value, const TFormatSettings &settings)
{
    return DaysToDate(value).toString(settings.ShortDateFormat);
}

bool TryStrToDate(const QString &text, TDate &value, const TFormatSettings &settings)
{
    const QDate date = QDate::fromString(text.trimmed(), settings.ShortDateFormat);
    // Years outside 1 to 9999 are refused before any conversion, and value is left untouched on
    // failure.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    value = DateToDays(date);
    return true;
}
