/*
 * Mails a project's PDF report for the last ended week or month and records the period, so that
 * later runs do not send it again. MailDueReport leads: it works out the period, compares it with
 * the recorded one, collects the runs, has a child process draw the PDF and passes it to SendMail.
 * The record moves only after a delivery or when the period holds no run to report. A failure on
 * the way returns kExitUndelivered and leaves the record alone, which is what makes the next run
 * try again.
 */
#include "cli/MonitorReport.h"

#include "cli/AlertDelivery.h"
#include "cli/Interrupt.h"
#include "cli/ProjectCommand.h"
#include "net/AlertMail.h"
#include "net/AlertText.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace veltrane {

namespace {

// A report of a year of runs is drawn in seconds; a child that takes this long is stuck.
constexpr int kReportMilliseconds = 10 * 60 * 1000;

void Say(const std::string& line) {
    std::fprintf(stderr, "veltrane: %s\n", line.c_str());
}

// Year, month and day in fixed width, so comparing two of these strings compares the dates;
// MailDueReport relies on it.
std::string IsoDate(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

// Periods are local days, so the start is converted first: a run started at 23:30 UTC on 31
// December belongs to January one hour east of it. A time that cannot be read gives an invalid
// date, which sorts before the period and leaves the run out.
QDate LocalDateOf(const RunRecord& run) {
    return QDateTime::fromString(QString::fromStdString(run.started), Qt::ISODate).toLocalTime().date();
}

// The project's complete link checks and rank runs started in the period, oldest first: what
// a report is made of (keyword runs are not in it).
std::vector<RunRecord> RunsIn(HistoryStore& history, const Project& project, const ReportPeriod& period) {
    std::vector<RunRecord> runs;
    for (const RunRecord& run : history.Runs({std::nullopt, {}, project.name})) {
        if (run.kind == RunKind::Keywords) continue;
        const QDate day = LocalDateOf(run);
        // Both ends of the period count. Each run goes in at the front, which turns the history's
        // order round; MailDueReport needs the oldest at the front and the newest at the back for
        // its range.
        if (run.state == RunState::Complete && day >= period.first && day <= period.last)
            runs.insert(runs.begin(), run);
    }
    return runs;
}

// The file name of the attachment: letters, digits, '-' and '.' only.
std::string AttachmentName(const Project& project, const ReportPeriod& period) {
    // A project "shop/de 1" in December 2026 gives veltrane-report-shop-de-1-2026-12-01.pdf. The
    // cast is needed because isalnum is undefined for negative char values.
    std::string name = "veltrane-report-";
    for (const char c : project.name)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '-';
    return name + "-" + IsoDate(period.first) + ".pdf";
}

// Draws the PDF of runs first to last with the program's own report command; the error, or
// empty with pdf filled.
std::string DrawReport(const Project& project, long long first, long long last, const ReportMailSetup& setup,
                       std::string& pdf) {
    // The folder and the PDF in it are deleted on every return, which is why the file is read into
    // memory before the end.
    const QTemporaryDir folder;
    if (!folder.isValid()) return "no temporary folder for the report";
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    // The arguments go to the program as a list with no shell between, so a project name with
    // spaces or quotes needs no quoting.
    QStringList args = {QStringLiteral("report"), QStringLiteral("--project"), QString::fromStdString(project.name),
                        QStringLiteral("--from"), QString::number(first),      QStringLiteral("--to"),
                        QString::number(last),    QStringLiteral("-o"),        path};
    if (!setup.db.empty()) args << QStringLiteral("--db") << QString::fromStdString(setup.db);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QString::fromStdString(setup.program), args);
    if (!child.waitForStarted()) return "cannot start " + setup.program;
    // After a timeout the child is killed and waited for, so that it has ended before its folder
    // is deleted.
    if (!child.waitForFinished(kReportMilliseconds)) {
        child.kill();
        child.waitForFinished();
        return "the report took too long and was stopped";
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != kExitDone) {
        QString said = QString::fromUtf8(child.readAllStandardError()).trimmed();
        // Only the last line is kept, without the program's prefix: "veltrane: a" followed by
        // "veltrane: b" gives "b".
        said = said.section(QLatin1Char('\n'), -1).remove(QStringLiteral("veltrane: "));
        return "the report could not be drawn (" +
               (said.isEmpty() ? std::string("it ended abnormally") : said.toStdString()) + ")";
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "the report's file could not be read";
    pdf = file.readAll().toStdString();
    // A child that ended well may still have left an empty or wrong file, so the signature is
    // checked before anything is mailed.
    return pdf.starts_with("%PDF-") ? std::string() : "the report's file is no PDF";
}

// The text and HTML bodies say the same; only the HTML one is escaped, since a project's name or
// site may hold & or <. The attachment is moved last, after its name was used in the line.
MailContent ReportMail(const Project& project, const std::string& periodName, MailAttachment pdf) {
    const std::string subject = "Veltrane: " + project.name + ": report for " + periodName;
    const std::string line =
        "The link report of " + project.site + " for " + periodName + " is attached (" + pdf.name + ").";
    MailContent mail;
    mail.subject = subject;
    mail.text = subject + "\n\n" + line + "\n";
    mail.html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscaped(subject) +
                "</title></head>\n<body>\n<p>" + HtmlEscaped(line) + "</p>\n</body></html>\n";
    mail.attachments.push_back(std::move(pdf));
    return mail;
}

} // namespace

// Qt counts Monday as 1 and Sunday as 7. On Wednesday 2026-12-30, addDays(1 - 3) gives Monday the
// 28th, so the week is the 21st to the 27th; on a Sunday the week still running is not taken. By
// month, 2027-01-05 gives 2026-12-01 to 2026-12-31. Whatever is not Weekly is treated as monthly,
// so None has to be ruled out by the caller.
ReportPeriod LastEndedPeriod(ReportEvery every, const QDate& today) {
    if (every == ReportEvery::Weekly) {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday.addDays(-7), monday.addDays(-1)};
    }
    const QDate firstOfMonth(today.year(), today.month(), 1);
    return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
}

