// A project's monthly report mail through `veltrane monitor`, against veltrane-standin and a
// real SMTP server on loopback (STARTTLS, AUTH). Time is moved by backdating the runs in the
// test's store: the month before this one is the period that ended, and moving every run and
// the remembered period back one month more stands for the next month's first run.

#include "VeltraneProgram.h"

#include "PythonServer.h"
#include "StandinProcess.h"

#include "net/Download.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDate>
#include <QLocale>

#include <fstream>

namespace veltrane {
namespace {

const std::string kSite = "garden-tools-3.com";
const std::string kProject = "garden shop";
const std::string kSmtpUser = "reports";
const std::string kSmtpPassword = "smtp-R3port-5k2v";

// The first day of the month n months before this one (UTC, as the program runs with TZ=UTC).
QDate MonthsBack(int n) {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(-n);
}

std::string At(const QDate& day, int hour) {
    return day.toString(Qt::ISODate).toStdString() + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00Z";
}

class ReportMailEndToEndTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        certificateFolder_ = std::make_unique<ScratchFolder>("veltrane-report-mail-ca");
        certificates_ = MakeTestCertificates(certificateFolder_->path());
    }
    static void TearDownTestSuite() { certificateFolder_.reset(); }

    void SetUp() override {
        ASSERT_EQ(certificates_.error, "");
        smtp_ = StartSmtpServer(mail_.path(), "starttls", certificates_, kSmtpUser, kSmtpPassword, servers_.path());
        ASSERT_NE(smtp_->port(), 0) << smtp_->error();
        const std::string bytes = DownloadPage(standin_.url("/backlinks/ahrefs.csv?p=" + kSite));
        ASSERT_FALSE(bytes.empty());
        std::ofstream(ExportFile(), std::ios::binary) << bytes;
    }

    std::string Db() const { return (folder_.path() / "history.sqlite").string(); }
    std::string ExportFile() const { return (folder_.path() / "ahrefs.csv").string(); }

    ProgramRun Run(const std::vector<std::string>& args, const std::string& name,
                   const std::string& password = kSmtpPassword) {
        return RunVeltrane(folder_.path(), args, name,
                           {"VELTRANE_PAGERANK_HOST=" + standin_.hostPort(), "VELTRANE_SMTP_PASSWORD=" + password,
                            "VELTRANE_CA_FILE=" + certificates_.caFile.string(), "TZ=UTC",
                            "VELTRANE_LINK_INDEX_HOST=" + standin_.hostPort(), "VELTRANE_SERPAPI_URL=" + standin_.url(""),
                            "VELTRANE_SERPAPI_KEY=veltrane-demo-key"});
    }

    // Statements on the test's store, behind the program's back.
    void Sql(const std::string& statements) {
        const ProgramRun run = [&] {
            ChildProcess python("/usr/bin/python3",
                                {"-c",
                                 "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
                                 "c.executescript(sys.argv[2])\nc.commit()",
                                 Db(), statements},
                                folder_.path(), "sql");
            return ProgramRun{python.Wait(), python.Stdout(), python.Stderr()};
        }();
        ASSERT_EQ(run.status, 0) << run.err;
    }
    void Backdate(int run, const QDate& day, int hour) {
        Sql("UPDATE history_runs SET started = '" + At(day, hour) + "', finished = '" + At(day, hour + 1) +
            "' WHERE id = " + std::to_string(run) + ";");
    }

    std::vector<nlohmann::json> Mails() const {
        std::vector<nlohmann::json> mails;
        for (const auto& file : SavedFiles(mail_.path(), "message-"))
            mails.push_back(nlohmann::json::parse(std::ifstream(file)));
        return mails;
    }

