// The periods a project's report mail covers: the last whole calendar month, or the last
// Monday-to-Sunday week, before the day of the run, across month and year ends.

#include "cli/MonitorReport.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

struct PeriodCase {
    ReportEvery every;
    QDate today;
    QDate first, last;
    std::string name;
};

TEST(MonitorReportPeriod, LastEndedPeriodIsTheWholeMonthOrWeekBeforeToday) {
    const std::vector<PeriodCase> cases = {
        {ReportEvery::Monthly, {2027, 1, 1}, {2026, 12, 1}, {2026, 12, 31}, "December 2026"},
        {ReportEvery::Monthly, {2027, 1, 31}, {2026, 12, 1}, {2026, 12, 31}, "December 2026"},
        {ReportEvery::Monthly, {2028, 3, 15}, {2028, 2, 1}, {2028, 2, 29}, "February 2028"},
        {ReportEvery::Monthly, {2027, 5, 1}, {2027, 4, 1}, {2027, 4, 30}, "April 2027"},
        // 2027-01-04 is a Monday: the week that ended the day before.
        {ReportEvery::Weekly, {2027, 1, 4}, {2026, 12, 28}, {2027, 1, 3}, "the week of 2026-12-28 to 2027-01-03"},
        {ReportEvery::Weekly, {2027, 1, 10}, {2026, 12, 28}, {2027, 1, 3}, "the week of 2026-12-28 to 2027-01-03"},
        {ReportEvery::Weekly, {2027, 1, 1}, {2026, 12, 21}, {2026, 12, 27}, "the week of 2026-12-21 to 2026-12-27"},
    };
    for (const PeriodCase& c : cases) {
        const ReportPeriod period = LastEndedPeriod(c.every, c.today);
        EXPECT_EQ(period, (ReportPeriod{c.first, c.last}))
            << c.today.toString(Qt::ISODate).toStdString() << " " << period.first.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ReportPeriodName(c.every, period), c.name);
    }
}

} // namespace
} // namespace veltrane
