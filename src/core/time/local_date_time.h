#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <stdexcept>

namespace tessivar {

// A local wall-clock date and time with microseconds, without a zone. QDateTime keeps only
// milliseconds, and stored records keep microseconds.
class LocalDateTime {
public:
    LocalDateTime() = default;
    static LocalDateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                   int second = 0, int microsecond = 0);
    // The machine's local time now, to the microsecond.
    static LocalDateTime now();
    // ISO-8601: date, optionally "T" or " " and a time with any fraction; a zone designator
    // ("Z", "+02:00") converts the instant to local time. Throws std::invalid_argument
    // with a French sentence when the text does not parse.
    static LocalDateTime parse(const QString &text);

    int year() const;
    int month() const;
    int day() const;
    int hour() const { return int(m_usecOfDay / 3600'000'000LL); }
    int minute() const { return int(m_usecOfDay / 60'000'000LL % 60); }
    int second() const { return int(m_usecOfDay / 1'000'000 % 60); }
    int microsecond() const { return int(m_usecOfDay % 1'000'000); }

    // yyyy-MM-ddTHH:mm:ss.mmm, with three more digits when the microsecond part is not 0.
    QString toIsoString() const;

    auto operator<=>(const LocalDateTime &) const = default;

private:
    std::int64_t m_julianDay = 0;
    std::int64_t m_usecOfDay = 0;
};

} // namespace tessivar
