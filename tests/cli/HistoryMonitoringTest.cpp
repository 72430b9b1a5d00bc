// Monitoring from the command line, as a cron job meets it: what the exit status says when a
// comparison was asked for, a run whose data source failed kept as incomplete and passed over
// as a baseline, and `history changes` run forward in time with a warning for odd pairs.

#include "ChildProcess.h"
#include "HistoryBackends.h"

#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "standin/Content.h"
#include "store/HistoryStore.h"

#include <fstream>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;
const std::string kSite = "garden-tools-3.com";
// Nothing listens there: every PageRank request of the run fails.
const std::string kClosedPort = "127.0.0.1:1";

struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name)
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                        "XDG_DATA_HOME=" + (folder / "data").string(), "VELTRANE_DB"}) {}
};

// Linking pages of the site with a text link, answering at once.
std::vector<std::string> LinkingPages(const std::string& hostPort) {
    std::vector<std::string> pages;
    for (const standin::ExportLine& line : standin::ExportLines(kSeed, kSite, hostPort)) {
        const auto page = standin::LinkingPageForUrl(kSeed, line.url);
        if (line.url.starts_with("http://") && page && page->kind == standin::LinkKind::TextLink)
            pages.push_back(line.url);
    }
    return pages;
}

class Monitoring {
public:
    explicit Monitoring(const std::filesystem::path& folder) : folder_(folder) {
        pages_ = LinkingPages(standin_.hostPort());
        pages_.resize(std::min<std::size_t>(pages_.size(), 3));
        std::ofstream out(folder_ / "list.txt");
        for (const std::string& page : pages_)
            out << page << "\n";
    }

    const std::vector<std::string>& Pages() const { return pages_; }

    // A backlinks run of the list; sourceFails: its PageRank service is at a closed port.
    Program Backlinks(const std::string& name, const std::string& db, bool sourceFails,
                      const std::vector<std::string>& more) {
        std::vector<std::string> args = {"backlinks", (folder_ / "list.txt").string(), "--site", kSite, "-q", "-o",
                                         (folder_ / (name + ".csv")).string()};
        args.insert(args.end(), {"--pagerank-host", sourceFails ? kClosedPort : standin_.hostPort()});
        if (!db.empty()) args.insert(args.end(), {"--db", db});
        args.insert(args.end(), more.begin(), more.end());
        return Program(folder_, args, name);
    }

