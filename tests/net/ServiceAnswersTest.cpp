// The data-service clients over recorded answers: what each answer becomes, the 429
// retries, and that the key never shows in a failure.

#include "net/Authority.h"
#include "net/OpenPageRank.h"
#include "net/RegistrableDomain.h"
#include "net/SearchApi.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

// Keys() hands this one value to every service, so a single search for it in a failure text finds
// a leak from whichever client ran.
constexpr const char* kKey = "sk-test-4711-secret";

struct Recorded {
    // Not explicit and with defaults, so a case list can write {429, ""} for an answer without
    // headers whose transfer completed.
    Recorded(long s, std::string b, HeaderList h = {}, FetchEnd e = FetchEnd::Complete)
        : status(s), body(std::move(b)), headers(std::move(h)), end(e) {}
    long status;
    std::string body;
    HeaderList headers;
    FetchEnd end;
};

// Plays recorded answers in order (the last one again once they run out) and keeps the
// requests and waits.
struct Player {
    // Must hold at least one answer before the first fetch, because fetch reads front() without a
    // check.
    std::deque<Recorded> answers;
    std::vector<FetchRequest> requests;
    std::vector<std::chrono::milliseconds> waits;
    std::mutex mutex;

    // Both callbacks capture this, so the Player must outlive each client built on its transport.
    // The sleep callback only notes the wait and returns at once, which lets the retry tests check
    // long delays without spending them.
    ServiceTransport Transport() {
        ServiceTransport t;
        t.fetch = [this](const FetchRequest& request) {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            // A copy, since the pop on the next line destroys the front element.
            Recorded r = answers.front();
            // The last answer stays in place: a list holding just one 429 answers every retry with
            // 429.
            if (answers.size() > 1) answers.pop_front();
            FetchResponse response;
            response.end = r.end;
            // A transfer that did not complete has no status to report, so the response carries 0
            // whatever the recorded status is.
            response.status = r.end == FetchEnd::Complete ? r.status : 0;
            response.body = r.body;
            response.headers = r.headers;
            return response;
        };
        t.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait); };
        return t;
    }
};

FixedKeys Keys() {
    FixedKeys keys;
    for (KeyedService s : kKeyedServices)
        keys.Set(s, kKey);
    return keys;
}

// The addresses are placeholders under the reserved .test domain. The tests pass their own
// transport, which answers without a network, and compare the URLs it receives with these.
ServiceSources Sources(SearchSource search, AuthoritySource authority = AuthoritySource::OpenPageRank) {
    ServiceSources sources;
    sources.search = search;
    sources.authority = authority;
    sources.openPageRankUrl = "http://opr.test";
    sources.serpApiUrl = "http://serpapi.test";
    sources.serperUrl = "http://serper.test";
    return sources;
}

// Writes position and link in the order of the results, with a blank after each, so one string
// comparison checks the values, their order and that nothing was added or dropped.
std::string Links(const SearchAnswer& answer) {
    std::string out;
    for (const auto& r : answer.results)
        out += std::to_string(r.position) + ":" + r.link + " ";
    return out;
}

