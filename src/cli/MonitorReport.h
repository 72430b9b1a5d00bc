#pragma once

// A project's periodic report mail: on the first run after a month or a week ends (local
// time, as the schedule), that period's PDF report goes to the report's recipients through the
// project's SMTP relay, once; a report that could not be made or sent is tried again at the
// next run. The PDF is drawn by the program's own `report` command as a child process: it needs
// Qt Gui and fonts, which this Qt Core program hands to veltrane-windows.

#include "cli/Command.h"
#include "core/Project.h"
#include "store/ProjectStore.h"

#include <QDate>

#include <string>

namespace veltrane {

// A period of whole local days, first to last.
struct ReportPeriod {
    QDate first, last;
    bool operator==(const ReportPeriod&) const = default;
};

// The last whole month (or Monday-to-Sunday week) that ended before today.
ReportPeriod LastEndedPeriod(ReportEvery every, const QDate& today);

// "December 2026", "the week of 2026-12-21 to 2026-12-27".
std::string ReportPeriodName(ReportEvery every, const ReportPeriod& period);

struct ReportMailSetup {
    std::string db;      // the history as the run was given it
    std::string program; // the program whose `report` command draws the PDF
    QDate today;         // the run's local day
};

// Sends the last ended period's report when the project has one due and its period holds a
// complete link check; says what it did on standard error. Returns 0, or 6 when a report was
// due and could not be made or sent (it stays due).
int MailDueReport(const Project& project, HistoryStore& history, ProjectStore& projects, const ReportMailSetup& setup);

} // namespace veltrane
