/*
 * Runs Fetch, and in two tests DownloadPageWithTimeout, against an in-process server that
 * misbehaves on demand. The path of the request picks the answer in Hostile, so a test chooses its
 * scenario by the address it builds with server.Url. It then fills a FetchRequest with limits or a
 * cancel flag and checks how the transfer ended and what had arrived by then. The slow cases
 * compare real elapsed time, so the pauses in Hostile and the bounds in the tests must be changed
 * together.
 */
#include "net/Download.h"
#include "net/Fetch.h"

#include "RawHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <thread>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The steady clock keeps a change of the system time from distorting the result. The cast cuts off
// fractions, so 1199.9 ms reads as 1199.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Hostile answers, chosen by the request path.
void Hostile(RawHttpServer::Connection& c) {
    // The target includes the query, which is why "/last?x=1" is matched whole below.
    const std::string path = c.target();
    if (path == "/endless") {
        // Chunked, never ends: 64 KiB pieces of 'x' for as long as the client reads.
        if (!c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
        const std::string piece = Chunk(std::string(64 * 1024, 'x'));
        // Only a failed Send ends this loop, that is, the client dropping the connection. The
        // closing zero-length chunk is never sent, so the client can't see a normal end.
        while (c.Send(piece)) {
        }
    } else if (path == "/drip") {
        // At one byte per 300 ms the promised 1000 bytes would take about five minutes, far longer
        // than the tests wait.
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
        while (c.Send("d") && c.Pause(milliseconds(300))) {
        }
    } else if (path == "/header-trickle") {
        if (!c.Send("HTTP/1.1 200 OK\r\n")) return;
        // The blank line that closes the header never comes, so the client holds a status and some
        // header lines but no body.
        for (int i = 0; c.Pause(milliseconds(300)) && c.Send("X-Line-" + std::to_string(i) + ": y\r\n"); ++i) {
        }
    } else if (path == "/hop1") {
        c.Send("HTTP/1.1 301 Moved\r\nLocation: /hop2\r\nX-Hop: 1\r\nContent-Length: 4\r\n\r\nhop1");
    } else if (path == "/hop2") {
        // X-Hop and this cookie exist to show up in the final response if headers of earlier hops
        // leak into it.
        c.Send("HTTP/1.1 302 Found\r\nLocation: /last?x=1\r\nX-Hop: 2\r\nSet-Cookie: hop=2\r\n"
               "Content-Length: 0\r\n\r\n");
    } else if (path == "/last?x=1") {
        // The two spellings of Set-Cookie check that equal names are gathered whatever their case.
        c.Send("HTTP/1.1 404 Not Found\r\nX-Final: yes\r\nSet-Cookie: a=1\r\nSET-COOKIE: b=2\r\n"
               "Content-Type: text/plain\r\nContent-Length: 4\r\n\r\ngone");
    } else if (path == "/echo") {
        // The request head and body come back as the body.
        const std::string text = c.head() + "\n" + c.body();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text);
    } else {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
}

class FetchTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so Accepted() counts the connections
    // of one test alone.
    RawHttpServer server{Hostile};
};

TEST_F(FetchTest, EndlessBodyStopsAtTheCapWithWhatArrived) {
    FetchRequest request;
    request.url = server.Url("/endless");
    request.receiveTimeoutMs = 5000;
    const FetchResponse response = Fetch(request);
    EXPECT_EQ(response.end, FetchEnd::BodyLimit);
    EXPECT_EQ(response.status, 200);
    // Equality, not an upper bound: a piece that crosses the cap has to be cut to fit.
    ASSERT_EQ(response.body.size(), kMaxBodyBytes);
    EXPECT_EQ(response.body.find_first_not_of('x'), std::string::npos);
    // The plain download hands the capped text back, as for a failure part of the way.
    EXPECT_EQ(DownloadPageWithTimeout(server.Url("/endless"), 5000).size(), kMaxBodyBytes);
}

// Each gap is shorter than the receive time-out, so only the overall deadline ends these.
TEST_F(FetchTest, SlowServersEndAtTheDeadline) {
    struct Case {
        const char* path;
        bool someBody;
    };
    for (const Case& c : {Case{"/drip", true}, Case{"/header-trickle", false}}) {
        FetchRequest request;
        request.url = server.Url(c.path);
        request.receiveTimeoutMs = 1000;
        request.deadline = milliseconds(1200);
        const auto start = Clock::now();
        const FetchResponse response = Fetch(request);
        const auto took = MillisecondsSince(start);
        EXPECT_EQ(response.end, FetchEnd::Deadline) << c.path;
        // 50 ms of slack below the 1200 ms deadline allows for timer rounding; the wide upper
        // bound allows for a busy machine.
        EXPECT_GE(took, 1150) << c.path;
        EXPECT_LT(took, 2500) << c.path;
        EXPECT_EQ(response.status, 200) << c.path;
        if (c.someBody) {
            // Bytes leave at about 0, 300, 600, 900 and 1200 ms, so four or five are expected,
            // with some room on both sides.
            EXPECT_GE(response.body.size(), 2u);
            EXPECT_LE(response.body.size(), 6u);
            EXPECT_EQ(response.body.find_first_not_of('d'), std::string::npos);
        } else {
            EXPECT_EQ(response.body, "");
            EXPECT_FALSE(response.Header("x-line-0").empty());
        }
    }
}

