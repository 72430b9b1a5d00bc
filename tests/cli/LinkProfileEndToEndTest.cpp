// A site's link profile as a user meets it: three backlinks runs against veltrane-standin,
// a domain losing its last link between the first two, one coming and one going between the
// last two; history domains, changes and velocity give exactly those rows. On SQLite and on a
// throwaway PostgreSQL server.

#include "ChildProcess.h"
#include "DistinctDomainPages.h"
#include "HistoryBackends.h"
#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "core/RunChanges.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "net/RegistrableDomain.h"
#include "standin/Content.h"

#include <fstream>
#include <map>
#include <set>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;

struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name)
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_DATA_HOME=" + (folder / "data").string(),
                        "VELTRANE_DB"}) {}
};

class LinkProfileEndToEndTest : public HistoryBackendTest {
protected:
    // Checks the pages with details into the history; returns the table's rows by URL.
    std::map<std::string, std::vector<std::string>> Check(const std::string& name, const std::vector<std::string>& pages) {
        const auto list = folder_ / (name + ".txt");
        // The stream is a temporary, closed at the end of this statement, so the list is complete
        // on disk before the program opens it.
        std::ofstream(list) << [&] {
            std::string text;
            for (const std::string& page : pages)
                text += page + "\n";
            return text;
        }();
        const auto table = folder_ / (name + ".csv");
        Program run(folder_,
                    {"backlinks", list.string(), "--site", site_, "--db", location_, "-q", "--pagerank-host",
                     standin_.hostPort(), "--each-page", "--details", "-o", table.string()},
                    name);
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a
        // function that returns a map.
        EXPECT_EQ(run.Wait(), 0) << Slurp(run.err);
        std::map<std::string, std::vector<std::string>> rows;
        for (const auto& row : CsvRows(table))
            rows[row[0]] = row;
        return rows;
    }
    std::vector<std::vector<std::string>> History(const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> all = {"history"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--db", location_});
        Program history(folder_, all, name);
        EXPECT_EQ(history.Wait(), 0) << Slurp(history.err);
        return CsvRows(history.out);
    }
    void Change(const std::string& page, const std::string& to) {
        // The page is itself a URL; unencoded, an & in it would end the page parameter early.
        const std::string answer =
            DownloadPage(standin_.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

    const std::string site_ = "garden-tools-3.com";
    // A fixture is built anew for each test, so a page changed in one test is back to its seeded
    // state in the next.
    StandinProcess standin_{kSeed, {"--latency-ms", "5"}};
};

TEST_P(LinkProfileEndToEndTest, DomainsChangesAndVelocityOverThreeRuns) {
    const std::vector<std::string> pages = LinkingPagesOfDistinctDomains(kSeed, site_, standin_.hostPort());
    ASSERT_GE(pages.size(), 4u);
    const std::string a = pages[0], b = pages[1], c = pages[2], e = pages[3];
    const auto domain = [](const std::string& url) { return ReferringDomainOfUrl(url); };

    Check("1", {a, b, c});
    Change(a, "nolink"); // a's domain loses its only link
    Check("2", {a, b, c});
    // c's page leaves the list while OK; e's domain links for the first time.
    std::map<std::string, std::vector<std::string>> third = Check("3", {a, b, e});
    ASSERT_EQ(third.at(a)[1], "Link Not Found");

    // Start times by run number, read from the program since the test cannot predict them. The
    // title row is skipped because stoll would throw on "id".
    std::map<long long, std::string> started;
    for (const auto& row : History({"list"}, "list"))
        if (row[0] != "id") started[std::stoll(row[0])] = row[2];
    ASSERT_EQ(started.size(), 3u);

    // The backlinks table shows a missing authority as "-", history domains as an empty cell.
    const auto authority = [](const std::vector<std::string>& row) { return row[3] == "-" ? "" : row[3]; };
    // a's page was in run 3, so its domain stays with ok 0; c's page was not, so its domain has no
    // row. b is dated from run 1, e from run 3.
    std::vector<std::vector<std::string>> domains = {
        {"domain", "pages", "ok", "follow", "authority", "first_seen"},
        {domain(b), "1", "1", "1", authority(third.at(b)), started[1].substr(0, 10)},
        {domain(e), "1", "1", "1", authority(third.at(e)), started[3].substr(0, 10)},
        {domain(a), "1", "0", "0", "", started[1].substr(0, 10)},
    };
    // Orders only the rows of b and e by domain, since their names depend on the seed; the titles
    // stay first and a, with no OK link, last.
    std::sort(domains.begin() + 1, domains.begin() + 3);
    EXPECT_EQ(History({"domains"}, "domains"), domains);
    EXPECT_EQ(History({"domains", "3"}, "domains3"), domains);

    std::vector<std::vector<std::string>> changes = {LinkChangeTitles()};
    // a is absent because its state is the same in runs 2 and 3. Domain changes carry counts of
    // links, here 0 to 1 and 1 to 0.
    for (const LinkChange& change : std::vector<LinkChange>{{LinkChangeKind::New, e, std::nullopt, "OK"},
                                                            {LinkChangeKind::Gone, c, "OK", std::nullopt},
                                                            {LinkChangeKind::DomainNew, domain(e), "0", "1"},
                                                            {LinkChangeKind::DomainLost, domain(c), "1", "0"}})
        changes.push_back(LinkChangeCells(change));
    EXPECT_EQ(History({"changes", "--site", site_}, "changes"), changes);
    const auto lostDomain = History({"changes", "1", "2"}, "changes12");
    ASSERT_FALSE(lostDomain.empty());
    EXPECT_EQ(lostDomain.back(), (std::vector<std::string>{"domain-lost", domain(a), "1", "0"}));

    // Run 1 has nothing before it, so its change cells are empty and not 0. Run 2 has 3 - 1 = 2 OK
    // links; run 3 has 2 + 1 - 1 = 2.
    const std::vector<std::vector<std::string>> velocity = {
        {"run", "started", "ok", "domains", "new_links", "lost_links", "new_domains", "lost_domains"},
        {"1", started[1], "3", "3", "", "", "", ""},
        {"2", started[2], "2", "2", "0", "1", "0", "1"},
        {"3", started[3], "2", "2", "1", "1", "1", "1"},
    };
    // The site is given as a URL with www here, yet must find the runs stored under the bare host.
    EXPECT_EQ(History({"velocity", "--site", "http://www." + site_ + "/"}, "velocity"), velocity);
}

TEST_P(LinkProfileEndToEndTest, NothingToShowIsSaidPlainly) {
    Program velocity(folder_, {"history", "velocity", "--site", site_, "--db", location_}, "velocity");
    EXPECT_EQ(velocity.Wait(), kExitCannotRun);
    Program usage(folder_, {"history", "velocity", "--db", location_}, "usage");
    EXPECT_EQ(usage.Wait(), kExitUsage);
    EXPECT_NE(Slurp(usage.err).find("history velocity needs --site SITE"), std::string::npos) << Slurp(usage.err);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, LinkProfileEndToEndTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

} // namespace veltrane
