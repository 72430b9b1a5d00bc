// A link-check run with hostile linking pages among ordinary ones: every ordinary row gets
// what it gets in a run without the hostile pages, the hostile rows get a status, and the
// run ends (the slowest hostile page is cut off by the download deadline).

#include "DeepLinkWindowFixture.h"
#include "HostilePages.h"
#include "LinkingPagesServer.h"

#include <QTest>

#include <map>

namespace veltrane {

using namespace std::chrono_literals;

namespace {

class FaultLoadTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        hosts.pageRank = pages.hostPort();
        DeepLinkWindowTest::SetUp();
        for (int i = 0; i < 30; ++i) {
            const std::string host = "o" + std::to_string(i) + ".localhost";
            std::string body;
            if (i % 10 == 7)
                body = "<html><body><a href=\"http://elsewhere.test/\">elsewhere</a></body></html>";
            else if (i % 10 != 9) // 9: no such page, a failed download
                body = "<html><body><a href=\"http://site.test/p" + std::to_string(i) + "\">Page &amp; <b>Text " +
                       std::to_string(i % 4) + "</b></a></body></html>";
            // Three in ten are slow, though within the receive time-out.
            if (i % 10 != 9) pages.SetPage(host, {body, i % 10 < 3 ? 1500ms : 0ms});
            ordinary.push_back(pages.PageUrl(host, "/links"));
        }
    }

    // Checks the list in a fresh window; rows by address.
    std::map<std::string, std::vector<std::string>> Run(const std::vector<std::string>& urls) {
        window.reset();
        window = std::make_unique<DeepLinkWindow>(*browser, hosts);
        filtered = window->FilteredResults();
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("site.test"));
        for (const auto& url : urls) Results().AddResultRow({url});
        Child<QSpinBox>("edNum")->setValue(10);
        QTimer* timer3 = Child<QTimer>("Timer3");
        timer3->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer3->isActive(); }, 150000));
        std::map<std::string, std::vector<std::string>> rows;
        for (const auto& row : Rows(Results())) rows[row[0]] = std::vector<std::string>(row.begin() + 1, row.end());
        return rows;
    }

    LinkingPagesServer pages{32};
    RawHttpServer hostile{ServeHostilePage};
    std::vector<std::string> ordinary;
};

TEST_F(FaultLoadTest, OrdinaryPagesKeepTheirResultsAmongHostileOnes) {
    const auto alone = Run(ordinary);
    ASSERT_EQ(alone.size(), ordinary.size());
    EXPECT_EQ(alone.at(ordinary[1]), (std::vector<std::string>{"OK", "page & text 1", "3"}));

    // Each hostile kind twice, spread among the ordinary pages.
    std::vector<std::string> mixed;
    std::map<std::string, std::string> hostileStatus;
    const std::map<std::string, std::string> expected{
        {"/endless", "Link Not Found"}, {"/huge", "Link Not Found"},      {"/drip", "Link Not Found"},
        {"/header-drip", "Download Error"}, {"/loop", "Download Error"}, {"/reset", "Link Not Found"},
        {"/never", "Download Error"}};
    std::size_t next = 0;
    for (int round = 0; round < 2; ++round) {
        for (const auto& path : HostilePaths()) {
            const std::string url = "http://h" + std::to_string(round) + path.substr(1) + ".localhost:" +
                                    std::to_string(hostile.port()) + path;
            hostileStatus[url] = expected.at(path);
            mixed.push_back(url);
            for (int k = 0; k < 2 && next < ordinary.size(); ++k) mixed.push_back(ordinary[next++]);
        }
    }
    while (next < ordinary.size()) mixed.push_back(ordinary[next++]);

    const auto together = Run(mixed);
    ASSERT_EQ(together.size(), mixed.size());
    for (const auto& url : ordinary) EXPECT_EQ(together.at(url), alone.at(url)) << url;
    for (const auto& [url, status] : hostileStatus)
        EXPECT_EQ(together.at(url), (std::vector<std::string>{status, "", "-"})) << url;
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
}

} // namespace

} // namespace veltrane
