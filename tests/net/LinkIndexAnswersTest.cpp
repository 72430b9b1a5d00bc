// The link-index clients over recorded answers: what each answer becomes, the request
// shapes, paging, the row rules, refusals, and that no credential shows in a failure.

#include "net/LinkIndex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace veltrane {

namespace {

using Json = nlohmann::json;

// Distinct values, so that a credential copied into a failure text shows up in the comparisons
// below.
constexpr const char* kLogin = "login-4711@example.com";
constexpr const char* kPassword = "pw-secret-0815";
constexpr const char* kToken = "moz-token-secret-42";

struct Recorded {
    long status;
    std::string body;
    HeaderList headers = {};
};

// Plays answers in order (the last one again once they run out) and keeps the requests.
struct Player {
    // Must hold an answer before the first request, since the fetch reads the front without
    // checking. A test that expects no request may leave it empty.
    std::deque<Recorded> answers;
    std::vector<FetchRequest> requests;

    // The returned functions work on this player: fetch captures its address, so the player must
    // outlive each client built from it and must not be moved meanwhile.
    ServiceTransport Transport() {
        ServiceTransport t;
        t.fetch = [this](const FetchRequest& request) {
            requests.push_back(request);
            Recorded r = answers.front();
            // The last answer is never removed, so one recorded 429 is enough to answer a first
            // try and both of its retries.
            if (answers.size() > 1) answers.pop_front();
            FetchResponse response;
            response.end = FetchEnd::Complete;
            response.status = r.status;
            response.body = r.body;
            response.headers = r.headers;
            return response;
        };
        // Waits between retries return at once, so the rate limit cases take no real time.
        t.sleep = [](std::chrono::milliseconds) {};
        return t;
    }
};

// Builds a client whose requests all end in the player, so the service addresses only show up in
// the recorded requests. With withKeys false the key store stays empty, which is how a missing
// login is tested.
std::unique_ptr<LinkIndexClient> Client(LinkSource source, Player& player, bool withKeys = true) {
    ServiceSources sources;
    sources.links = source;
    sources.dataForSeoUrl = "http://dfs.test";
    sources.mozUrl = "http://moz.test";
    FixedKeys keys;
    if (withKeys) {
        keys.Set(KeyedService::DataForSeoLogin, kLogin);
        keys.Set(KeyedService::DataForSeoPassword, kPassword);
        keys.Set(KeyedService::MozToken, kToken);
    }
    return MakeLinkIndexClient(sources, keys, player.Transport());
}

// Builds an answer with one task and one result holding the items. The two status codes are set
// apart because a request can be refused at the top or inside its task; 20000 is the code for
// success in both places.
std::string DataForSeo(const Json& items, int top = 20000, int task = 20000) {
    // nlohmann reads a brace list of string-keyed pairs as an object and other lists as arrays, so
    // the additional braces around the task and the result make each an array of one object.
    // Removing a pair changes the shape of the answer.
    return Json{{"status_code", top},
                {"status_message", top == 20000 ? "Ok." : "Top refused."},
                {"tasks",
                 {{{"status_code", task},
                   {"status_message", task == 20000 ? "Ok." : "Task refused."},
                   {"result", {{{"items", items}}}}}}}}
        .dump();
}

// Each row is followed by a space, the last one too, so expected texts end in a space.
std::string Joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& row : rows)
        out += row + " ";
    return out;
}

// Writes each page as backlinks/siteLinks, with "-" for a count that is absent. This keeps a
// reported zero apart from no figure: "0/-" is a page with no backlinks whose site count is
// unknown.
std::string CountsText(const std::vector<LinkCounts>& counts) {
    std::string out;
    for (const auto& c : counts)
        out += (c.backlinks ? std::to_string(*c.backlinks) : "-") + "/" +
               (c.siteLinks ? std::to_string(*c.siteLinks) : "-") + " ";
    return out;
}

} // namespace

