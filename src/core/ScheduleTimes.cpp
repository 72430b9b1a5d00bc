/*
 * Turns a project's schedule into the scheduled times around now, and times into ISO text and
 * back. Daily and weekly schedules walk the local calendar a day at a time: DateFrom names the
 * date, OnWeekday filters it, and ClockTimeOn gives the moment to compare with now. Schedules of N
 * hours are plain arithmetic on UTC seconds. A now exactly on a scheduled time counts as the last
 * time, not the next.
 */
#include "core/ScheduleTimes.h"

#include <algorithm>
#include <cstdio>

namespace veltrane {

namespace {

struct LocalDate {
    // Counted from 1900 as in std::tm, because MakeLocal copies it back unchanged.
    int year = 0;
    int month = 0; // 0 to 11
    int day = 0;
    int weekday = 0; // 0 Sunday to 6 Saturday
};

// The local date days after (or before) the date of now.
LocalDate DateFrom(std::time_t now, int days) {
    std::tm local{};
    localtime_r(&now, &local);
    // Noon is on the same date whatever summer time does to the day.
    local.tm_mday += days;
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    // mktime carries a day outside the month over: 31 January plus 1 is day 32 and comes back as 1
    // February.
    const std::time_t noon = std::mktime(&local);
    std::tm date{};
    localtime_r(&noon, &date);
    return {date.tm_year, date.tm_mon, date.tm_mday, date.tm_wday};
}

// Reads the clock time as summer time (isDst 1) or winter time (0). mktime shifts a reading that
// does not hold under that flag, so the result is converted back, and shown tells whether the
// clock really reads hour:minute then.
std::time_t MakeLocal(const LocalDate& date, int hour, int minute, int isDst, bool& shown) {
    std::tm wanted{};
    wanted.tm_year = date.year;
    wanted.tm_mon = date.month;
    wanted.tm_mday = date.day;
    wanted.tm_hour = hour;
    wanted.tm_min = minute;
    wanted.tm_isdst = isDst;
    std::tm asked = wanted;
    const std::time_t time = std::mktime(&asked);
    std::tm back{};
    localtime_r(&time, &back);
    shown = back.tm_mday == date.day && back.tm_hour == hour && back.tm_min == minute;
    return time;
}

// The moment the local clock shows HH:MM on that date: its first showing, or, when the clock
// skips it, the same time after the skip.
std::time_t ClockTimeOn(const LocalDate& date, int hour, int minute) {
    bool summerShown = false;
    bool winterShown = false;
    const std::time_t summer = MakeLocal(date, hour, minute, 1, summerShown);
    const std::time_t winter = MakeLocal(date, hour, minute, 0, winterShown);
    if (summerShown && winterShown) return std::min(summer, winter);
    if (summerShown) return summer;
    if (winterShown) return winter;
    // The clock skips this time. Going from UTC+1 to UTC+2, 02:30 read as summer time is 00:30 UTC
    // (shown as 01:30) and as winter time 01:30 UTC (shown as 03:30), so the later one is wanted.
    return std::max(summer, winter);
}

bool OnWeekday(const LocalDate& date, const ProjectSchedule& schedule) {
    // The remainder lets 7 stand for Sunday as well as 0.
    return schedule.kind == ScheduleKind::Daily || date.weekday == schedule.weekday % 7;
}

// The newest clock time at or before now within the last eight days.
std::optional<std::time_t> LastClockTime(const ProjectSchedule& schedule, std::time_t now) {
    // Today's time may still lie ahead, so a weekly schedule can need the same weekday seven days
    // back.
    for (int days = 0; days >= -8; --days) {
        const LocalDate date = DateFrom(now, days);
        if (!OnWeekday(date, schedule)) continue;
        const std::time_t time = ClockTimeOn(date, schedule.hour, schedule.minute);
        if (time <= now) return time;
    }
    return std::nullopt;
}

std::optional<std::time_t> NextClockTime(const ProjectSchedule& schedule, std::time_t now) {
    for (int days = 0; days <= 8; ++days) {
        const LocalDate date = DateFrom(now, days);
        if (!OnWeekday(date, schedule)) continue;
        const std::time_t time = ClockTimeOn(date, schedule.hour, schedule.minute);
        if (time > now) return time;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::time_t> LastScheduleTime(const ProjectSchedule& schedule, std::time_t now) {
    switch (schedule.kind) {
    case ScheduleKind::None:
        return std::nullopt;
    case ScheduleKind::EveryHours: {
        if (schedule.hours < 1) return std::nullopt;
        const std::time_t step = static_cast<std::time_t>(schedule.hours) * 3600;
        // Division truncates towards zero, so times before 1970 need one step less: with a step of
        // 3600, now = -1 gives quotient -1 and time -3600.
        const std::time_t quotient = now / step - (now % step < 0 ? 1 : 0);
        return quotient * step;
    }
    case ScheduleKind::Daily:
    case ScheduleKind::Weekly:
        return LastClockTime(schedule, now);
    }
    return std::nullopt;
}

std::optional<std::time_t> NextScheduleTime(const ProjectSchedule& schedule, std::time_t now) {
    // Local days can last 23 or 25 hours, so the next clock time is searched for rather than added
    // to the last.
    if (schedule.kind == ScheduleKind::Daily || schedule.kind == ScheduleKind::Weekly)
        return NextClockTime(schedule, now);
    const std::optional<std::time_t> last = LastScheduleTime(schedule, now);
    if (!last) return std::nullopt;
    return *last + static_cast<std::time_t>(schedule.hours) * 3600;
}

std::string IsoUtc(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<std::time_t> TimeOfIsoUtc(const std::string& text) {
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    // %n is not counted among the seven conversions; consumed must reach the end, so text after
    // the Z is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size())
        return std::nullopt;
    // A leap second may be written as 60; timegm carries it into the next minute.
    if (utc.tm_mon < 1 || utc.tm_mon > 12 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
        utc.tm_min > 59 || utc.tm_sec > 60)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return timegm(&utc);
}

} // namespace veltrane