TEST_F(FetchTest, AddressesWithControlCharactersAreNeverSent) {
    const std::string base = server.Url("/ok");
    // The NUL needs its explicit length; built from the bare literal, the string would be empty
    // and the address valid.
    for (const std::string& bad : {std::string("\0", 1), std::string("\r"), std::string("\n"), std::string("\t"),
                                  std::string("\x1f"), std::string("\x7f"), std::string("\r\nX-Injected: 1")}) {
        for (const std::string& url : {base + bad, base + bad + "tail", bad + base}) {
            FetchRequest request;
            request.url = url;
            const FetchResponse response = Fetch(request);
            EXPECT_EQ(response.end, FetchEnd::Refused) << int(bad[0]);
            EXPECT_EQ(response.status, 0);
            EXPECT_EQ(DownloadPageWithTimeout(url, 2000), "") << int(bad[0]);
            EXPECT_TRUE(HasControlCharacter(url));
        }
    }
    // Percent-encoded controls, a space and UTF-8 bytes must pass. Where char is signed, \xc3 is
    // negative, so a plain "less than 0x20" test would wrongly catch it.
    EXPECT_FALSE(HasControlCharacter(base + "?q=%00%0D%0A caf\xc3\xa9"));
    EXPECT_EQ(server.Accepted(), 0);
}

TEST_F(FetchTest, OtherSchemesAreRefusedUnsent) {
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "dict://127.0.0.1/", "gopher://127.0.0.1/"}) {
        FetchRequest request;
        request.url = url;
        EXPECT_EQ(Fetch(request).end, FetchEnd::Refused) << url;
    }
}

TEST_F(FetchTest, RedirectChainReportsTheLastResponse) {
    FetchRequest request;
    request.url = server.Url("/hop1");
    request.receiveTimeoutMs = 5000;
    const FetchResponse response = Fetch(request);
    EXPECT_EQ(response.end, FetchEnd::Complete);
    // A 404 is still Complete: end tells how the transfer went, not what the server thought of the
    // request.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.finalUrl, server.Url("/last?x=1"));
    EXPECT_EQ(response.body, "gone");
    EXPECT_EQ(response.Header("X-FINAL"), "yes");
    EXPECT_EQ(response.Header("x-hop"), "");
    EXPECT_EQ(response.Headers("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    for (const auto& header : response.headers)
        EXPECT_EQ(header.first.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << header.first;

    request.followRedirects = false;
    const FetchResponse first = Fetch(request);
    EXPECT_EQ(first.status, 301);
    EXPECT_EQ(first.Header("location"), "/hop2");
    EXPECT_EQ(first.finalUrl, server.Url("/hop1"));
}

TEST_F(FetchTest, PostSendsItsBodyAndHeaders) {
    FetchRequest request;
    request.url = server.Url("/echo");
    request.method = "POST";
    // Nine characters, a NUL and five more make 15; the explicit length keeps the text after the
    // NUL.
    request.body = std::string("a=1&b=two\0three", 15);
    // An empty value keeps the header from being sent at all, which the search for "Accept:" below
    // confirms.
    request.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "k1"}, {"Accept", ""}};
    request.userAgent = "veltrane-test";
    const FetchResponse response = Fetch(request);
    ASSERT_EQ(response.end, FetchEnd::Complete);
    const std::string& echo = response.body;
    EXPECT_EQ(echo.rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(echo.find("\r\nX-Api-Key: k1\r\n"), std::string::npos);
    EXPECT_NE(echo.find("\r\nUser-Agent: veltrane-test\r\n"), std::string::npos);
    EXPECT_NE(echo.find("\r\nContent-Length: 15\r\n"), std::string::npos);
    EXPECT_EQ(echo.find("Accept:"), std::string::npos);
    EXPECT_EQ(echo.substr(echo.size() - 15), request.body);
}

TEST_F(FetchTest, CancelEndsTheTransferPromptly) {
    std::atomic<bool> cancel{false};
    FetchRequest request;
    request.url = server.Url("/drip");
    request.cancel = &cancel;
    std::thread canceller([&] {
        // By 400 ms the bytes of 0 and 300 ms have arrived, so the cancelled response has a body
        // to keep.
        std::this_thread::sleep_for(milliseconds(400));
        cancel = true;
    });
    const auto start = Clock::now();
    const FetchResponse response = Fetch(request);
    // Joined before any check, because destroying a joinable std::thread ends the whole program.
    canceller.join();
    EXPECT_EQ(response.end, FetchEnd::Cancelled);
    EXPECT_LT(MillisecondsSince(start), 1500);
    EXPECT_FALSE(response.body.empty());
}

} // namespace

} // namespace veltrane
