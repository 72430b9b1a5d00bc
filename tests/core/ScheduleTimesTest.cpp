// When a schedule last came round and next comes, as a table of local clocks; the daily and
// weekly times in a zone with summer time, on the days it starts and ends.

#include "core/ScheduleTimes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace veltrane {
namespace {

// Runs the test in a time zone of its own, and puts the process's back after.
class InTimeZone final {
public:
    explicit InTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        hadOne_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InTimeZone() {
        if (hadOne_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string saved_;
    bool hadOne_ = false;
};

ProjectSchedule Schedule(const std::string& text) {
    std::string error;
    const auto schedule = ParseSchedule(text, error);
    EXPECT_TRUE(schedule) << error;
    return schedule.value_or(ProjectSchedule{});
}

std::time_t At(const std::string& iso) {
    const auto time = TimeOfIsoUtc(iso);
    EXPECT_TRUE(time) << iso;
    return time.value_or(0);
}

struct ScheduleCase {
    const char* zone;
    const char* every;
    const char* now;  // UTC
    const char* last; // UTC
    const char* next; // UTC
};

TEST(ScheduleTimesTest, LastAndNextTimesOfEachScheduleKind) {
    const ScheduleCase cases[] = {
        // Every N hours: multiples of N hours since the epoch, in any zone.
        {"UTC", "6h", "2026-05-04T13:59:59Z", "2026-05-04T12:00:00Z", "2026-05-04T18:00:00Z"},
        {"UTC", "6h", "2026-05-04T12:00:00Z", "2026-05-04T12:00:00Z", "2026-05-04T18:00:00Z"},
        {"Asia/Kolkata", "1h", "2026-05-04T13:29:00Z", "2026-05-04T13:00:00Z", "2026-05-04T14:00:00Z"},
        {"Europe/Berlin", "24h", "2026-03-29T01:30:00Z", "2026-03-29T00:00:00Z", "2026-03-30T00:00:00Z"},
        // Daily: the local clock; just before the time it is still yesterday's.
        {"Europe/Berlin", "daily@07:30", "2026-05-04T05:30:00Z", "2026-05-04T05:30:00Z", "2026-05-05T05:30:00Z"},
        {"Europe/Berlin", "daily@07:30", "2026-05-04T05:29:59Z", "2026-05-03T05:30:00Z", "2026-05-04T05:30:00Z"},
        {"America/New_York", "daily@23:00", "2026-05-04T02:00:00Z", "2026-05-03T03:00:00Z", "2026-05-04T03:00:00Z"},
        {"Asia/Kolkata", "daily@00:15", "2026-05-04T18:44:00Z", "2026-05-03T18:45:00Z", "2026-05-04T18:45:00Z"},
        // Summer time starts in Berlin on 2026-03-29 at 02:00 CET: 07:30 is an hour earlier in UTC
        // than the day before, and the skipped 02:30 counts as 03:30 CEST.
        {"Europe/Berlin", "daily@07:30", "2026-03-29T05:40:00Z", "2026-03-29T05:30:00Z", "2026-03-30T05:30:00Z"},
        {"Europe/Berlin", "daily@07:30", "2026-03-29T06:00:00Z", "2026-03-29T05:30:00Z", "2026-03-30T05:30:00Z"},
        {"Europe/Berlin", "daily@07:30", "2026-03-29T05:00:00Z", "2026-03-28T06:30:00Z", "2026-03-29T05:30:00Z"},
        {"Europe/Berlin", "daily@02:30", "2026-03-29T01:45:00Z", "2026-03-29T01:30:00Z", "2026-03-30T00:30:00Z"},
        {"Europe/Berlin", "daily@02:30", "2026-03-29T01:15:00Z", "2026-03-28T01:30:00Z", "2026-03-29T01:30:00Z"},
        // It ends on 2026-10-25 at 03:00 CEST: 02:30 is shown twice and counts at its first showing.
        {"Europe/Berlin", "daily@02:30", "2026-10-25T01:45:00Z", "2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"},
        {"Europe/Berlin", "daily@02:30", "2026-10-25T00:20:00Z", "2026-10-24T00:30:00Z", "2026-10-25T00:30:00Z"},
        // Weekly: 2026-05-04 is a Monday.
        {"UTC", "weekly@mon@09:00", "2026-05-04T09:00:00Z", "2026-05-04T09:00:00Z", "2026-05-11T09:00:00Z"},
        {"UTC", "weekly@mon@09:00", "2026-05-04T08:59:00Z", "2026-04-27T09:00:00Z", "2026-05-04T09:00:00Z"},
        {"UTC", "weekly@sunday@23:59", "2026-05-04T00:00:00Z", "2026-05-03T23:59:00Z", "2026-05-10T23:59:00Z"},
        {"Europe/Berlin", "weekly@sun@07:00", "2026-03-30T12:00:00Z", "2026-03-29T05:00:00Z", "2026-04-05T05:00:00Z"},
        {"Europe/Berlin", "weekly@sat@07:00", "2026-03-30T12:00:00Z", "2026-03-28T06:00:00Z", "2026-04-04T05:00:00Z"},
    };
    for (const ScheduleCase& c : cases) {
        const InTimeZone zone(c.zone);
        const ProjectSchedule schedule = Schedule(c.every);
        const std::string what = std::string(c.zone) + " " + c.every + " at " + c.now;
        const auto last = LastScheduleTime(schedule, At(c.now));
        const auto next = NextScheduleTime(schedule, At(c.now));
        ASSERT_TRUE(last && next) << what;
        EXPECT_EQ(IsoUtc(*last), c.last) << what;
        EXPECT_EQ(IsoUtc(*next), c.next) << what;
    }
}

TEST(ScheduleTimesTest, NoScheduleHasNoTime) {
    EXPECT_FALSE(LastScheduleTime({}, At("2026-05-04T12:00:00Z")));
    EXPECT_FALSE(NextScheduleTime({}, At("2026-05-04T12:00:00Z")));
}

TEST(ScheduleTimesTest, ReadsOnlyWholeUtcTimes) {
    EXPECT_EQ(TimeOfIsoUtc("1970-01-01T00:00:10Z"), 10);
    for (const char* text : {"", "2026-05-04T12:00:00", "2026-05-04T12:00:00+01:00", "2026-05-04 12:00:00Z",
                             "2026-13-04T12:00:00Z", "2026-05-04T12:00:00Zx"})
        EXPECT_FALSE(TimeOfIsoUtc(text)) << text;
}

} // namespace
} // namespace veltrane
