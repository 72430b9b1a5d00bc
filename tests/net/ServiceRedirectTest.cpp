// Keyed requests against loopback servers: a redirect to another host, or from https to
// http, is not followed, so the key never reaches it; an error that echoes the request shows
// no form of the key, and a service's words reach the message with their control bytes shown.

#include "net/Authority.h"
#include "net/LinkIndex.h"
#include "net/SearchApi.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

// Blanks, a slash and a plus: its raw, percent-encoded and form-encoded forms all differ.
constexpr const char* kKey = "k3y/with space+plus";

// A loopback HTTP server that writes down each GET and POST it gets and then leaves the answer to
// the test's handler. Requests arrive on httplib's threads while the test reads from its own, so
// seen_ is touched only under mutex_. The object cannot be copied or moved: the route and the
// thread hold its address.
class Server {
public:
    explicit Server(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
        // The handler is captured by value, so it lives as long as the routes. What it captured by
        // reference must outlive this Server, as the status and the other server do below.
        auto route = [this, handler](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                // The target holds the query string, so a key sent there is recorded as surely as
                // one in a header or in the body. A record reads "GET /path?query", then the body,
                // then one "Name: value" line per header.
                std::string seen = request.method + " " + request.target + "\n" + request.body;
                for (const auto& [name, value] : request.headers)
                    seen += "\n" + name + ": " + value;
                seen_.push_back(seen);
            }
            // Called after the lock is released, so a slow handler does not hold up Seen() or the
            // recording of another request.
            handler(request, response);
        };
        server_.Get(".*", route);
        server_.Post(".*", route);
        // Binding comes before the thread starts, so the port is known and Url() is right as soon
        // as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Server() {
        // stop() makes listen_after_bind return, which lets the join end. Both must happen here in
        // the body: mutex_ and seen_ are destroyed before server_, and the route still uses them
        // while the server runs. Destroying a thread that was not joined would end the program.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Seen() {
        // A copy made under the lock, so the caller can index it while requests still come in.
        // Each call takes a new snapshot.
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
    int port_ = 0;
};

FixedKeys Keys() {
    FixedKeys keys;
    for (KeyedService s : kKeyedServices)
        keys.Set(s, kKey);
    return keys;
}

bool ShowsTheKey(const std::string& text) {
    // These three characters are the same in the raw, percent-encoded and form-encoded key, so one
    // search finds all three forms, and also a key that was only partly masked.
    return text.find("k3y") != std::string::npos;
}

// The failure of one call of the service through base.
std::string FailureOf(const std::string& service, const std::string& base) {
    ServiceSources sources;
    // Every service gets the same base address, so whichever client is built below talks to the
    // test's server.
    sources.openPageRankUrl = base;
    sources.serpApiUrl = base;
    sources.serperUrl = base;
    sources.dataForSeoUrl = base;
    sources.mozUrl = base;
    const FixedKeys keys = Keys();
    // The link services make two kinds of call. Both must keep the key out of their failure, but
    // only the one from Counts is returned for the caller's checks. The checks here are EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    if (service == "DataForSEO" || service == "Moz") {
        sources.links = service == "Moz" ? LinkSource::Moz : LinkSource::DataForSeo;
        auto index = MakeLinkIndexClient(sources, keys);
        const LinkCountsAnswer counts = index->Counts({"http://www.a.com/x"});
        const InlinkAnswer inlinks = index->Inlinks("http://site.test/");
        EXPECT_FALSE(counts.failure.empty());
        EXPECT_EQ(counts.counts.size(), 1u);
        // EXPECT_EQ does not stop the function, so this guards counts[0] when the size check above
        // has failed.
        if (!counts.counts.empty()) {
            EXPECT_FALSE(counts.counts[0].backlinks) << "a failure never becomes a count";
        }
        EXPECT_FALSE(ShowsTheKey(inlinks.failure)) << inlinks.failure;
        return counts.failure;
    }
    if (service == "Open PageRank") {
        sources.authority = AuthoritySource::OpenPageRank;
        auto lookup = MakeAuthorityLookup(sources, "unused", keys, {});
        // The figure stays empty on failure and the reason is read separately, so the lookup has
        // to come before Failure().
        EXPECT_EQ(lookup->PageRankOf("http://www.a.com/x").shown, "") << "a failure never becomes a figure";
        return lookup->Failure();
    }
    // Any name not matched so far means Serper, so a misspelt service name would quietly test
    // Serper instead of failing.
    sources.search = service == "SerpApi" ? SearchSource::SerpApi : SearchSource::Serper;
    const SearchAnswer answer = MakeSearchClient(sources, keys, {})->Search("garden tools");
    EXPECT_TRUE(answer.Failed());
    return answer.failure;
}