// Results keep the order of the body, not of their positions: position 2 stays ahead of position
// 1. An entry without a link or one that is no object is dropped, while a position that is not a
// number keeps its entry with the largest 64-bit value, 9223372036854775807. A missing or mistyped
// total does not fail the answer, but a mistyped result list does.
TEST(SearchAnswers, SerpApiAndSerperBodies) {
    struct Case {
        const char* name;
        bool serper;
        std::string body;
        bool failed;
        // Empty when the body gives no usable total, which is different from a total of 0.
        std::optional<std::uint64_t> total;
        std::string links;
    } cases[] = {
        {"valid", false,
         R"({"search_information":{"total_results":1230000},"organic_results":[
            {"position":2,"title":"B","link":"https://b.com/"},{"position":1,"title":"A","link":"http://a.com/"}]})",
         false, 1230000, "2:https://b.com/ 1:http://a.com/ "},
        {"total above 2^31", false, R"({"search_information":{"total_results":5000000000},"organic_results":[]})",
         false, 5000000000ull, ""},
        {"total as grouped text", true, R"({"searchInformation":{"totalResults":"1,234"},"organic":[]})", false, 1234,
         ""},
        {"no results at all", false, R"({"search_information":{"organic_results_state":"Fully empty"}})", false, {},
         ""},
        {"missing fields and wrong types", true,
         R"({"organic":[{"title":"no link"},{"position":"3","title":7,"link":"http://c.com/"},5,
            {"position":1,"link":"http://d.com/"}]})",
         false, {}, "9223372036854775807:http://c.com/ 1:http://d.com/ "},
        {"total of the wrong type", false, R"({"search_information":{"total_results":[1]},"organic_results":[]})", false,
         {}, ""},
        {"list of the wrong type", true, R"({"organic":{"position":1}})", true, {}, ""},
        {"malformed JSON", false, R"({"organic_results":[)", true, {}, ""},
        {"empty body", true, "", true, {}, ""},
        {"service error", false, R"({"error":"Your account has run out of searches."})", true, {}, ""},
    };
    for (const Case& c : cases) {
        const SearchAnswer answer = c.serper ? ParseSerperAnswer(200, c.body) : ParseSerpApiAnswer(200, c.body);
        EXPECT_EQ(answer.Failed(), c.failed) << c.name << ": " << answer.failure;
        if (c.failed) {
            // rfind with start 0 can match only at the very beginning, so this checks that the
            // reason opens with the name of the service.
            EXPECT_EQ(answer.failure.rfind(c.serper ? "Serper: " : "SerpApi: ", 0), 0u) << c.name;
            // A failed answer is checked for its reason alone; total and links are compared only
            // for answers that parsed.
            continue;
        }
        EXPECT_EQ(answer.total, c.total) << c.name;
        EXPECT_EQ(Links(answer), c.links) << c.name;
    }
}

TEST(SearchAnswers, RequestsCarryThePhraseAndTheKeyWhereEachServiceWantsIt) {
    Player player;
    player.answers = {{200, R"({"organic_results":[]})"}};
    const FixedKeys keys = Keys();
    MakeSearchClient(Sources(SearchSource::SerpApi), keys, player.Transport())->Search("garden tools & more");
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(player.requests[0].method, "GET");
    // The "&" of the phrase has to arrive as %26; sent bare it would end the q parameter and cut
    // the phrase to "garden tools ".
    EXPECT_EQ(player.requests[0].url, "http://serpapi.test/search.json?engine=google&q=garden%20tools%20%26%20more"
                                      "&num=10&api_key=sk-test-4711-secret");
    EXPECT_EQ(MaskKeyInUrl(player.requests[0].url),
              "http://serpapi.test/search.json?engine=google&q=garden%20tools%20%26%20more&num=10&api_key=***");

    // Replaces the SerpApi answer, but the recorded requests go on adding up, which is why the
    // Serper request is at index 1.
    player.answers = {{200, R"({"organic":[]})"}};
    MakeSearchClient(Sources(SearchSource::Serper), keys, player.Transport())->Search("garden \"tools\"");
    ASSERT_EQ(player.requests.size(), 2u);
    const FetchRequest& post = player.requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, "http://serper.test/search");
    // Compared as text, so the order of the members (num before q), the lack of blanks and the
    // escaped quotes all count.
    EXPECT_EQ(post.body, R"({"num":10,"q":"garden \"tools\""})");
    // Looks for the name and key as a pair anywhere in the list, so other headers and their order
    // do not matter.
    EXPECT_NE(std::find(post.headers.begin(), post.headers.end(), std::pair<std::string, std::string>{"X-API-KEY", kKey}),
              post.headers.end());
    // Reading the result page uses no keyed search client, so callers get a null pointer for this
    // source and must check for it.
    EXPECT_EQ(MakeSearchClient(Sources(SearchSource::Page), keys, player.Transport()), nullptr);
}