    // The mail carries one PDF naming the project, for the month that began on first.
    void ExpectReportMail(const nlohmann::json& mail, const QDate& first) {
        const std::string month = QLocale(QLocale::English).toString(first, "MMMM yyyy").toStdString();
        EXPECT_EQ(mail["subject"], "Veltrane: " + kProject + ": report for " + month);
        EXPECT_EQ(mail["rcpt_tos"], nlohmann::json::array({"client@example.org"}));
        EXPECT_EQ(mail["content_type"], "multipart/mixed");
        EXPECT_TRUE(mail["auth"]["password_ok"].get<bool>());
        ASSERT_EQ(mail["attachments"].size(), 1u);
        const nlohmann::json& file = mail["attachments"][0];
        EXPECT_EQ(file["type"], "application/pdf");
        EXPECT_EQ(file["name"], "veltrane-report-garden-shop-" + first.toString(Qt::ISODate).toStdString() + ".pdf");
        const std::string pdf = file["file"];
        EXPECT_TRUE(Slurp(pdf).starts_with("%PDF-"));
        const std::string text = (folder_.path() / "report.txt").string();
        ASSERT_EQ(std::system(("pdftotext " + pdf + " " + text).c_str()), 0);
        EXPECT_NE(Slurp(text).find("Link report: " + kProject), std::string::npos) << Slurp(text);
    }

    static inline std::unique_ptr<ScratchFolder> certificateFolder_;
    static inline TestCertificates certificates_;
    ScratchFolder folder_{"veltrane-report-mail"};
    ScratchFolder servers_{"veltrane-report-mail-servers"};
    ScratchFolder mail_{"veltrane-report-mail-out"};
    StandinProcess standin_{1};
    std::unique_ptr<PythonServer> smtp_;
};