    // The page answers so from now on (the stand-in is this object's own).
    void Change(const std::string& page, const std::string& to) {
        const std::string answer =
            DownloadPage(standin_.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

private:
    std::filesystem::path folder_;
    StandinProcess standin_{kSeed};
    std::vector<std::string> pages_;
};

// Every way a monitored run ends, by its exit status: a cron job mails "links lost" on 4 alone
// and any other failure under its own subject, so no case that could not compare may give 0.
TEST(HistoryMonitoringTest, ExitStatusSaysWhetherTheRunCompared) {
    struct Step {
        bool sourceFails = false;
        std::string change; // a page of the list changed to this before the run ("" none)
    };
    struct Case {
        const char* name;
        std::vector<Step> earlier; // runs before the monitored one
        Step monitored;
        std::vector<std::string> options;
        std::string db; // "notes": a file that is no history; "" the default one
        int status;
        std::string said; // on standard error
    } cases[] = {
        {"history unusable", {}, {}, {"--compare-last"}, "notes", kExitCannotRun, "; no comparison was made"},
        {"no history", {}, {}, {"--no-history", "--fail-on-lost"}, "", kExitUsage,
         "--no-history leaves nothing to compare with"},
        {"first run of the site", {}, {}, {"--compare-last", "--fail-on-lost"}, "", kExitDone,
         "no earlier run of garden-tools-3.com to compare with: this is its first"},
        {"no earlier complete run", {{true, ""}}, {}, {"--fail-on-lost"}, "", kExitCannotRun,
         "no earlier complete run of garden-tools-3.com to compare with (run 1 is incomplete); no comparison was "
         "made"},
        {"nothing lost", {{}}, {}, {"--fail-on-lost"}, "", kExitDone, ""},
        {"links lost", {{}}, {false, "nolink"}, {"--fail-on-lost"}, "", kExitLinksLost, ""},
        {"source failed", {{}}, {true, ""}, {"--compare-last", "--fail-on-lost"}, "", kExitIncomplete,
         "PageRank service (127.0.0.1:1)"},
        {"source failed while a link went: the failure is told, not the loss", {{}}, {true, "nolink"},
         {"--fail-on-lost"}, "", kExitIncomplete, "PageRank service (127.0.0.1:1)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = std::filesystem::temp_directory_path() /
                            ("veltrane-monitoring-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Monitoring monitoring(folder);
        ASSERT_FALSE(monitoring.Pages().empty());
        std::string db = (folder / "history.sqlite").string();
        if (c.db == "notes") {
            db = (folder / "notes.db").string();
            std::ofstream(db) << "my notes\n";
        }
        int run = 0;
        for (const Step& step : c.earlier) {
            Program earlier = monitoring.Backlinks("earlier-" + std::to_string(++run), db, step.sourceFails, {});
            ASSERT_EQ(earlier.Wait(), step.sourceFails ? kExitIncomplete : kExitDone) << earlier.Stderr();
        }
        if (!c.monitored.change.empty()) monitoring.Change(monitoring.Pages()[0], c.monitored.change);
        Program monitored = monitoring.Backlinks("monitored", db, c.monitored.sourceFails, c.options);
        EXPECT_EQ(monitored.Wait(), c.status) << monitored.Stderr();
        EXPECT_NE(monitored.Stderr().find(c.said), std::string::npos) << monitored.Stderr();
        std::filesystem::remove_all(folder);
    }
}

class HistoryBaselineTest : public HistoryBackendTest {};

// A good run, a run whose PageRank service failed after a page lost its link, a good run: the
// third compares with the first, so the loss is seen (against the second, whose row says the
// same, it would not be), and the list says which run was incomplete.
TEST_P(HistoryBaselineTest, ARunWhoseSourceFailedIsNoBaseline) {
    Monitoring monitoring(folder_);
    ASSERT_FALSE(monitoring.Pages().empty());
    const std::string lost = monitoring.Pages()[0];
    Program first = monitoring.Backlinks("1", location_, false, {});
    ASSERT_EQ(first.Wait(), kExitDone) << first.Stderr();
    monitoring.Change(lost, "nolink");
    Program failing = monitoring.Backlinks("2", location_, true, {});
    ASSERT_EQ(failing.Wait(), kExitIncomplete) << failing.Stderr();
    const auto changes = folder_ / "changes.csv";
    Program third = monitoring.Backlinks("3", location_, false,
                                         {"--compare-last", "--changes", changes.string(), "--fail-on-lost"});
    EXPECT_EQ(third.Wait(), kExitLinksLost) << third.Stderr();
    EXPECT_NE(third.Stderr().find("since run 1 ("), std::string::npos) << third.Stderr();
    const std::vector<std::vector<std::string>> rows = CsvRows(changes);
    // The lost page, then its domain, which had no other link in the list.
    ASSERT_EQ(rows.size(), 3u) << Slurp(changes);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"lost", lost, "OK", "Link Not Found"}));
    EXPECT_EQ(rows[2][0], "domain-lost");

    Program list(folder_, {"history", "list", "--db", location_}, "list");
    ASSERT_EQ(list.Wait(), kExitDone) << list.Stderr();
    std::vector<std::string> states;
    for (const auto& row : CsvRows(list.out))
        states.push_back(row.back());
    EXPECT_EQ(states, (std::vector<std::string>{"state", "complete", "incomplete", "complete"}));
    // history changes without ids passes over the incomplete run too.
    Program latest(folder_, {"history", "changes", "--db", location_}, "changes");
    ASSERT_EQ(latest.Wait(), kExitDone) << latest.Stderr();
    EXPECT_EQ(latest.Stdout(), Slurp(changes));
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryBaselineTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// history changes OLD NEW: the older run first whatever the order given (and said when turned
// round), a warning for runs of different kinds or sites, a keyword run refused beside a link check.
TEST(HistoryChangesOrderTest, ComparesForwardAndWarnsOfOddPairs) {
    const auto folder = std::filesystem::temp_directory_path() / ("veltrane-order-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string db = (folder / "history.sqlite").string();
    {
        HistoryStore store(db);
        const auto run = [&](RunKind kind, const std::string& target, LinkStatus status) {
            const long long id = store.BeginRun(kind, target, "authority=toolbar", "each-page", false);
            CheckedLink row;
            row.url = "http://p.test/1";
            row.checked = true;
            row.status = status;
            store.AddLinkRows(id, {row});
            store.FinishRun(id, RunState::Complete);
        };
        run(RunKind::DeepLink, "a.test", LinkStatus::OK);            // 1
        run(RunKind::DeepLink, "a.test", LinkStatus::LinkNotFound);  // 2
        run(RunKind::Backlinks, "a.test", LinkStatus::LinkNotFound); // 3
        run(RunKind::DeepLink, "b.test", LinkStatus::LinkNotFound);  // 4
        store.FinishRun(store.BeginRun(RunKind::Keywords, "red shoes", "", "", false), RunState::Complete); // 5
    }
    // The page's link went, and with it its domain's only one.
    const std::string lostRows =
        "change,url,old,new\r\nlost,http://p.test/1,OK,Link Not Found\r\ndomain-lost,p.test,1,0\r\n";
    struct Case {
        std::string old, now;
        int status;
        std::string out;
        std::string err; // the whole of standard error
    } cases[] = {
        {"1", "2", kExitDone, lostRows, ""},
        {"2", "1", kExitDone, lostRows, "veltrane: run 1 is the older: comparing run 1 to run 2\n"},
        {"1", "3", kExitDone, lostRows, "veltrane: warning: runs of different kinds: deeplink, backlinks\n"},
        {"4", "1", kExitDone, lostRows,
         "veltrane: run 1 is the older: comparing run 1 to run 4\n"
         "veltrane: warning: runs of different sites: a.test, b.test\n"},
        {"1", "5", kExitCannotRun, "",
         "veltrane: run 1 is a deeplink run and run 5 a keywords run; only runs of the same kind compare\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old + " " + c.now);
        Program changes(folder, {"history", "changes", c.old, c.now, "--db", db}, "changes-" + c.old + "-" + c.now);
        EXPECT_EQ(changes.Wait(), c.status);
        EXPECT_EQ(changes.Stdout(), c.out);
        EXPECT_EQ(changes.Stderr(), c.err);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

} // namespace veltrane
