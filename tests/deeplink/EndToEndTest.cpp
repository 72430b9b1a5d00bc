// A whole deep link run as the user makes it: the real hidden browser, the real stand-in
// server, and the results checked against what the stand-in says it serves.

#include "DeepLinkWindowFixture.h"
#include "StandinProcess.h"

#include "store/DataServices.h"
#include "gui/HiddenBrowserWindow.h"
#include "store/KeyStore.h"
#include "net/RegistrableDomain.h"
#include "standin/ApiRoutes.h"

#include <httplib.h>
#include <mutex>
#include <thread>
#include "standin/Content.h"

#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace veltrane {

namespace {

constexpr standin::Seed kSeed = 1;

// Changes ASCII letters only, so the bytes of UTF-8 characters such as the curly quote pass
// through untouched, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The text a reader sees in a stand-in link: tags dropped, the entities the stand-in
// writes replaced, lower case, outer blanks gone.
std::string VisibleLinkText(const std::string& html) {
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&#8217;", "\xE2\x80\x99"}};
    // Each replacement is shorter than its entity, so searching again from the start comes to an
    // end. Blanks are cut only after this loop, because a non-breaking space at either end turns
    // into a blank here.
    for (const auto& [entity, decoded] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, strlen(entity), decoded);
    text = Lower(text);
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of blanks gives an empty string, which ExpectedRun does not count. Without
    // this return, substr would throw for a start of npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct Expected {
    std::vector<std::vector<std::string>> rows; // URL, Status, Link Text, PageRank
    std::map<std::string, int> counts;          // non-blank link texts
};

// What a run over the site must give, from the stand-in's own description of its pages.
Expected ExpectedRun(const std::string& site, const std::string& hostPort) {
    // Walks the export in its own order, since the rows are later compared one by one. Each listed
    // line becomes a row that starts with no status, no text and "-" as its figure; only an OK row
    // gets a number.
    Expected expected;
    std::set<std::string> seenSites;
    for (const auto& line : standin::ExportLines(kSeed, site, hostPort)) {
        if (!line.url.starts_with("http://")) continue; // https and upper-case prefixes are not listed
        const std::string siteKey = Lower(line.url.substr(0, line.url.find('/', 7)));
        std::vector<std::string> row{line.url, "", "", "-"};
        // Only the first page of a site is checked. Later ones are duplicates, whatever their own
        // page would have shown.
        if (!seenSites.insert(siteKey).second) {
            row[1] = "Duplicate";
        } else {
            const auto page = standin::LinkingPageForUrl(kSeed, line.url);
            EXPECT_TRUE(page.has_value()) << line.url;
            switch (page->kind) {
            case standin::LinkKind::TextLink:
            case standin::LinkKind::ImageLink:
                row[1] = "OK";
                // An image link counts as found but has no text, so its row is OK and adds nothing
                // to the counts.
                row[2] = page->kind == standin::LinkKind::TextLink ? VisibleLinkText(page->linkTextHtml) : "";
                row[3] = std::to_string(standin::PageRankFigure(kSeed, line.url));
                break;
            case standin::LinkKind::Stall: // answers after the 5 s receive time-out
                row[1] = "Download Error";
                break;
            default: // no link to the site, or a 404 page that does not name it
                row[1] = "Link Not Found";
                break;
            }
        }
        if (!row[2].empty()) ++expected.counts[row[2]];
        expected.rows.push_back(std::move(row));
    }
    return expected;
}

// A site with a short export that still shows every kind of row.
std::string SmallSite(const std::string& hostPort) {
    for (int i = 0; i < 500; ++i) {
        const std::string site = "garden-tools-" + std::to_string(i) + ".com";
        const auto lines = standin::ExportLines(kSeed, site, hostPort);
        // Long exports are passed over before the expected run is worked out for them, which also
        // keeps the run in the test short.
        if (lines.size() > 40) continue;
        const auto expected = ExpectedRun(site, hostPort);
        std::set<std::string> statuses;
        for (const auto& row : expected.rows)
            statuses.insert(row[1]);
        // Four statuses means that OK, Duplicate, Download Error and Link Not Found all occur. The
        // differing sizes mean that at least one export line is not listed, so the filter is
        // tested too.
        if (statuses.size() == 4 && lines.size() != expected.rows.size()) return site;
    }
    ADD_FAILURE() << "no small stand-in site found";
    return {};
}

class EndToEndTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        web = std::make_unique<HiddenBrowserWindow>();
        browser = web.get();
        hosts.linkIndex = standin.hostPort();
        hosts.pageRank = standin.hostPort();
        DeepLinkWindowTest::SetUp();
    }
    void TearDown() override {
        // The window goes first because it was given a reference to the browser; the browser may
        // only be destroyed after it.
        DeepLinkWindowTest::TearDown();
        web.reset();
    }

    StandinProcess standin{static_cast<unsigned>(kSeed)};
    std::unique_ptr<HiddenBrowserWindow> web;
};

