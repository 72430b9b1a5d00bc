/*
 * Checks page downloads against a local server process whose /fault/ paths produce chosen
 * statuses, sizes, stalls, redirects and resets. The download functions report failure through the
 * returned text alone: it is empty, or holds what arrived before the transfer broke off. The
 * fixture shares one server among its tests, and the last test runs its own server in-process to
 * see the request headers.
 */
#include "core/UrlHelpers.h"
#include "net/Download.h"

#include "StandinProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

class DownloadTest : public testing::Test {
protected:
    // Started once for the whole suite, so the tests share the process and must not depend on what
    // an earlier one asked of it.
    static void SetUpTestSuite() { standin = new StandinProcess(); }
    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
    }
    static std::string Url(const std::string& path) { return standin->url(path); }
    static StandinProcess* standin;
};
StandinProcess* DownloadTest::standin = nullptr;

// Rebuilds the body the server is expected to send: the letters a to z repeating, with a zero byte
// at positions 50, 150, 250 and so on when withNul is set.
std::string Pattern(std::size_t n, bool withNul) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = (withNul && i % 100 == 50) ? '\0' : static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(DownloadTest, ErrorStatusBodiesComeBack) {
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/status?code=404&body=gone"), 5000), "gone");
    EXPECT_EQ(DownloadPage(Url("/fault/status?code=500&body=broken")), "broken");
}

TEST_F(DownloadTest, BodiesOfChunkMultiplesComeBackWhole) {
    // The sizes sit on and around multiples of 1024 and 1025, where a read loop could lose or
    // repeat a byte at a buffer's edge.
    for (std::size_t n : {1u, 1024u, 1025u, 2050u, 1025u * 7, 1025u * 64 + 1}) {
        EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/size?n=" + std::to_string(n)), 5000), Pattern(n, false))
            << n;
    }
}

TEST_F(DownloadTest, ZeroBytesAreKept) {
    const std::string body = DownloadPageWithTimeout(Url("/fault/nul?n=5000"), 5000);
    // The length is checked first, because a body cut at its first zero byte would have just 50
    // bytes.
    EXPECT_EQ(body.size(), 5000u);
    EXPECT_EQ(body, Pattern(5000, true));
}

TEST_F(DownloadTest, StallBeforeResponseGivesEmptyTextAfterTheTimeout) {
    const auto start = Clock::now();
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/stall?before=6000"), 1000), "");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The lower bound leaves 50 ms for timer inaccuracy. The upper one is well below the server's
    // 6000 ms stall, so passing it shows that the time-out ended the call.
    EXPECT_GE(took, 950);
    EXPECT_LT(took, 4000);
}

TEST_F(DownloadTest, StallMidBodyKeepsWhatArrived) {
    const auto start = Clock::now();
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/stall?after=700&ms=6000"), 1000), Pattern(700, false));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST_F(DownloadTest, SlowDripWithinTheTimeoutIsReadWhole) {
    // Each gap is shorter than the time-out, though the whole transfer is longer.
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/drip?n=6&every=300"), 1000).size(), 6u);
}

TEST_F(DownloadTest, RedirectsAreFollowedForHttpOnly) {
    // The target is encoded because it carries a query of its own inside the outer one. Three hops
    // must be followed to reach the ten bytes.
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/redirect?n=3&to=" + UrlEncode(Url("/fault/size?n=10"))), 5000),
              Pattern(10, false));
    // A redirect to another scheme ends in empty text, so a server cannot steer the download to a
    // local file.
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/redirect?n=1&to=file%3A%2F%2F%2Fetc%2Fpasswd"), 5000), "");
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/redirect?n=1&to=ftp%3A%2F%2F127.0.0.1%2Fx"), 5000), "");
}

TEST_F(DownloadTest, BadAddressesGiveEmptyText) {
    // Covers texts that do not parse, other schemes, a missing host, a refused connection and a
    // name that cannot resolve.
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/", "file:///etc/passwd", "http://", "http://127.0.0.1:1/",
                            "http://no-such-host.invalid/"}) {
        EXPECT_EQ(DownloadPageWithTimeout(url, 2000), "") << url;
    }
}

TEST_F(DownloadTest, ResetConnectionGivesEmptyText) {
    EXPECT_EQ(DownloadPageWithTimeout(Url("/fault/reset"), 2000), "");
}

TEST_F(DownloadTest, ParallelCallsAreIndependent) {
    std::vector<std::future<std::pair<std::size_t, std::string>>> calls;
    for (std::size_t i = 0; i < 16; ++i) {
        // The index is captured by value because the loop moves on while the call runs. Sizes
        // differ from call to call, from 1000 to 15,955 bytes, so a body delivered to the wrong
        // caller would be noticed.
        calls.push_back(std::async(std::launch::async, [i] {
            const std::size_t n = 1000 + i * 997;
            const bool nul = i % 2 == 1;
            return std::make_pair(n, DownloadPageWithTimeout(Url(std::string(nul ? "/fault/nul" : "/fault/size") +
                                                                 "?n=" + std::to_string(n)),
                                                             5000));
        }));
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        auto [n, body] = calls[i].get();
        EXPECT_EQ(body, Pattern(n, i % 2 == 1)) << i;
    }
}

// The request carries the operation's user agent and no header of our own.
TEST(DownloadHeaders, OnlyTheUserAgentIsOurs) {
    httplib::Server server;
    // A promise can be set once, so the handler expects a single request.
    std::promise<httplib::Headers> seen;
    server.Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
        seen.set_value(req.headers);
        res.set_content("ok", "text/plain");
    });
    // The port is bound before the thread starts, so the address is known and the client can
    // connect even if the thread is slow to begin.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string body = DownloadPageWithTimeout("http://127.0.0.1:" + std::to_string(port) + "/h", 5000);
    // The serving thread blocks in listen_after_bind until the server stops, so stopping has to
    // come before the join.
    server.stop();
    serving.join();
    EXPECT_EQ(body, "ok");
    const auto headers = seen.get_future().get();
    std::vector<std::string> names;
    // The server library adds these four entries to the headers itself; they were not part of the
    // request.
    for (const auto& [name, value] : headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            names.push_back(name);
    // Headers are kept sorted by name, so the order is fixed whatever order they were sent in.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent"}));
    auto agent = headers.find("User-Agent");
    ASSERT_NE(agent, headers.end());
    EXPECT_EQ(agent->second, kExplorerUserAgent);
    // The lengths guard against an accidental edit of the constants, which the comparison above
    // would not notice.
    EXPECT_EQ(kExplorerUserAgent.size(), 94u);
    EXPECT_EQ(kFirefoxUserAgent.size(), 90u);
}

} // namespace

} // namespace veltrane