// A row counts only with a text target and a non-negative whole number. In the case of wrong
// types, one row out of seven survives, d.com with 9, and the bad rows are skipped without failing
// the answer. A null result or null items means no rows, whereas items of another type is a
// failure.
TEST(LinkIndexAnswers, DataForSeoCountsBodies) {
    struct Case {
        const char* name;
        std::string body;
        std::string failure; // start of the failure; empty: none
        std::map<std::string, std::uint64_t> counts;
    } cases[] = {
        {"valid",
         DataForSeo({{{"target", "http://a.com/x"}, {"backlinks", 1234}}, {{"target", "a.com"}, {"backlinks", 0}}}),
         "",
         {{"http://a.com/x", 1234}, {"a.com", 0}}},
        {"above 2^32",
         DataForSeo({{{"target", "b.com"}, {"backlinks", 5000000000ull}}}),
         "",
         {{"b.com", 5000000000ull}}},
        {"missing fields and wrong types",
         DataForSeo({{{"target", "a.com"}},
                     {{"backlinks", 5}},
                     {{"target", "b.com"}, {"backlinks", "12"}},
                     {{"target", "c.com"}, {"backlinks", -3}},
                     {{"target", 7}, {"backlinks", 1}},
                     5,
                     {{"target", "d.com"}, {"backlinks", 9}}}),
         "",
         {{"d.com", 9}}},
        {"no result", R"({"status_code":20000,"tasks":[{"status_code":20000,"result":null}]})", "", {}},
        {"items null", R"({"status_code":20000,"tasks":[{"status_code":20000,"result":[{"items":null}]}]})", "", {}},
        {"error at the top", DataForSeo(Json::array(), 40100), "status 40100 at the top: Top refused.", {}},
        {"error in the task", DataForSeo(Json::array(), 20000, 40204), "status 40204 in the task: Task refused.", {}},
        {"no status code", R"({"tasks":[]})", "a malformed answer (no status_code", {}},
        {"status of the wrong type", R"({"status_code":"20000","tasks":[]})", "a malformed answer", {}},
        {"no task", R"({"status_code":20000,"tasks":[]})", "a malformed answer (no task)", {}},
        {"items of the wrong type",
         R"({"status_code":20000,"tasks":[{"status_code":20000,"result":[{"items":{}}]}]})",
         "a malformed answer (items is no list)",
         {}},
        {"malformed JSON", R"({"status_code":20000,"tasks":[)", "a malformed answer (not JSON)", {}},
        {"empty body", "", "an empty answer", {}},
    };
    for (const Case& c : cases) {
        const DataForSeoResult result = ParseDataForSeoCounts(c.body);
        // Only the start is compared, so the parser may add detail after it. With an empty
        // expectation this compares two empty strings and passes whatever the failure is, which is
        // why the next check is needed.
        EXPECT_EQ(result.failure.substr(0, c.failure.size()), c.failure) << c.name;
        EXPECT_EQ(result.failure.empty(), c.failure.empty()) << c.name << ": " << result.failure;
        // Compared for refused answers too: they must leave the map empty.
        EXPECT_EQ(result.backlinks, c.counts) << c.name;
    }
}

// These results carry no target, so a count belongs to a page by its position. A result that is
// unusable or absent must still take its place: two pages asked and one result gives "1/2 -/- ".
TEST(LinkIndexAnswers, MozCountsBodies) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t asked;
        bool failed;
        std::string counts;
    } cases[] = {
        {"valid",
         R"({"results":[{"external_pages_to_page":12,"external_pages_to_root_domain":3400},
                        {"external_pages_to_page":0,"external_pages_to_root_domain":0}]})",
         2, false, "12/3400 0/0 "},
        {"missing and wrong types",
         R"({"results":[{"external_pages_to_page":"12"},{"external_pages_to_root_domain":-1,"external_pages_to_page":null},
                        7]})",
         3, false, "-/- -/- -/- "},
        {"fewer results than asked", R"({"results":[{"external_pages_to_page":1,"external_pages_to_root_domain":2}]})",
         2, false, "1/2 -/- "},
        {"refusal", R"({"name":"Unauthorized","message":"Invalid token"})", 1, true, ""},
        {"results of the wrong type", R"({"results":{}})", 1, true, ""},
        {"malformed JSON", R"({"results":[)", 1, true, ""},
    };
    for (const Case& c : cases) {
        const MozCountsResult result = ParseMozCounts(c.body, c.asked);
        EXPECT_EQ(!result.failure.empty(), c.failed) << c.name << ": " << result.failure;
        // The counts are compared only for accepted answers; what the parser leaves in them after
        // a failure is not fixed here.
        if (!c.failed) {
            EXPECT_EQ(CountsText(result.counts), c.counts) << c.name;
        }
    }
}

