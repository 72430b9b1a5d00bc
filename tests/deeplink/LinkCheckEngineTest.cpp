// The link-check engine with a scripted HTTP client: limits, retries, order, the
// same-domain rule and stopping.

#include "deeplink/LinkCheckEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace veltrane {

namespace {

using namespace std::chrono_literals;

// Answers every page with a link to the site after a short random wait, and keeps count of
// how many transfers run at once, overall and per host.
struct ScriptedWeb {
    // Guards the maps and counters below while several worker threads call in at once. A test that
    // reads them during a run has to take it too; after the run returns, RunOver's callers read
    // them without it.
    std::mutex mutex;
    std::map<std::string, int> busy;
    std::map<std::string, int> mostOnHost;
    std::map<std::string, int> asked;
    int inFlight = 0;
    int mostInFlight = 0;
    // URL -> statuses to answer in turn (then 200).
    std::map<std::string, std::vector<std::pair<long, std::string>>> busyAnswers;

    // Works in three steps: take a scripted answer and raise the counters under the lock, wait
    // without it, then lower the counters under the lock again. Holding the mutex through the wait
    // would put the transfers in a queue, and mostInFlight could not rise above 1.
    FetchResponse operator()(const FetchRequest& request) {
        const std::string host = HostKeyOf(request.url);
        std::pair<long, std::string> answer{200, ""};
        {
            std::lock_guard lock(mutex);
            mostOnHost[host] = std::max(mostOnHost[host], ++busy[host]);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            // operator[] makes an empty queue for a URL nobody scripted, so such a page keeps the
            // 200 set above.
            auto& queue = busyAnswers[request.url];
            if (!queue.empty()) {
                answer = queue.front();
                queue.erase(queue.begin());
            }
            ++asked[request.url];
        }
        // One generator per thread, so drawing a number needs no lock; seeding from the thread id
        // gives the workers different waits, which makes transfers finish out of order.
        thread_local std::minstd_rand random(std::hash<std::thread::id>()(std::this_thread::get_id()));
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        FetchResponse response;
        response.end = FetchEnd::Complete;
        response.status = answer.first;
        response.finalUrl = request.url;
        // An empty second value means no retry-after header is sent, which is how a script makes
        // the engine fall back on its default delay.
        if (!answer.second.empty()) response.headers.emplace_back("retry-after", answer.second);
        // The capital T lets a test see that the link text comes back lower-cased. The "busy" body
        // holds no link, so a page judged from it ends as Link Not Found.
        response.body = answer.first == 200 ? "<a href=\"http://site.test/\">Text of " + request.url + "</a>" : "busy";
        {
            std::lock_guard lock(mutex);
            --busy[host];
            --inFlight;
        }
        return response;
    }
};

struct RunResult {
    std::vector<CheckedLink> rows;
};

// Feeds the list through one engine run and gathers the rows in the order they are handed over.
// The default stop flag is a temporary that lives until the calling expression ends, which is long
// enough because Run has returned by then.
RunResult RunOver(const std::vector<std::string>& urls, LinkCheckSettings settings, ScriptedWeb& web,
                  const std::atomic<bool>& stop = std::atomic<bool>(false),
                  const std::function<void(std::size_t)>& afterRow = {}) {
    settings.siteRoot = "http://site.test";
    // The web is captured by reference: its mutex makes it uncopyable, and the test reads the
    // counts from the same object afterwards.
    LinkCheckEngine engine(settings, [&web](const FetchRequest& r) { return web(r); },
                           [](const std::string&) { return AuthorityFigureOf("3"); });
    std::size_t next = 0;
    RunResult result;
    std::atomic<bool> cancel = false;
    // Returning false tells the engine the list is used up. Neither next nor result.rows is
    // locked, so this relies on the engine not running the same callback on two threads at once.
    engine.Run([&](std::string& url) {
        if (next >= urls.size()) return false;
        url = urls[next++];
        return true;
    },
               [&](CheckedLink&& row) {
                   result.rows.push_back(std::move(row));
                   if (afterRow) afterRow(result.rows.size());
               },
               stop, cancel);
    return result;
}

// The host changes fastest, so neighbours in the list are on different hosts: Pages(2, 2) gives
// h0/p0, h1/p0, h0/p1, h1/p1.
std::vector<std::string> Pages(int hosts, int perHostPages) {
    std::vector<std::string> urls;
    for (int p = 0; p < perHostPages; ++p)
        for (int h = 0; h < hosts; ++h)
            urls.push_back("http://h" + std::to_string(h) + ".test/p" + std::to_string(p));
    return urls;
}

} // namespace

// Ten hosts with two transfers each leave room for 20, so the 12 workers are the tighter limit and
// can be kept busy without breaking the per-host one.
TEST(LinkCheckEngineTest, KeepsTheLimitsAndTheListOrder) {
    ScriptedWeb web;
    LinkCheckSettings settings;
    settings.workers = 12;
    settings.perHost = 2;
    settings.sameDomainRule = false;
    const auto urls = Pages(10, 30);
    const auto result = RunOver(urls, settings, web);
    ASSERT_EQ(result.rows.size(), urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(result.rows[i].url, urls[i]);
        EXPECT_EQ(result.rows[i].status, LinkStatus::OK);
        EXPECT_EQ(result.rows[i].linkText, "text of " + urls[i]);
        EXPECT_EQ(result.rows[i].pageRank, 3);
    }
    EXPECT_LE(web.mostInFlight, 12);
    EXPECT_GE(web.mostInFlight, 8) << "the workers were not kept busy";
    for (const auto& [host, most] : web.mostOnHost)
        EXPECT_LE(most, 2) << host;
}