// Status answers and transfer failures, for both search services and the authority lookup.
TEST(ServiceFailures, StatusAnswersRetriesAndNoKeyInTheReason) {
    const HeaderList retryIn3 = {{"retry-after", "3"}};
    // Retry-After may also be a date. The client does not turn it into a wait but falls back to
    // kDefaultRetryWait.
    const HeaderList retryDate = {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}};
    // A service may quote the key in its own error text. This body does so with status 200, so the
    // reason taken from it has to be masked.
    const std::string keyEcho = std::string(R"({"error":"Invalid API key )") + kKey + "\"}";
    struct Case {
        const char* name;
        std::deque<Recorded> answers;
        bool failed;
        // Counts the first request too. A lasting 429 gives 3 requests but 2 waits, as the client
        // gives up after the third answer without sleeping again.
        std::size_t requests;
        // The exact waits in order: "3" gives 3 seconds, and "999999" is cut to kLongestRetryWait.
        std::vector<std::chrono::milliseconds> waits;
    } cases[] = {
        {"401", {{401, R"({"error":"Invalid API key"})"}}, true, 1, {}},
        {"429 with Retry-After, then success", {{429, "", retryIn3}, {200, "{}"}}, false, 2, {std::chrono::seconds(3)}},
        {"429 without Retry-After, three times",
         {{429, ""}},
         true,
         3,
         {kDefaultRetryWait, kDefaultRetryWait}},
        {"429 with a date and a huge delay", {{429, "", retryDate}, {429, "", {{"retry-after", "999999"}}}, {200, "{}"}},
         false, 3, {kDefaultRetryWait, kLongestRetryWait}},
        {"no connection", {{0, "", {}, FetchEnd::Failed}}, true, 1, {}},
        {"server error", {{503, "down"}}, true, 1, {}},
        {"an answer quoting the key", {{200, keyEcho}}, true, 1, {}},
    };
    const FixedKeys keys = Keys();
    for (const Case& c : cases) {
        for (SearchSource source : {SearchSource::SerpApi, SearchSource::Serper}) {
            // A new Player for each source, because playing uses up the answers and the request
            // and wait counts must start at zero.
            Player player;
            player.answers = c.answers;
            const SearchAnswer answer = MakeSearchClient(Sources(source), keys, player.Transport())->Search("x");
            EXPECT_EQ(answer.Failed(), c.failed) << c.name;
            EXPECT_EQ(answer.failure.find(kKey), std::string::npos) << answer.failure;
            EXPECT_EQ(player.requests.size(), c.requests) << c.name;
            EXPECT_EQ(player.waits, c.waits) << c.name;
        }
        Player player;
        for (Recorded r : c.answers) {
            // "{}" is a successful search with no results, but it holds no figure for a.com, so
            // the lookup gets a full answer in its place. The loop copies each answer, which
            // leaves the case itself unchanged.
            if (r.body == "{}") r.body = R"({"status_code":200,"response":[{"status_code":200,"page_rank_integer":4,"domain":"a.com"}]})";
            player.answers.push_back(r);
        }
        auto lookup = MakeAuthorityLookup(Sources(SearchSource::Page), "unused", keys, player.Transport());
        const std::string figure = lookup->PageRankOf("http://www.a.com/x").shown;
        EXPECT_EQ(figure.empty(), c.failed) << c.name << ": a failure never becomes a figure";
        EXPECT_EQ(lookup->Failure().empty(), !c.failed) << c.name;
        EXPECT_EQ(lookup->Failure().find(kKey), std::string::npos) << lookup->Failure();
        if (c.failed) {
            EXPECT_EQ(lookup->Failure().rfind("Open PageRank: ", 0), 0u);
        }
    }
}