TEST(LinkIndexAnswers, DataForSeoCountsAskOncePerPhraseForPagesAndTheirSites) {
    Player player;
    player.answers = {{200, DataForSeo({{{"target", "http://www.a.com/x"}, {"backlinks", 1234}},
                                        {{"target", "a.com"}, {"backlinks", 56}},
                                        {{"target", "https://b.org/"}, {"backlinks", 0}}})}};
    const auto client = Client(LinkSource::DataForSeo, player);
    const LinkCountsAnswer answer = client->Counts({"http://www.a.com/x", "https://b.org/", "http://a.com/y"});
    EXPECT_EQ(answer.failure, "");
    // The third page has no row of its own, hence "-", but shares the 56 of a.com with the first.
    // The row for b.org is missing, so the second page keeps its reported 0 and has no site count.
    EXPECT_EQ(CountsText(answer.counts), "1234/56 0/- -/56 ");
    ASSERT_EQ(player.requests.size(), 1u);
    const FetchRequest& request = player.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "http://dfs.test/v3/backlinks/bulk_backlinks/live");
    // Three pages and their sites would make six targets, but a.com is sent once although two
    // pages belong to it, which leaves five.
    EXPECT_EQ(Json::parse(request.body),
              Json::parse(R"([{"targets":["http://www.a.com/x","a.com","https://b.org/","b.org","http://a.com/y"]}])"));
    EXPECT_EQ(request.headers[0],
              (std::pair<std::string, std::string>("Authorization", BasicAuthorization(kLogin, kPassword))));
    // Basic authorization is the Base64 form of login:password. The first pair is 19 bytes and
    // needs two padding signs; "a:b" is exactly three bytes and needs none.
    EXPECT_EQ(BasicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(BasicAuthorization("a", "b"), "Basic YTpi");
    // The argument counts pages, and each may add its site as a second target. Ten pages make at
    // most 20 targets and fit one request, while 501 can make 1002 and need two. Moz is asked
    // about pages alone, 50 at a time.
    EXPECT_EQ(CountRequestsFor(LinkSource::DataForSeo, 10), 1u);
    EXPECT_EQ(CountRequestsFor(LinkSource::DataForSeo, 501), 2u);
    EXPECT_EQ(CountRequestsFor(LinkSource::Moz, 51), 2u);
}

TEST(LinkIndexAnswers, MozCountsGoInBatchesOfFifty) {
    Player player;
    Json results = Json::array();
    for (int i = 0; i < 50; ++i)
        results.push_back({{"external_pages_to_page", i}, {"external_pages_to_root_domain", 1000 + i}});
    // One recorded answer serves both requests, so the second batch asks about 10 pages and gets
    // 50 results; the 40 left over must not add counts.
    player.answers = {{200, Json{{"results", results}}.dump()}};
    std::vector<std::string> pages;
    for (int i = 0; i < 60; ++i)
        pages.push_back("https://site" + std::to_string(i) + ".com/");
    const LinkCountsAnswer answer = Client(LinkSource::Moz, player)->Counts(pages);
    ASSERT_EQ(player.requests.size(), 2u);
    EXPECT_EQ(Json::parse(player.requests[0].body)["targets"].size(), 50u);
    EXPECT_EQ(Json::parse(player.requests[1].body)["targets"].size(), 10u);
    EXPECT_EQ(player.requests[1].url, "http://moz.test/v2/url_metrics");
    EXPECT_EQ(player.requests[1].headers[0], (std::pair<std::string, std::string>("x-moz-token", kToken)));
    ASSERT_EQ(answer.counts.size(), 60u);
    // Page 55 is the sixth of the second batch, so it takes result 5 of that answer: 5 and 1000 +
    // 5. A batch written from the wrong offset would fail here.
    EXPECT_EQ(answer.counts[55].backlinks, 5u);
    EXPECT_EQ(answer.counts[55].siteLinks, 1005u);
}

// Refusals, payment and rate limits name the service, never a credential, and leave every
// count empty.
TEST(LinkIndexAnswers, FailuresNameTheServiceAndHideTheCredentials) {
    // Each case plays its answers to a client asked about one page and fixes the whole failure
    // text as well as the number of requests. Two answers echo a credential, the login in a task
    // message and the token in a refusal, and both must come out as ***.
    struct Case {
        const char* name;
        LinkSource source;
        std::vector<Recorded> answers;
        std::string failure; // empty: the counts came
        std::size_t requests;
    } cases[] = {
        {"401",
         LinkSource::DataForSeo,
         {{401, R"({"status_code":40100})"}},
         "DataForSEO: the credentials were refused (HTTP 401)",
         1},
        {"402",
         LinkSource::DataForSeo,
         {{402, R"({"status_code":40200})"}},
         "DataForSEO: payment required (HTTP 402)",
         1},
        {"task error echoing the login",
         LinkSource::DataForSeo,
         {{200, DataForSeo(Json::array(), 20000, 40501)
                    .replace(DataForSeo(Json::array(), 20000, 40501).find("Task refused."), 13,
                             std::string("bad login ") + kLogin)}},
         "DataForSEO: status 40501 in the task: bad login ***",
         1},
        {"403", LinkSource::Moz, {{403, R"({"name":"Forbidden"})"}}, "Moz: the credentials were refused (HTTP 403)", 1},
        {"429 then an answer",
         LinkSource::Moz,
         {{429, "{}", {{"retry-after", "1"}}}, {200, R"({"results":[{"external_pages_to_page":3}]})"}},
         "",
         2},
        {"429 three times",
         LinkSource::Moz,
         {{429, "{}"}},
         "Moz: too many requests (HTTP 429), still refused after 2 retries",
         3},
        {"refusal in the body",
         LinkSource::Moz,
         {{200, std::string(R"({"message":"token )") + kToken + " expired\"}"}},
         "Moz: the service said: token *** expired",
         1},
    };
    for (const Case& c : cases) {
        Player player;
        // With a single 429 recorded, the player repeats it: the first try and two retries make
        // the three requests expected.
        player.answers.assign(c.answers.begin(), c.answers.end());
        const LinkCountsAnswer answer = Client(c.source, player)->Counts({"http://a.com/"});
        EXPECT_EQ(answer.failure, c.failure) << c.name;
        EXPECT_EQ(player.requests.size(), c.requests) << c.name;
        // A failed request still returns one entry for the page asked, with both counts absent, so
        // callers can match counts to pages by position. The check must stop the test before
        // counts[0] is read.
        ASSERT_EQ(answer.counts.size(), 1u) << c.name;
        if (!c.failure.empty()) {
            EXPECT_FALSE(answer.counts[0].backlinks || answer.counts[0].siteLinks) << c.name;
        }
    }
    // This player has no answers, so the missing login has to be noticed before anything is
    // fetched.
    Player player;
    const LinkCountsAnswer missing = Client(LinkSource::DataForSeo, player, false)->Counts({"http://a.com/"});
    EXPECT_EQ(missing.failure, "DataForSEO: no DataForSEO login (set it in Settings... or VELTRANE_DATAFORSEO_LOGIN)");
    EXPECT_TRUE(player.requests.empty());
}

TEST(LinkIndexAnswers, DataForSeoListKeepsWebAddressesOnceUpToAThousand) {
    Json items = Json::array();
    for (const char* url : {"http://a.com/1", "https://b.com/2", "ftp://c.com/", "http://a.com/1", "mailto:x@y.z",
                            "HTTP://D.com/3", "http://bad url/", "http://", "https:///x", "http://:8080/",
                            "http://user@/", "http://[/"})
        items.push_back({{"url_from", url}});
    // Rows without url_from, or with one that is not text, are skipped and do not fail the list.
    items.push_back({{"url_to", "http://no-from.com/"}});
    items.push_back({{"url_from", 5}});
    Player player;
    player.answers = {{200, DataForSeo(items)}};
    const InlinkAnswer answer = Client(LinkSource::DataForSeo, player)->Inlinks("https://www.Example.com:8180/page");
    EXPECT_EQ(answer.failure, "");
    EXPECT_EQ(Joined(answer.pages), "http://a.com/1 https://b.com/2 HTTP://D.com/3 ");
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(player.requests[0].url, "http://dfs.test/v3/backlinks/backlinks/live");
    EXPECT_EQ(Json::parse(player.requests[0].body),
              Json::parse(R"([{"target":"example.com:8180","mode":"as_is","limit":1000}])"));

    Json many = Json::array();
    for (int i = 0; i < 1200; ++i)
        many.push_back({{"url_from", "http://p" + std::to_string(i) + ".com/"}});
    // Replaces the answers of the same player; its recorded requests are kept, so requests[0]
    // would still be the one from the first list.
    player.answers = {{200, DataForSeo(many)}};
    const InlinkAnswer capped = Client(LinkSource::DataForSeo, player)->Inlinks("a.com");
    ASSERT_EQ(capped.pages.size(), 1000u);
    // Rows keep the order of the answer, so the cap cuts off the end: p0 to p999 stay and the last
    // 200 go.
    EXPECT_EQ(capped.pages.back(), "http://p999.com/");
}

TEST(LinkIndexAnswers, MozListFollowsNextTokenAddsSchemesAndStopsAtAThousand) {
    // Builds one page of results for the sites numbered from first to first + count - 1, written
    // without a scheme. An empty next leaves out next_token, which tells the client that the list
    // ends here.
    const auto page = [](int first, int count, const std::string& next) {
        Json results = Json::array();
        for (int i = first; i < first + count; ++i)
            results.push_back({{"source", {{"page", "site" + std::to_string(i) + ".com/links.html"}}}});
        Json answer = {{"results", results}};
        if (!next.empty()) answer["next_token"] = next;
        return answer.dump();
    };
    Player player;
    player.answers = {
        {200, page(0, 2, "t1")},
        {200, R"x({"results":[{"source":{"page":"https://s.com/a"}},{"source":{"page":"site0.com/links.html"}},
                                          {"source":{}},{"target":{"page":"x.com"}},{"source":{"page":"javascript:void(0)"}},
                                          {"source":{"page":"host.com:8080/p"}}],"next_token":"t2"})x"},
        {200, page(2, 1, "")}};
    const InlinkAnswer answer = Client(LinkSource::Moz, player)->Inlinks("http://www.target.com/");
    EXPECT_EQ(answer.failure, "");
    EXPECT_EQ(Joined(answer.pages), "http://site0.com/links.html http://site1.com/links.html https://s.com/a "
                                    "http://host.com:8080/p http://site2.com/links.html ");
    ASSERT_EQ(player.requests.size(), 3u);
    // The first request has no next_token; the comparison of the whole body would fail if an empty
    // one were sent.
    EXPECT_EQ(Json::parse(player.requests[0].body),
              Json::parse(R"({"target":"target.com","target_scope":"root_domain","filter":"external","limit":50})"));
    // The token comes from the answer just before: t1 from the first goes into the second request,
    // and t2 from the second into this one.
    EXPECT_EQ(Json::parse(player.requests[2].body)["next_token"], "t2");

    // A site with more than 1000 linking pages: 20 pages of 50, then no more requests.
    Player big;
    // Offers 30 pages, 1500 different rows, each with a token for more, so only the cap can end
    // the paging: 1000 rows at 50 a page is 20 requests.
    for (int p = 0; p < 30; ++p)
        big.answers.push_back({200, page(p * 50, 50, "t" + std::to_string(p + 1))});
    const InlinkAnswer full = Client(LinkSource::Moz, big)->Inlinks("target.com");
    EXPECT_EQ(full.pages.size(), 1000u);
    EXPECT_EQ(big.requests.size(), 20u);
    // The largest number of requests announced must agree with what the full list really took.
    EXPECT_EQ(MostInlinkRequestsFor(LinkSource::Moz), 20u);

    // A failure part of the way keeps the rows so far and names the service.
    Player broken;
    // The first answer promises more and the second is cut short, so the failure comes when 50
    // rows are already collected.
    broken.answers = {{200, page(0, 50, "t1")}, {200, R"({"results":[)"}};
    const InlinkAnswer halfway = Client(LinkSource::Moz, broken)->Inlinks("target.com");
    EXPECT_EQ(halfway.failure, "Moz: a malformed answer (not JSON)");
    EXPECT_EQ(halfway.pages.size(), 50u);
}

} // namespace veltrane