std::string ReportPeriodName(ReportEvery every, const ReportPeriod& period) {
    if (every == ReportEvery::Weekly) return "the week of " + IsoDate(period.first) + " to " + IsoDate(period.last);
    // English whatever the user's locale, to match the rest of the mail.
    return QLocale(QLocale::English).toString(period.first, QStringLiteral("MMMM yyyy")).toStdString();
}

int MailDueReport(const Project& project, HistoryStore& history, ProjectStore& projects, const ReportMailSetup& setup) {
    if (project.report.every == ReportEvery::None || project.report.to.empty()) return kExitDone;
    const ReportPeriod period = LastEndedPeriod(project.report.every, setup.today);
    const std::string sent = projects.LastReportPeriod(project.name);
    // An empty record means no period was handled yet. Later records count as well as equal ones,
    // so a clock set back does not send an older report.
    if (!sent.empty() && sent >= IsoDate(period.first)) return kExitDone;
    const std::string name = ReportPeriodName(project.report.every, period);
    const std::vector<RunRecord> runs = RunsIn(history, project, period);
    if (runs.empty()) {
        Say("project " + project.name + ": no complete link check or rank run in " + name +
            ", so no report of it to send");
        // Recorded as if sent, so that the empty period is mentioned once and not at every run.
        projects.SetLastReportPeriod(project.name, IsoDate(period.first));
        return kExitDone;
    }
    std::string pdf;
    // The report command gets a range of run ids; with a single run both ends are the same.
    const std::string drawn = DrawReport(project, runs.front().id, runs.back().id, setup, pdf);
    if (!drawn.empty()) {
        Say("project " + project.name + ": the report of " + name + " was not sent: " + drawn +
            "; it is tried again at the next run");
        return kExitUndelivered;
    }
    MailChannel channel;
    channel.smtpUrl = project.channels.smtpUrl;
    channel.user = project.channels.smtpUser;
    // A relay without a user name needs no login, so no password is looked up for it.
    if (!channel.user.empty()) channel.password = SmtpPasswordOf(project.name);
    channel.from = project.channels.mailFrom;
    channel.to = project.report.to;
    channel.insecure = project.channels.smtpInsecure;
    const Delivery delivery =
        SendMail(channel, ReportMail(project, name, {AttachmentName(project, period), "application/pdf", pdf}));
    if (!delivery.delivered) {
        Say("project " + project.name + ": the report of " + name + " was not delivered (" + delivery.error +
            "); it is tried again at the next run");
        return kExitUndelivered;
    }
    // Only after the delivery: recorded earlier, a report whose sending failed would not be tried
    // again.
    projects.SetLastReportPeriod(project.name, IsoDate(period.first));
    std::string to;
    for (const std::string& address : project.report.to)
        to += (to.empty() ? "" : ", ") + address;
    Say("project " + project.name + ": the report of " + name + " was mailed to " + to);
    return kExitDone;
}

} // namespace veltrane