TEST(OpenPageRankAnswers, FiguresUnknownDomainsAndBrokenEntries) {
    const std::vector<std::string> asked{"a.com", "b.org", "c.net", "d.io"};
    const auto batch = ParseOpenPageRankAnswer(
        R"({"status_code":200,"response":[
            {"status_code":200,"error":"","page_rank_integer":5,"page_rank_decimal":4.55,"rank":"123","domain":"A.com"},
            {"status_code":404,"error":"Domain not found","page_rank_integer":0,"domain":"b.org"},
            {"status_code":200,"page_rank_integer":"7","domain":"c.net"}],"last_updated":"1 Jan 2025"})",
        asked);
    // "A.com" in the answer matches the asked "a.com" regardless of case. A 404 entry is a real
    // answer, an unknown domain, and gives "0" rather than a failure.
    EXPECT_EQ(batch.figures, (std::map<std::string, std::string>{{"a.com", "5"}, {"b.org", "0"}}));
    // The figure "7" for c.net is text instead of a number and is refused. d.io, which has no
    // entry at all, gets no figure and is not named here.
    EXPECT_EQ(batch.failure, "no usable figure for c.net");
    EXPECT_EQ(ParseOpenPageRankAnswer(R"({"response":"nope"})", asked).figures.size(), 0u);
    EXPECT_FALSE(ParseOpenPageRankAnswer("<html>", asked).failure.empty());
    // The status inside the body counts as well: 401 there is a failure even though the list is
    // well formed.
    EXPECT_FALSE(ParseOpenPageRankAnswer(R"({"status_code":401,"response":[]})", asked).failure.empty());
}

// Many link-check threads, one cache: each domain is asked once, in batches of at most 100.
TEST(OpenPageRankLookup, EachDomainOnceInBatchesAcrossThreads) {
    // 150 domains with three addresses each make 450 pages. As co.uk is a public suffix, all three
    // addresses of a domain reduce to the same siteN.co.uk.
    std::vector<std::string> pages;
    for (int d = 0; d < 150; ++d)
        for (const char* prefix : {"http://www.", "https://", "http://shop."})
            pages.push_back(prefix + ("site" + std::to_string(d)) + ".co.uk/page");
    // Guards batches, since the lookup may call fetch from several of the threads below.
    std::mutex mutex;
    std::vector<std::vector<std::string>> batches;
    ServiceTransport transport;
    transport.fetch = [&](const FetchRequest& request) {
        const std::string query = request.url.substr(request.url.find('?') + 1);
        std::vector<std::string> domains;
        std::string body = R"({"status_code":200,"response":[)";
        // Takes the value of every name=value pair as a domain, whatever the name. With "k=v&k=w"
        // the first round has end 3 and reads "v", then at becomes 4 and the second round reads
        // "w".
        for (std::size_t at = 0; at < query.size();) {
            std::size_t end = query.find('&', at);
            if (end == std::string::npos) end = query.size();
            const std::string domain = query.substr(query.find('=', at) + 1, end - query.find('=', at) - 1);
            // The figure is the last digit of the length of the domain, which the check at the end
            // can work out again: site7.co.uk has 11 characters and gets 1, site10.co.uk has 12
            // and gets 2.
            body += std::string(domains.empty() ? "" : ",") + R"({"status_code":200,"page_rank_integer":)" +
                    std::to_string(domain.size() % 10) + R"(,"domain":")" + domain + "\"}";
            domains.push_back(domain);
            at = end + 1;
        }
        {
            std::lock_guard lock(mutex);
            batches.push_back(domains);
        }
        FetchResponse response;
        response.end = FetchEnd::Complete;
        response.status = 200;
        response.body = body + "]}";
        return response;
    };
    const FixedKeys keys = Keys();
    auto lookup = MakeAuthorityLookup(Sources(SearchSource::Page), "unused", keys, transport);
    // Names all pages before any thread asks for one, so that the lookup can fill its batches: 150
    // domains then need just two requests.
    lookup->Expect(pages);
    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread writes only its own elements, so the vector
    // never reallocates and needs no lock.
    std::vector<std::string> figures(pages.size());
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes pages t, t + 8, t + 16 and so on. The three pages of a domain are
            // neighbours and so fall to different threads, which makes them compete for the same
            // cache entry.
            for (std::size_t i = static_cast<std::size_t>(t); i < pages.size(); i += 8)
                figures[i] = lookup->PageRankOf(pages[i]).shown;
        });
    // All threads must have ended before batches and figures are read below without the lock.
    for (auto& thread : threads)
        thread.join();

    std::map<std::string, int> asked;
    for (const auto& batch : batches) {
        EXPECT_LE(batch.size(), kOpenPageRankBatch);
        for (const auto& domain : batch)
            ++asked[domain];
    }
    EXPECT_EQ(asked.size(), 150u);
    for (const auto& [domain, times] : asked)
        EXPECT_EQ(times, 1) << domain;
    EXPECT_EQ(batches.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Works out the expected figure from the page itself, so an answer filed under a domain of
        // another length would show up here.
        const std::string domain = RegistrableDomain(HostOfUrl(pages[i]));
        EXPECT_EQ(figures[i], std::to_string(domain.size() % 10)) << pages[i];
    }
    EXPECT_EQ(lookup->Failure(), "");
}