TEST(LinkCheckEngineTest, SameDomainRuleAndCheckLimitFollowTheWindow) {
    ScriptedWeb web;
    LinkCheckSettings settings;
    settings.workers = 4;
    settings.checkLimit = 5;
    const std::vector<std::string> urls{"http://a.test/1", "http://A.test/2", "http://www.a.test/3", "http://b.test/1",
                                        "http://a.test/4", "http://c.test/1", "http://d.test/1"};
    const auto rows = RunOver(urls, settings, web).rows;
    ASSERT_EQ(rows.size(), urls.size());
    const std::vector<std::string> statuses{"OK", "Duplicate", "OK", "OK", "Duplicate", "", ""};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(LinkCheckCells(rows[i], false)[1], statuses[i]) << urls[i];
        EXPECT_EQ(web.asked.count(urls[i]), statuses[i] == "OK" ? 1u : 0u) << urls[i];
    }
    EXPECT_EQ(rows[1].pageRank, std::nullopt);

    // The limit of five still holds for this second run, so the loop below looks at the first five
    // rows and no further.
    settings.sameDomainRule = false; // --each-page
    ScriptedWeb again;
    const auto each = RunOver(urls, settings, again).rows;
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(each[i].status, LinkStatus::OK) << urls[i];
}

// One 429 followed by the default 200 makes two requests. Four 503 answers are scripted but three
// are used, the first request and two retries; the first of them has no header and so waits the 10
// ms default.
TEST(LinkCheckEngineTest, BusyAnswersAreAskedAgainAtMostTwice) {
    ScriptedWeb web;
    web.busyAnswers["http://a.test/once"] = {{429, "0"}};
    web.busyAnswers["http://b.test/always"] = {{503, ""}, {503, "0"}, {503, "0"}, {503, "0"}};
    LinkCheckSettings settings;
    settings.defaultRetryAfter = 10ms;
    const auto start = std::chrono::steady_clock::now();
    const auto rows = RunOver({"http://a.test/once", "http://b.test/always", "http://c.test/fine"}, settings, web).rows;
    EXPECT_EQ(web.asked["http://a.test/once"], 2);
    EXPECT_EQ(web.asked["http://b.test/always"], 3);
    EXPECT_EQ(rows[0].status, LinkStatus::OK);
    // The third answer is still busy: decided from its body, which names no link.
    EXPECT_EQ(rows[1].status, LinkStatus::LinkNotFound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The second argument is the cap and the third the default. "120" would be 120000 ms and is cut to
// 30000, a number too big for 32 bits is capped as well, text that is neither number nor date
// gives the default, and a date already past means no wait.
TEST(LinkCheckEngineTest, RetryDelayReadsSecondsAndDatesAndIsCapped) {
    const struct {
        const char* value;
        std::chrono::milliseconds expected;
    } cases[] = {{"", 1000ms}, {"2", 2000ms}, {" 7 ", 7000ms}, {"120", 30000ms}, {"soon", 1000ms},
                 {"99999999999", 30000ms}, {"Wed, 21 Oct 2015 07:28:00 GMT", 0ms}};
    for (const auto& c : cases)
        EXPECT_EQ(RetryDelay(c.value, 30000ms, 1000ms), c.expected) << c.value;
}

TEST(LinkCheckEngineTest, StopLeavesTheRestUncheckedAndStillListsEveryRow) {
    ScriptedWeb web;
    LinkCheckSettings settings;
    settings.workers = 2;
    settings.sameDomainRule = false;
    const auto urls = Pages(5, 40);
    std::atomic<bool> stop = false;
    // Takes the web's lock because workers may still be adding to the map when the row callback
    // calls this.
    const auto askedSoFar = [&web] {
        std::lock_guard lock(web.mutex);
        int total = 0;
        for (const auto& [url, times] : web.asked)
            total += times;
        return total;
    };
    int askedAtStop = 0;
    const auto rows = RunOver(urls, settings, web, stop, [&](std::size_t written) {
        if (written != 10) return;
        // Counted before the flag is set, so the difference checked below covers whatever was sent
        // from this moment on.
        askedAtStop = askedSoFar();
        stop = true;
    }).rows;
    ASSERT_EQ(rows.size(), urls.size());
    std::size_t checked = 0;
    for (const auto& row : rows)
        checked += row.checked;
    EXPECT_GE(checked, 10u);
    // No busy answers are scripted here, so a checked row stands for exactly one request.
    // Transfers under way at the stop must therefore end up as checked rows too.
    EXPECT_EQ(checked, static_cast<std::size_t>(askedSoFar()));
    // A worker that took its page just before the stop may send it just after.
    EXPECT_LE(askedSoFar() - askedAtStop, settings.workers) << "new pages were started after the stop";
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].url, urls[i]);
}

TEST(LinkCheckEngineTest, HostKeys) {
    EXPECT_EQ(HostKeyOf("http://WWW.Example.com:8080/a?b"), "www.example.com:8080");
    EXPECT_EQ(HostKeyOf("https://user@x.test"), "x.test");
    EXPECT_EQ(HostKeyOf("x.test/page"), "x.test");
}

} // namespace veltrane