TEST(KeyedRequests, RedirectsToAnotherHostAreNotFollowedAndEchoesAreMasked) {
    Server other([](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    for (int status : {301, 302, 303, 307, 308}) {
        Server home([&](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", other.Url() + "/stolen");
        });
        for (const std::string service : {"SerpApi", "Serper", "Open PageRank", "DataForSEO", "Moz"}) {
            SCOPED_TRACE(service + " " + std::to_string(status));
            const std::string failure = FailureOf(service, home.Url());
            EXPECT_NE(failure.find("redirected to another host (127.0.0.1)"), std::string::npos) << failure;
            EXPECT_FALSE(ShowsTheKey(failure)) << failure;
            // Shows that the request really went out, so the failure comes from the redirect and
            // not from a refusal before sending.
            EXPECT_FALSE(home.Seen().empty());
        }
    }
    // gtest evaluates the streamed part only when the check fails, which is when Seen() has an
    // entry, so front() is never called on an empty list.
    EXPECT_TRUE(other.Seen().empty()) << other.Seen().front();

    // A redirect on the same host and port is followed, key and all.
    Server moved([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/moved/search") {
            response.set_content(R"({"organic":[{"title":"T","link":"http://r.test/","position":1}]})",
                                 "application/json");
            return;
        }
        response.status = 307;
        response.set_header("Location", "/moved/search");
    });
    ServiceSources sources;
    sources.search = SearchSource::Serper;
    sources.serperUrl = moved.Url();
    const SearchAnswer answer = MakeSearchClient(sources, Keys(), {})->Search("garden tools");
    EXPECT_FALSE(answer.Failed()) << answer.failure;
    ASSERT_EQ(answer.results.size(), 1u);
    // ASSERT, because the next line indexes the second record. The first request got the 307, and
    // the second is the one sent on to /moved/search.
    ASSERT_EQ(moved.Seen().size(), 2u);
    EXPECT_NE(moved.Seen()[1].find(std::string("X-API-KEY: ") + kKey), std::string::npos);

    // Errors that quote the request back: the key as sent, percent-encoded or form-encoded.
    Server echo([](const httplib::Request& request, httplib::Response& response) {
        // get_header_value gives an empty string for a header that was not sent, so one handler
        // serves all five services. The two literals differ in the blank (%20 or +) and in the
        // case of the slash's hex digits (%2F or %2f), so masking must not depend on one spelling.
        std::string quoted = request.target + " " + request.get_header_value("X-API-KEY") + " " +
                             request.get_header_value("API-OPR") + " " + request.get_header_value("x-moz-token") +
                             " " + request.get_header_value("Authorization") + " " + std::string("k3y%2Fwith%20space%2Bplus") +
                             " k3y%2fwith+space%2Bplus";
        std::string escaped;
        // Quotes in the echoed text are escaped so that they do not end the JSON string early.
        for (char c : quoted)
            escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        response.status = 401;
        response.set_content("{\"error\":\"Invalid API key: " + escaped + "\",\"message\":\"" + escaped + "\"}",
                             "application/json");
    });
    for (const std::string service : {"SerpApi", "Serper", "Open PageRank", "DataForSEO", "Moz"}) {
        const std::string failure = FailureOf(service, echo.Url());
        EXPECT_FALSE(failure.empty()) << service;
        EXPECT_FALSE(ShowsTheKey(failure)) << service << ": " << failure;
    }
}

// The key goes only where the base address is, scheme included: a move from https to plain
// http on the same host and port would send it in the clear.
TEST(KeyedRequests, RedirectsKeepTheSchemeHostAndPort) {
    struct Case {
        std::string from, location;
        std::string refusal; // empty: followed
    } cases[] = {
        {"https://svc.test:8443/api", "http://svc.test:8443/api", "redirected from https to http, not followed"},
        {"https://svc.test:8443/api", "http://svc.test:8443/elsewhere", "redirected from https to http, not followed"},
        {"http://svc.test:8080/api", "https://svc.test:8080/api", "redirected from http to https, not followed"},
        {"https://svc.test/api", "http://svc.test/api", "redirected to another host (svc.test)"},
        {"https://svc.test:8443/api", "https://other.test:8443/api", "redirected to another host (other.test)"},
        {"https://svc.test:8443/api", "ftp://svc.test:8443/api", "redirected to another host (?)"},
        {"https://svc.test:8443/api", "/moved", ""},
        {"https://svc.test/api", "HTTPS://SVC.test:443/moved", ""},
        {"http://svc.test/api", "//svc.test:80/moved", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.location);
        std::vector<FetchRequest> sent;
        ServiceTransport transport;
        // Stands in for the network. The request is stored first, so a size of 1 marks the first
        // call, which gets the 307, and a later call gets 200. The count in sent therefore tells
        // whether the redirect was followed.
        transport.fetch = [&](const FetchRequest& request) {
            sent.push_back(request);
            FetchResponse response;
            response.end = FetchEnd::Complete;
            response.status = sent.size() == 1 ? 307 : 200;
            if (sent.size() == 1) response.headers = {{"location", c.location}};
            response.body = "{}";
            return response;
        };
        FetchRequest request;
        request.url = c.from;
        request.headers = {{"X-API-KEY", kKey}};
        const ServiceReply reply = CallService(request, transport);
        if (c.refusal.empty()) {
            EXPECT_EQ(reply.failure, "");
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_NE(sent[1].url.find("/moved"), std::string::npos) << sent[1].url;
        } else {
            EXPECT_NE(reply.failure.find(c.refusal), std::string::npos) << reply.failure;
            EXPECT_EQ(sent.size(), 1u) << "the key went to " << sent.back().url;
        }
    }
}

// A service's refusal may carry escape sequences (clear the screen, set the title); the
// message shows them as "\xNN" and never hands them to the terminal.
TEST(KeyedRequests, ControlBytesInAServicesWordsAreShownNotSent) {
    const std::string words = R"(\u001b[31m\u001b]0;owned\u0007bad key)";
    Server hostile([&](const httplib::Request& request, httplib::Response& response) {
        // This answer succeeds as a whole (200) while its single entry fails (500), and the words
        // stand in that entry's domain. Other paths get HTTP 200 with the words under error,
        // message and status_message, so a client that reads any of these meets them.
        if (request.path.starts_with("/api/v1.0/")) {
            response.set_content(R"({"status_code":200,"response":[{"domain":")" + words + R"(","status_code":500}]})",
                                 "application/json");
            return;
        }
        response.set_content(R"({"error":")" + words + R"(","message":")" + words +
                                 R"(","status_code":40100,"status_message":")" + words + R"("})",
                             "application/json");
    });
    for (const std::string service : {"SerpApi", "Serper", "Open PageRank", "DataForSEO", "Moz"}) {
        SCOPED_TRACE(service);
        const std::string failure = FailureOf(service, hostile.Url());
        EXPECT_EQ(failure.find_first_of("\x1b\x07"), std::string::npos) << failure;
        // Each control byte becomes a backslash, an x and two upper-case hex digits, while the
        // printable rest, such as [31m, stays as it was.
        EXPECT_NE(failure.find("\\x1B[31m\\x1B]0;owned\\x07"), std::string::npos) << failure;
    }
}

} // namespace

} // namespace veltrane