// Two passes after a month's end send its report once; the next month's first pass sends the
// next, after a try that failed (a refused login) and said so with exit 6.
TEST_F(ReportMailEndToEndTest, MonitorMailsEachMonthsPdfReportOnce) {
    ASSERT_EQ(Run({"project", "add", kProject, "--site", kSite, "--list", ExportFile(), "--every", "1h", "--mail-from",
                   "veltrane@example.com", "--smtp", "smtp://127.0.0.1:" + std::to_string(smtp_->port()), "--smtp-user",
                   kSmtpUser, "--db", Db()},
                  "add")
                  .status,
              0);
    const ProgramRun first = Run({"project", "run", kProject, "--db", Db()}, "run-1");
    ASSERT_EQ(first.status, 0) << first.err;
    Backdate(1, MonthsBack(1).addDays(14), 9);
    const ProgramRun edit =
        Run({"project", "edit", kProject, "--report", "monthly", "--report-to", "client@example.org", "--db", Db()},
            "edit");
    ASSERT_EQ(edit.status, 0) << edit.err;

    const ProgramRun pass1 = Run({"monitor", "--db", Db()}, "monitor-1");
    ASSERT_EQ(pass1.status, 0) << pass1.err;
    EXPECT_NE(pass1.err.find("was mailed to client@example.org"), std::string::npos) << pass1.err;
    ASSERT_EQ(Mails().size(), 1u) << pass1.err;
    ExpectReportMail(Mails()[0], MonthsBack(1));

    // Due again, still after the same month: no second mail.
    Backdate(2, MonthsBack(1).addDays(19), 9);
    const ProgramRun pass2 = Run({"monitor", "--db", Db()}, "monitor-2");
    ASSERT_EQ(pass2.status, 0) << pass2.err;
    EXPECT_NE(pass2.err.find("its run ended with status 0"), std::string::npos) << pass2.err; // it did run
    EXPECT_EQ(Mails().size(), 1u) << pass2.err;

    // A month on: runs 1 and 2 in the month before last, run 3 last month, last month's report sent.
    Backdate(1, MonthsBack(2).addDays(14), 9);
    Backdate(2, MonthsBack(2).addDays(19), 9);
    Backdate(3, MonthsBack(1).addDays(4), 9);
    Sql("UPDATE history_report_mail SET period_start = '" + MonthsBack(2).toString(Qt::ISODate).toStdString() + "';");
    const ProgramRun refused = Run({"monitor", "--db", Db()}, "monitor-3", "wrong-password");
    EXPECT_EQ(refused.status, 6) << refused.err;
    EXPECT_NE(refused.err.find("was not delivered"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("tried again at the next run"), std::string::npos) << refused.err;
    EXPECT_EQ(Mails().size(), 1u);

    Backdate(4, MonthsBack(1).addDays(9), 9);
    const ProgramRun pass4 = Run({"monitor", "--db", Db()}, "monitor-4");
    ASSERT_EQ(pass4.status, 0) << pass4.err;
    ASSERT_EQ(Mails().size(), 2u) << pass4.err;
    ExpectReportMail(Mails()[1], MonthsBack(1));
    Backdate(5, MonthsBack(1).addDays(11), 9);
    const ProgramRun pass5 = Run({"monitor", "--db", Db()}, "monitor-5");
    EXPECT_EQ(pass5.status, 0) << pass5.err;
    EXPECT_EQ(Mails().size(), 2u);
    for (const ProgramRun* run : {&refused, &pass4, &pass5})
        EXPECT_EQ(run->err.find(kSmtpPassword), std::string::npos);
}

// A project that tracks ranks and checks no links: its weekly report is made of its rank runs
// alone and goes once after the week (Monday to Sunday) in which they ran.
TEST_F(ReportMailEndToEndTest, WeeklyReportOfARankTrackingProjectGoesOnce) {
    const std::string phrases = (folder_.path() / "phrases.txt").string();
    std::ofstream(phrases) << "garden tools\n";
    ASSERT_EQ(Run({"project", "add", "ranks", "--site", "http://garden-tools.localhost/", "--phrases", phrases,
                   "--domain", "garden-tools.localhost", "--competitor", "garden-tools-online.localhost", "--market",
                   "us:en", "--depth", "30", "--search", "serpapi", "--every", "1h", "--mail-from",
                   "veltrane@example.com", "--smtp", "smtp://127.0.0.1:" + std::to_string(smtp_->port()), "--smtp-user",
                   kSmtpUser, "--db", Db()},
                  "add")
                  .status,
              0);
    const ProgramRun first = Run({"project", "run", "ranks", "--db", Db()}, "run-1");
    ASSERT_EQ(first.status, 0) << first.err;
    // Its keyword run and rank run moved into last week's Wednesday, and then the report asked for.
    const QDate today = QDate::currentDate();
    const QDate lastMonday = today.addDays(1 - today.dayOfWeek() - 7);
    Backdate(1, lastMonday.addDays(2), 9);
    Backdate(2, lastMonday.addDays(2), 10);
    const ProgramRun edit =
        Run({"project", "edit", "ranks", "--report", "weekly", "--report-to", "client@example.org", "--db", Db()},
            "edit");
    ASSERT_EQ(edit.status, 0) << edit.err;

    const ProgramRun pass = Run({"monitor", "--db", Db()}, "monitor-1");
    ASSERT_EQ(pass.status, 0) << pass.err;
    ASSERT_EQ(Mails().size(), 1u) << pass.err;
    const nlohmann::json mail = Mails()[0];
    EXPECT_EQ(mail["subject"], "Veltrane: ranks: report for the week of " +
                                   lastMonday.toString(Qt::ISODate).toStdString() + " to " +
                                   lastMonday.addDays(6).toString(Qt::ISODate).toStdString());
    ASSERT_EQ(mail["attachments"].size(), 1u);
    const std::string pdf = mail["attachments"][0]["file"];
    const std::string text = (folder_.path() / "ranks.txt").string();
    ASSERT_EQ(std::system(("pdftotext " + pdf + " " + text).c_str()), 0);
    EXPECT_NE(Slurp(text).find("Rank report: ranks"), std::string::npos) << Slurp(text);
    EXPECT_NE(Slurp(text).find("Visibility of garden-tools.localhost"), std::string::npos);

    const ProgramRun again = Run({"project", "run", "ranks", "--db", Db()}, "run-2");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Mails().size(), 1u) << again.err;
}

} // namespace
} // namespace veltrane