TEST_F(EndToEndTest, StartChecksEveryLinkingPageAndCountsTheLinkTexts) {
    // The box holds the site without "www.", so links with and without it are found.
    const std::string typed = SmallSite(standin.hostPort());
    ASSERT_FALSE(typed.empty());
    const Expected expected = ExpectedRun(typed, standin.hostPort());

    window->show();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(typed));
    Click("bStart");
    ASSERT_TRUE(window->RunInProgress());
    // Timer3 becoming active marks the change from fetching the list of linking pages to checking
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QTimer>("Timer3")->isActive(); }, 20000))
        << "the inlink list never arrived";

    Click("TBXButton2"); // closing is refused while the run goes on
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Messages(), std::vector<std::string>{"The \"Deep Link Analyze\" must be stoped first."});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 40000));
    const auto rows = Rows(Results());
    // Stops the test on a different row count, so that the loop below can index both lists.
    ASSERT_EQ(rows.size(), expected.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected.rows[i]) << "row " << i + 1;
    // The counts are compared as a map because texts with equal counts may stand in either order.
    // The descending order is checked separately below.
    std::map<std::string, int> counted;
    for (const auto& row : Rows(Occurrences()))
        counted[row[0]] = std::stoi(row[1]);
    EXPECT_EQ(counted, expected.counts);
    const auto entries = Rows(Occurrences());
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(std::stoi(entries[i - 1][1]), std::stoi(entries[i][1])) << "highest count first";
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
    EXPECT_EQ(Child<QProgressBar>("barProgress")->value(), 0);

    // Export, then import into a cleared window: the occurrence table comes back.
    const auto path = std::filesystem::temp_directory_path() / ("veltrane-e2e-" + std::to_string(::getpid()) + ".csv");
    std::filesystem::remove(path);
    script.pathAnswers.push_back(path.string());
    Click("TBXButton3");
    // Taken before both tables are reset. The file holds only the result rows, so getting this
    // table back shows that the import counts the texts again.
    const auto occurrences = Rows(Occurrences());
    Results().Reset();
    Occurrences().Reset();
    script.pathAnswers.push_back(path.string());
    Click("TBXButton4");
    EXPECT_EQ(Rows(Results()), rows);
    EXPECT_EQ(Rows(Occurrences()), occurrences);
    std::filesystem::remove(path);

    // The same button that was refused during the run now closes the window.
    Click("TBXButton2");
    EXPECT_FALSE(window->isVisible());
}

// Open PageRank in front of the stand-in's figures, counting what it is asked.
class CountingOpenPageRank final {
public:
    explicit CountingOpenPageRank(std::uint64_t seed) {
        server_.Get("/api/v1.0/getPageRank", [this, seed](const httplib::Request& request, httplib::Response& response) {
            std::string body = R"({"status_code":200,"response":[)";
            // The handler runs on the server's threads while the test reads the counters, so both
            // sides take this lock.
            std::lock_guard lock(mutex_);
            ++requests;
            bool first = true;
            for (const auto& [name, domain] : request.params) {
                // Other query parameters are passed over; only names that begin with "domains["
                // carry a domain to answer for.
                if (name.rfind("domains[", 0) != 0) continue;
                ++asked[domain];
                body += std::string(first ? "" : ",") + R"({"status_code":200,"page_rank_integer":)" +
                        std::to_string(standin::DomainFigure(seed, domain)) + R"(,"domain":")" + domain + "\"}";
                first = false;
            }
            response.set_content(body + "]}", "application/json");
        });
        // The port is bound before the thread starts, so Base() has the real port as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~CountingOpenPageRank() {
        // stop() makes the listening call return; without it, join() would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::mutex mutex_;
    std::map<std::string, int> asked;
    int requests = 0;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Runs the same small site with figures per domain instead of per page, and checks both the
// figures shown and how often the service was asked.
TEST_F(EndToEndTest, OpenPageRankAsksEachDomainOnce) {
    const std::string typed = SmallSite(standin.hostPort());
    const Expected expected = ExpectedRun(typed, standin.hostPort());
    CountingOpenPageRank service(kSeed);
    KeyStore keys(false);
    keys.Store(KeyedService::OpenPageRank, "any-key");
    ServiceSources sources;
    sources.authority = AuthoritySource::OpenPageRank;
    sources.openPageRankUrl = service.Base();
    DataServices services{sources, &keys, nullptr};
    window->SetDataServices(&services);

    window->show();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(typed));
    Click("bStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QTimer>("Timer3")->isActive(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 40000));

    const auto rows = Rows(Results());
    ASSERT_EQ(rows.size(), expected.rows.size());
    std::set<std::string> checkedDomains;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> want = expected.rows[i];
        // Only the figure of OK rows differs from the plain run; all other rows keep their "-".
        if (want[1] == "OK") {
            const std::string domain = RegistrableDomain(HostOfUrl(want[0]));
            want[3] = std::to_string(standin::DomainFigure(kSeed, domain));
            checkedDomains.insert(domain);
        }
        EXPECT_EQ(rows[i], want) << "row " << i + 1;
    }
    std::lock_guard lock(service.mutex_);
    EXPECT_EQ(service.requests, 1) << "a small site's domains fit one batch";
    for (const auto& [domain, times] : service.asked)
        EXPECT_EQ(times, 1) << domain;
    // The service may have been asked for further domains, so only those of OK rows are required
    // here, while the loop above holds every asked domain to one request.
    for (const auto& domain : checkedDomains)
        EXPECT_EQ(service.asked.count(domain), 1u) << domain;
    EXPECT_TRUE(Messages().empty());
    // The services and the key store are locals that end with this test, but the window lives on
    // until TearDown, so it must let go of them here.
    window->SetDataServices(nullptr);
}

} // namespace

} // namespace veltrane
