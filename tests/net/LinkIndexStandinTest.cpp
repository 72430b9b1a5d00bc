// The link-index clients against a running veltrane-standin: the counts and lists agree
// with its link-index pages, each run sends the requests it should, and wrong credentials
// get one refusal that shows none of them.

#include "StandinProcess.h"

#include "net/LinkIndex.h"
#include "standin/ApiRoutes.h"
#include "standin/Content.h"

#include <gtest/gtest.h>

#include <atomic>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;

// The real client's requests, counted once each: a 429 answer is the same request retried.
struct CountingTransport {
    // Atomic, so the tally stays right even if fetches overlap on several threads.
    std::atomic<int> requests{0};

    // The fetch function captures this object by pointer, so it must outlive the client that uses
    // the transport.
    ServiceTransport Make() {
        ServiceTransport transport;
        transport.fetch = [this](const FetchRequest& request) {
            FetchResponse response = Fetch(request);
            if (response.status != 429) ++requests;
            return response;
        };
        return transport;
    }
};

// Another secret spoils the password and the token together while the login stays right, so one
// argument makes either service refuse.
FixedKeys DemoKeys(const std::string& secret = std::string(standin::kStandinDemoKey)) {
    FixedKeys keys;
    keys.Set(KeyedService::DataForSeoLogin, std::string(standin::kStandinDemoLogin));
    keys.Set(KeyedService::DataForSeoPassword, secret);
    keys.Set(KeyedService::MozToken, secret);
    return keys;
}

ServiceSources Sources(LinkSource source, const std::string& base) {
    ServiceSources sources;
    sources.links = source;
    sources.dataForSeoUrl = base;
    sources.mozUrl = base;
    return sources;
}

// A site of the stand-in whose list has at least (or, with most, at most) that many pages.
std::string SiteWith(const std::string& hostPort, std::size_t least, std::size_t most) {
    for (int i = 0; i < 1000; ++i) {
        const std::string site = "http://www.site-" + std::to_string(i) + ".com/";
        const std::size_t n = standin::ListedInlinks(kSeed, site, hostPort).size();
        if (n >= least && n <= most) return site;
    }
    return {};
}

class LinkIndexStandinTest : public ::testing::Test {
protected:
    StandinProcess standin{kSeed};
    // Must stay declared after standin: members are initialised in that order, and this one asks
    // the running process for its port.
    const std::string base = "http://" + standin.hostPort();
};

} // namespace

TEST_F(LinkIndexStandinTest, CountsAgreeWithTheCountPagesOneRequestPerPhrase) {
    for (LinkSource source : {LinkSource::DataForSeo, LinkSource::Moz}) {
        SCOPED_TRACE(std::string(LinkSourceTitle(source)));
        CountingTransport counting;
        const auto client = MakeLinkIndexClient(Sources(source, base), DemoKeys(), counting.Make());
        std::size_t counted = 0;
        for (int p = 0; p < 10; ++p) {
            // Half of them on the odd-counts sites, whose odd count texts the answers leave out.
            const std::string searchHost =
                p % 2 ? std::string(standin::kOddCountsDomain) + ":" + std::to_string(standin.port()) : standin.hostPort();
            // Only absolute addresses are asked about; relative links on the result page are
            // passed over.
            std::vector<std::string> urls;
            for (const auto& item : standin::SearchPage(kSeed, "phrase " + std::to_string(p), searchHost).items)
                if (item.href.starts_with("http")) urls.push_back(item.href);
            const LinkCountsAnswer answer = client->Counts(urls);
            ASSERT_EQ(answer.failure, "");
            // Stops the test on a wrong length, since the loop below indexes both lists together.
            ASSERT_EQ(answer.counts.size(), urls.size());
            for (std::size_t i = 0; i < urls.size(); ++i) {
                EXPECT_EQ(answer.counts[i].backlinks, standin::InlinkCount(kSeed, urls[i], 'u')) << urls[i];
                EXPECT_EQ(answer.counts[i].siteLinks, standin::InlinkCount(kSeed, urls[i], 's')) << urls[i];
                counted += answer.counts[i].backlinks.has_value();
            }
        }
        // Keeps the comparisons from passing on next to nothing: more than 50 page counts must
        // really have come back.
        EXPECT_GT(counted, 50u);
        EXPECT_EQ(counting.requests.load(), 10);
        // The client's own tally has to agree with the one kept by the transport, ten phrases
        // making ten requests.
        EXPECT_EQ(client->RequestsSent(), 10u);
    }
}

TEST_F(LinkIndexStandinTest, ListsAreTheExportsRowsInAsManyRequestsAsPagesOfFifty) {
    // Big reaches the 1000-row limit, so the cap ends its list. Middle stays below it but needs at
    // least three Moz pages, so its list ends by running out.
    const std::string big = SiteWith(standin.hostPort(), 1000, 100000);
    const std::string middle = SiteWith(standin.hostPort(), 120, 900);
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(middle.empty());
    const struct {
        LinkSource source;
        std::string site;
        // For the middle site under Moz this is the row count divided by 50, rounded up: 120 rows
        // give (120 + 49) / 50 = 3.
        int requests;
    } cases[] = {
        {LinkSource::DataForSeo, big, 1},
        {LinkSource::Moz, big, 20},
        {LinkSource::DataForSeo, middle, 1},
        {LinkSource::Moz, middle,
         static_cast<int>((standin::ListedInlinks(kSeed, middle, standin.hostPort()).size() + 49) / 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(LinkSourceTitle(c.source)) + " " + c.site);
        CountingTransport counting;
        const InlinkAnswer answer =
            MakeLinkIndexClient(Sources(c.source, base), DemoKeys(), counting.Make())->Inlinks(c.site);
        EXPECT_EQ(answer.failure, "");
        // Compares the whole list, order included.
        EXPECT_EQ(answer.pages, standin::ListedInlinks(kSeed, c.site, standin.hostPort()));
        EXPECT_LE(answer.pages.size(), kInlinkRowLimit);
        EXPECT_EQ(counting.requests.load(), c.requests);
    }
}

TEST_F(LinkIndexStandinTest, WrongCredentialsAndFlakyAnswersFailWithOneReason) {
    const std::string wrong = "wrong-secret-31337";
    for (LinkSource source : {LinkSource::DataForSeo, LinkSource::Moz}) {
        SCOPED_TRACE(std::string(LinkSourceTitle(source)));
        const auto client = MakeLinkIndexClient(Sources(source, base), DemoKeys(wrong));
        const LinkCountsAnswer counts = client->Counts({"http://a.localhost/"});
        // An exact match, so the wrong secret can't appear anywhere in the text.
        EXPECT_EQ(counts.failure, std::string(LinkSourceTitle(source)) + ": the credentials were refused (HTTP 401)");
        const InlinkAnswer list = client->Inlinks("a.localhost");
        EXPECT_EQ(list.failure, counts.failure);
        EXPECT_TRUE(list.pages.empty());

        // Under /flaky/ every third answer is broken.
        const auto flaky = MakeLinkIndexClient(Sources(source, base + "/flaky"), DemoKeys());
        int failed = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string failure = flaky->Counts({"http://a.localhost/"}).failure;
            if (!failure.empty()) {
                ++failed;
                EXPECT_EQ(failure, std::string(LinkSourceTitle(source)) + ": a malformed answer (not JSON)");
            }
        }
        EXPECT_EQ(failed, 1);
    }
}

} // namespace veltrane