TEST(OpenPageRankLookup, NoKeyAsksNothing) {
    Player player;
    // Keeps the Player able to answer, so that an unwanted request would show as a wrong count
    // below.
    player.answers = {{200, "{}"}};
    auto lookup = MakeAuthorityLookup(Sources(SearchSource::Page), "unused", FixedKeys(), player.Transport());
    // No figure at all, unlike the "0" of a domain the service does not know.
    EXPECT_EQ(lookup->PageRankOf("http://a.com/").shown, "");
    EXPECT_EQ(lookup->PageRankOf("http://b.com/").shown, "");
    EXPECT_EQ(player.requests.size(), 0u);
    // The reason names the setting that is missing, so the user can tell what to supply.
    EXPECT_NE(lookup->Failure().find("VELTRANE_OPENPAGERANK_KEY"), std::string::npos);
}

// Case and a final dot are normalized away. IP addresses, single labels and names that are
// themselves a public suffix come back whole, as they have no registrable part below them.
// user.github.io stays whole because github.io is on the list as a suffix.
TEST(RegistrableDomains, ByThePublicSuffixList) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.co.uk", "example.co.uk"},
        {"a.b.example.com", "example.com"},
        {"WWW.Example.COM.", "example.com"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"localhost", "localhost"},
        {"www.garden-hub.localhost", "garden-hub.localhost"},
        {"co.uk", "co.uk"},
        {"user.github.io", "user.github.io"},
        {"", ""},
    };
    for (const auto& [host, domain] : cases)
        EXPECT_EQ(RegistrableDomain(host), domain) << host;
    // Login, port and path are cut off and the host is put in lower case; an IPv6 address also
    // loses its brackets.
    EXPECT_EQ(HostOfUrl("http://user:pw@WWW.A.com:8080/x?y"), "www.a.com");
    EXPECT_EQ(HostOfUrl("https://[::1]:443/"), "::1");
    EXPECT_EQ(HostOfUrl("/relative"), "");
}

TEST(ServiceKeys, MaskingAddressesAndTexts) {
    EXPECT_EQ(MaskKeyInUrl("http://h/s.json?q=a&api_key=SECRET&num=10"), "http://h/s.json?q=a&api_key=***&num=10");
    EXPECT_EQ(MaskKeyInUrl("http://h/s.json?api_key=SECRET"), "http://h/s.json?api_key=***");
    // Only a query parameter named exactly api_key is masked: x_api_key merely ends in that name,
    // and the text after "#" is no longer part of the query.
    EXPECT_EQ(MaskKeyInUrl("http://h/s.json?x_api_key=1#api_key=2"), "http://h/s.json?x_api_key=1#api_key=2");
    EXPECT_EQ(MaskKey("a SECRET b SECRET", "SECRET"), "a *** b ***");
    EXPECT_EQ(MaskKey("nothing", ""), "nothing");
    // Encoded forms: percent escapes in either case, in part or whole, and "+" for a blank.
    EXPECT_EQ(MaskKey("q=a%2Fb%20c&k=a%2fb+c&r=a/b c&p=%61/b%20c.", "a/b c"), "q=***&k=***&r=***&p=***.");
    // Only the whole key is masked; a text holding just the beginning of it stays as it is.
    EXPECT_EQ(MaskKey("a/b", "a/b c"), "a/b");
}

} // namespace

} // namespace veltrane
