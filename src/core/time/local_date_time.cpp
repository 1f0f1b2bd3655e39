/*
 * Implements LocalDateTime as a Julian day number plus microseconds since local midnight, using
 * QDate for calendar arithmetic and localtime_r for converting instants. now, and parse with a
 * zone, both reduce to seconds since 1970 UTC and pass through localFromEpoch, so the machine's
 * time zone decides the wall-clock fields. parse without a zone keeps the written fields
 * unchanged. toIsoString formats the stored fields back without any zone.
 */
#include "local_date_time.h"

#include <QDate>
#include <QRegularExpression>

#include <ctime>
#include <sys/time.h>

namespace tessivar {

namespace {

// Builds the exception without throwing it; the message quotes the text as given.
std::invalid_argument badDate(const QString &text) {
    return std::invalid_argument(QStringLiteral("Date invalide : « %1 ».").arg(text).toStdString());
}

// Local wall-clock fields of a UTC instant.
LocalDateTime localFromEpoch(std::int64_t seconds, int microsecond) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return LocalDateTime::fromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                    tm.tm_min, tm.tm_sec, microsecond);
}

} // namespace

LocalDateTime LocalDateTime::fromParts(int year, int month, int day, int hour, int minute,
                                       int second, int microsecond) {
    LocalDateTime dt;
    dt.m_julianDay = QDate(year, month, day).toJulianDay();
    // For example, 13:05:09 and 250 microseconds gives ((13*60+5)*60+9)*1000000+250 = 47109000250.
    dt.m_usecOfDay = ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1'000'000LL + microsecond;
    return dt;
}

LocalDateTime LocalDateTime::now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // localtime_r works on whole seconds, so the microseconds from gettimeofday are passed through
    // unchanged.
    return localFromEpoch(tv.tv_sec, int(tv.tv_usec));
}

int LocalDateTime::year() const {
    // Each date getter rebuilds a QDate from the stored day number.
    return QDate::fromJulianDay(m_julianDay).year();
}
int LocalDateTime::month() const {
    return QDate::fromJulianDay(m_julianDay).month();
}
int LocalDateTime::day() const {
    return QDate::fromJulianDay(m_julianDay).day();
}

QString LocalDateTime::toIsoString() const {
    const QDate date = QDate::fromJulianDay(m_julianDay);
    const int y = date.year();
    // Years 0 to 9999 print as four digits. Other years use a sign and six digits, so -44 gives
    // "-000044" and 12345 gives "+012345".
    QString year = (y >= 0 && y <= 9999)
                       ? QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'))
                       : (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                             QStringLiteral("%1").arg(std::abs(y), 6, 10, QLatin1Char('0'));
    const int micro = microsecond();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(year)
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(hour(), 2, 10, QLatin1Char('0'))
                       .arg(minute(), 2, 10, QLatin1Char('0'))
                       .arg(second(), 2, 10, QLatin1Char('0'))
                       .arg(micro / 1000, 3, 10, QLatin1Char('0'));
    // Milliseconds always print. The last three microsecond digits are added only when non-zero,
    // so 250 µs gives ".000250" while 120000 µs gives ".120".
    if (micro % 1000 != 0)
        text += QStringLiteral("%1").arg(micro % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

LocalDateTime LocalDateTime::parse(const QString &text) {
    // Group 1 is the year, groups 2 and 3 the month and day, 4 to 7 the time and fraction, 8 the
    // Z, and 9 to 11 the offset sign, hours and minutes. A zone can only follow a time, since it
    // sits inside the optional time group.
    static const QRegularExpression re(
        QStringLiteral("^([+-]\\d{6}|\\d{4})-(\\d\\d)-(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "(?:\\s?(Z|z)|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        throw badDate(text);
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // A group that did not match captures empty text, which toInt reads as 0, so a date alone
    // gives midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Pads the fraction, then cuts it to six digits: ".5" gives 500000 µs, and ".1234567" gives
    // 123456, with the extra digit dropped and no rounding.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int micro = fraction.toInt();
    // A second of 60 is rejected. QDate::isValid also checks the day against the month and leap
    // years.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        throw badDate(text);
    const bool utc = !m.captured(8).isEmpty();
    const bool offset = !m.captured(9).isEmpty();
    if (!utc && !offset)
        return fromParts(year, month, day, hour, minute, second, micro);
    std::int64_t offsetSeconds = 0;
    if (offset) {
        const int oh = m.captured(10).toInt();
        const int om = m.captured(11).toInt();
        if (oh > 23 || om > 59)
            throw badDate(text);
        // The offset in signed seconds: "+02:00" gives 7200, and "-05:30" gives -19800.
        offsetSeconds =
            (std::int64_t(oh) * 60 + om) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const std::int64_t epochDays =
        QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // Subtracting the offset turns the written time into UTC. For example, 12:00+02:00 becomes
    // 10:00 UTC, which localFromEpoch then shows in the machine's zone.
    const std::int64_t epoch =
        epochDays * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return localFromEpoch(epoch, micro);
}

} // namespace tessivar
