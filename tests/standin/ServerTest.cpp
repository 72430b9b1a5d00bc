#include "core/PageRankQuery.h"
#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "net/Fetch.h"
#include "standin/Content.h"

#include "StandinProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrane {

using namespace standin;
using Clock = std::chrono::steady_clock;

namespace {

// The shared server is started with this seed and the expected pages are computed from it, so both
// sides have to use this one constant to agree.
constexpr Seed kSeed = 5;

// A whole HTTP answer as it came off the wire.
struct RawAnswer {
    // Stays empty when the connection failed or was reset before a byte came; Status() is then 0,
    // which no test expects.
    std::string bytes;
    // "HTTP/1.1 " is 9 characters long, so the digits start at offset 9 and atoi stops at the
    // blank behind them.
    int Status() const { return bytes.starts_with("HTTP/1.1 ") ? std::atoi(bytes.c_str() + 9) : 0; }
    // Matches the name in its exact case and only at the start of a line. A match behind the blank
    // line belongs to the body and counts as absent.
    std::string Header(const std::string& name) const {
        const auto at = bytes.find("\r\n" + name + ": ");
        if (at == std::string::npos || at > bytes.find("\r\n\r\n")) return {};
        // The 4 covers the line break before the name and the colon and blank after it: for
        // "Location" the value starts 8 + 4 = 12 bytes behind the match.
        const auto start = at + name.size() + 4;
        return bytes.substr(start, bytes.find("\r\n", start) - start);
    }
    // The bytes behind the first blank line as they were sent; no transfer coding is undone here.
    std::string Body() const {
        const auto at = bytes.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : bytes.substr(at + 4);
    }
};

// Measured on the steady clock, so setting the system time during a test cannot bend a span.
// Fractions of a millisecond are cut off.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The alphabet over and over, the filler expected from the fault routes: Pattern(28) ends in
// "zab". A comparison shows a lost or doubled byte, which equal bytes would show only by their
// count.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Reads the shared vector files; empty lines and lines starting with '#' are left out. A file that
// cannot be opened gives no rows, so callers check that they got enough of them.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            fields.push_back(field);
        // getline gives no field for the nothing behind a final tab, so it is added here: "a" and
        // a tab make two fields, the second one empty.
        if (line.back() == '\t') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// gtest builds a new fixture object for each test, so the server hangs on a static pointer and is
// started once for the whole suite.
class StandinServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { standin = new StandinProcess(kSeed); }
    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
    }
    static std::string HostPort() { return standin->hostPort(); }
    static std::string Port() { return std::to_string(standin->port()); }
    // A download that runs into its time-out returns the bytes that had arrived, and an empty
    // string if there were none; the stall tests below rely on both.
    static std::string Get(const std::string& path, std::uint32_t timeoutMs = 5000) {
        return DownloadPageWithTimeout(standin->url(path), timeoutMs);
    }
    // Sends the request line and headers exactly as given and reads until the server closes.
    static RawAnswer Raw(const std::string& target, const std::string& host = {}) {
        // The connection goes to the shared server whatever host says, so a test can ask under
        // another name without resolving it. "Connection: close" is what ends the read loop in
        // Exchange; on a kept connection it would wait for the receive time-out.
        return Exchange("GET " + target + " HTTP/1.1\r\nHost: " + (host.empty() ? HostPort() : host) +
                        "\r\nConnection: close\r\n\r\n");
    }
    // Reports no error of its own: a failed connect or a short send returns an empty answer, and
    // the caller's check of status or body fails on that.
    static RawAnswer Exchange(const std::string& request) {
        RawAnswer answer;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(standin->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Ten seconds for each single recv, not for the whole answer, so a server that hangs fails
        // the test instead of blocking it.
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Ends on 0, an orderly close, and on -1, a reset or the time-out. What came before is
            // kept either way.
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.bytes.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        return answer;
    }
    // Sends the checksum it is given and does not compute one, so that a test can forge it.
    // Nothing is escaped here: queryText has to be in the form it shall have on the wire.
    static std::string PageRankAnswer(std::uint32_t checksum, const std::string& queryText) {
        return DownloadPage(standin->url("/search?client=navclient-auto&ch=6" + std::to_string(checksum) +
                                         "&features=Rank&q=" + queryText));
    }
    static StandinProcess* standin;
};
StandinProcess* StandinServerTest::standin = nullptr;

TEST_F(StandinServerTest, PageRankAnswersTheSharedVectorsAndRefusesForgedChecksums) {
    // The fields of a row are the page address the figure is made from, the query text to send and
    // the checksum that fits it.
    const auto rows = ReadTsv(std::string(VELTRANE_SHARED_VECTORS) + "/pagerank-request.tsv");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::uint32_t checksum = static_cast<std::uint32_t>(std::stoul(row[2]));
        EXPECT_EQ(PageRankAnswer(checksum, row[1]), "Rank_1:1:" + std::to_string(PageRankFigure(kSeed, row[0])) + "\n")
            << row[0];
        // Off by one is the nearest wrong checksum. At the top of the range the unsigned sum wraps
        // to 0, which is wrong as well.
        const std::string refusal = PageRankAnswer(checksum + 1, row[1]);
        EXPECT_NE(refusal.find("403 Forbidden"), std::string::npos) << row[0];
        // The app's reading of the refusal is tested too: an error page has to come out as "0".
        EXPECT_EQ(ReducePageRankAnswer(refusal), "0");
    }
    // Without a checksum at all.
    EXPECT_EQ(ReducePageRankAnswer(Get("/search?client=navclient-auto&features=Rank&q=info:http://a.example/")), "0");

    // The raw checksum vectors, sent as query texts: every printable one is accepted.
    int sent = 0;
    for (const auto& row : ReadTsv(std::string(VELTRANE_SHARED_VECTORS) + "/pagerank-checksum.tsv")) {
        std::string bytes;
        // The first field holds the bytes as hex pairs, so "6162" becomes "ab". The bound i + 1
        // keeps substr from taking half a pair at the end.
        for (std::size_t i = 0; i + 1 < row[0].size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(row[0].substr(i, 2), nullptr, 16)));
        // PageRankAnswer escapes nothing, so only texts of characters that pass through a URL
        // unchanged can be sent; the other vectors are skipped.
        if (bytes.find_first_not_of("abcdefghijklmnopqrstuvwxyz:/.") != std::string::npos) continue;
        ++sent;
        EXPECT_TRUE(PageRankAnswer(static_cast<std::uint32_t>(std::stoul(row[2])), bytes).starts_with("Rank_1:1:"))
            << bytes;
    }
    // Without this a missing file, or a filter that skips nearly every row, would let the loop
    // pass having checked nothing.
    EXPECT_GE(sent, 8);
}

// Each address is asked twice: with the checksum the app makes, which has to be accepted, and with
// the one a misreading decoder would arrive at, which has to be refused. The first request alone
// would not notice a server that takes both.
TEST_F(StandinServerTest, PageRankChecksumCountsPlusAndHighEscapesAsTheyStand) {
    struct Case {
        std::string url;
        std::string misreadAs; // what a decoder that treats the query as a form would checksum
    };
    // In the first row a form decoder turns '+' into a blank and checksums "a b"; the server has
    // to work on "a+b". The second and third do the same with escapes above 7F, which must stay
    // three characters each and not become one byte.
    const Case cases[] = {
        {"http://x.example/a+b", "info:http://x.example/a b"},
        {"http://x.example/%C3%A9t%C3%A9", "info:http://x.example/\xC3\xA9t\xC3\xA9"},
        {"http://x.example/c%2B%2B+%C3", "info:http://x.example/c++ \xC3"},
        // A page address with a query part: its '?' arrives raw after q=.
        {"http://a.localhost:1/x.html?to=b.com%3A80", "info:http://a.localhost:1/x.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadPage(PageRankRequestUrl(HostPort(), c.url)),
                  "Rank_1:1:" + std::to_string(PageRankFigure(kSeed, c.url)) + "\n")
            << c.url;
        EXPECT_EQ(ReducePageRankAnswer(PageRankAnswer(PageRankChecksum(c.misreadAs), "info:" + c.url)), "0") << c.url;
    }
}

TEST_F(StandinServerTest, ServicesServeTheGeneratedPagesTheSameEveryTime) {
    const std::string hp = HostPort();
    const std::string url = "http://www.garden-tools.localhost:" + Port() + "/rakes/";
    const std::string site = "garden-tools.localhost:" + Port();
    // Builds the expected page from the bare phrase, while the paths below carry it in quotes and
    // in several spellings. A mistake in unquoting or unescaping therefore shows as a different
    // page.
    auto search = [&](const std::string& phrase) { return RenderSearchPage(SearchPage(kSeed, phrase, hp), phrase); };
    // An unescaped '&' inside the quotes must not end the phrase at "Tom ", nor may a '?' cut it.
    // Two quotes with nothing between them are a search for the empty phrase, not an error.
    const std::pair<std::string, std::string> cases[] = {
        {"/search?hl=en&source=hp&q=%22garden%20tools%22", search("garden tools")},
        {"/search?hl=en&source=hp&q=\"garden%20tools\"", search("garden tools")},
        {"/search?hl=en&source=hp&q=%22Tom%20&%20Jerry%22", search("Tom & Jerry")},
        {"/search?hl=en&source=hp&q=%22%22", search("")},
        {"/search?hl=en&source=hp&q=%22what%20is%20seo?%22", search("what is seo?")},
        {"/search?p=" + UrlEncode(url) + "&bwm=i&bwmo=&bwmf=u", RenderCountPage(kSeed, url, 'u')},
        {"/search?p=" + UrlEncode(url) + "&bwm=i&bwmo=&bwmf=s", RenderCountPage(kSeed, url, 's')},
        {"/search?p=" + UrlEncode(site) + "&fr=sfp&bwm=i", RenderInlinkSearchPage(kSeed, site, hp)},
        {"/export?p=" + UrlEncode(site), RenderExport(ExportLines(kSeed, site, hp))},
    };
    for (const auto& [path, expected] : cases) {
        const std::string first = Get(path);
        EXPECT_EQ(first, expected) << path;
        // The second request shows that no counter, clock or earlier request goes into a page.
        EXPECT_EQ(Get(path), first) << path;
    }
    // Blanks as a client may send them, unescaped in the request line.
    EXPECT_EQ(Raw("/search?hl=en&source=hp&q=\"garden tools\"").Body(), search("garden tools"));
    // Result sites carry this server's port, so the app reaches them here.
    EXPECT_NE(search("garden tools").find(".localhost:" + Port() + "/"), std::string::npos);

    // At the odd-counts name the services answer too (it is no linking site), with the
    // results on the odd-counts sites.
    const std::string odd = "odd-counts.localhost:" + Port();
    // Only the Host header names the other site here, so the server has to choose by that header
    // and not by the address it was reached at.
    const RawAnswer oddSearch = Raw("/search?hl=en&source=hp&q=%22garden%20tools%22", odd);
    EXPECT_EQ(oddSearch.Body(), RenderSearchPage(SearchPage(kSeed, "garden tools", odd), "garden tools"));
    EXPECT_NE(oddSearch.Body().find(".odd-counts.localhost:" + Port() + "/"), std::string::npos);
    // RenderCountPage takes no host, so the count page has to be the same one as under the usual
    // name.
    EXPECT_EQ(Raw("/search?p=" + UrlEncode(url) + "&bwm=i&bwmo=&bwmf=u", odd).Body(), RenderCountPage(kSeed, url, 'u'));
}

// Follows the app's path to an export: load the inlink page, cut the address out of its HTML,
// download that address and go through the lines.
TEST_F(StandinServerTest, ExportLinkOnlyOnTheInlinkSearchPageAndWithoutAmpersand) {
    const std::string site = "http://www.garden-tools.com/";
    const std::string inlinks = Get("/search?p=" + UrlEncode(site) + "&fr=sfp&bwm=i");
    const std::string marker = "Export first 1000 results to <a href=\"";
    const auto start = inlinks.find(marker);
    ASSERT_NE(start, std::string::npos);
    const auto end = inlinks.find("\">TSV", start);
    ASSERT_NE(end, std::string::npos);
    const std::string address = inlinks.substr(start + marker.size(), end - start - marker.size());
    EXPECT_EQ(address, "http://" + HostPort() + "/export?p=http%3A%2F%2Fwww.garden-tools.com%2F");
    // HTML writes '&' in an attribute as an entity, so an address cut out as plain text would
    // differ from the real one. With no '&' in it the cut text can be requested as it is.
    EXPECT_EQ(address.find('&'), std::string::npos);

    for (const std::string& other : {Get("/search?hl=en&source=hp&q=%22garden%20tools%22"),
                                     Get("/search?p=" + UrlEncode(site) + "&bwm=i&bwmo=&bwmf=u"),
                                     Get("/search?p=" + UrlEncode(site) + "&bwm=i&bwmo=&bwmf=s")}) {
        // An empty answer holds no export link either and would pass the next check.
        ASSERT_FALSE(other.empty());
        EXPECT_EQ(other.find("/export"), std::string::npos);
    }

    // Every line: title, address, size, format; the addresses lead to linking pages of this server.
    const std::string tsv = DownloadPageWithTimeout(address, 10000);
    std::size_t lines = 0, listed = 0;
    for (std::size_t at = 0; at < tsv.size();) {
        // Each line has to end in CR LF, the last one too; a missing end stops the test here
        // rather than looping on.
        const auto eol = tsv.find("\r\n", at);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = tsv.substr(at, eol - at);
        at = eol + 2;
        ++lines;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
        const std::string address =
            line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
        // Entries of another form are allowed and only counted as lines; the last check of the
        // test makes sure that more than half are pages that were really looked at.
        if (!address.starts_with("http://")) continue;
        ++listed;
        EXPECT_NE(address.find(".localhost:" + Port() + "/"), std::string::npos) << address;
        EXPECT_TRUE(address.ends_with("?to=garden-tools.com")) << address;
    }
    EXPECT_EQ(lines, ExportLines(kSeed, site, HostPort()).size());
    EXPECT_GT(listed, lines / 2);
}

TEST_F(StandinServerTest, LinkingPagesOfEveryKind) {
    // Linking pages of one big site, first of each kind.
    std::map<LinkKind, std::pair<std::string, LinkingPage>> found;
    // The seed decides which kinds a site's pages have, so sites are tried until all five have
    // turned up. The limit of 20 ends the search if one never does, and the size check below then
    // fails.
    for (int i = 0; found.size() < 5 && i < 20; ++i) {
        const std::string site = "garden-tools-" + std::to_string(i) + ".localhost:" + Port();
        for (const auto& line : ExportLines(kSeed, site, HostPort())) {
            if (!line.url.starts_with("http://")) continue;
            auto page = LinkingPageForUrl(kSeed, line.url);
            ASSERT_TRUE(page);
            // try_emplace keeps the page already stored, so each kind is tested on the first one
            // found.
            found.try_emplace(page->kind, line.url, *page);
        }
    }
    ASSERT_EQ(found.size(), 5u);
    for (const auto& [kind, entry] : found) {
        const auto& [url, page] = entry;
        const auto start = Clock::now();
        // The short time-out is for the stalling page, which would otherwise hold the test; the
        // other kinds answer well within it.
        const std::string body = DownloadPageWithTimeout(url, 1000);
        if (kind == LinkKind::Stall) {
            EXPECT_EQ(body, "") << url;
            EXPECT_LT(MsSince(start), 4000);
            continue;
        }
        EXPECT_EQ(body, page.html) << url;
        const std::string host = url.substr(7, url.find('/', 7) - 7);
        // The download returns the body alone and a not-found page has one too, so the status
        // takes a second, raw request.
        EXPECT_EQ(Raw(url.substr(url.find('/', 7)), host).Status(), kind == LinkKind::NotFound ? 404 : 200) << url;
        if (kind == LinkKind::TextLink || kind == LinkKind::ImageLink) {
            EXPECT_NE(body.find("<a href=\"" + page.linkHref + "\">" + page.linkTextHtml + "</a>"), std::string::npos);
        } else {
            // The target must not appear even as plain text, or a page without a link could be
            // taken for one that mentions it.
            EXPECT_EQ(body.find(page.target), std::string::npos);
        }
    }
    const std::string home = "http://www.cheap-flights-guide.localhost:" + Port() + "/";
    EXPECT_EQ(DownloadPageWithTimeout(home, 5000), LinkingPageForUrl(kSeed, home)->html);
}

// A change of a page the server does not serve could never show: it is refused with the reason,
// and an accepted one shows on the next request of the page.
TEST_F(StandinServerTest, ChangeRouteTakesOnlyPagesItServes) {
    // Two pages are needed because some changes are possible only where there is a link:
    // "nofollow" is refused for noLink, while "notfound" is accepted for it.
    std::string withLink, noLink;
    for (const auto& line : ExportLines(kSeed, "garden-tools-3.localhost:" + Port(), HostPort())) {
        const auto page = LinkingPageForUrl(kSeed, line.url);
        if (!page) continue;
        if (page->kind == LinkKind::TextLink && withLink.empty()) withLink = line.url;
        if (page->kind == LinkKind::NoLink && noLink.empty()) noLink = line.url;
    }
    ASSERT_FALSE(withLink.empty());
    ASSERT_FALSE(noLink.empty());
    std::string otherPort = withLink;
    // Replaces the colon together with the port, hence the size plus one. The page stays otherwise
    // the same, so the port alone is the reason for the refusal.
    otherPort.replace(otherPort.find(":" + Port()), Port().size() + 1, ":1");
    // The refusals come first and the two accepted changes last, since the checks after the loop
    // look at the state those two leave. The expected text is only the beginning of the answer.
    const struct {
        std::string page;
        std::string to;
        int status;
        std::string says;
    } cases[] = {
        {otherPort, "nolink", 400, "not a page this stand-in serves: " + otherPort + " (it listens on port " + Port()},
        {"http://" + HostPort() + "/search?p=x", "nolink", 400, "not a page this stand-in serves"},
        {"https" + withLink.substr(4), "nolink", 400, "not a page this stand-in serves"},
        {"garden-tools-3.localhost:" + Port() + "/a.html", "notfound", 400, "not a page this stand-in serves"},
        {noLink, "nofollow", 400, "that page holds no link to change: " + noLink},
        {noLink, "text:new words", 400, "that page holds no link to change"},
        {withLink, "bold", 400, "usage: /standin/change"},
        {"", "nolink", 400, "usage: /standin/change"},
        {noLink, "notfound", 200, "changed " + noLink + " to notfound"},
        {withLink, "nolink", 200, "changed " + withLink + " to nolink"},
    };
    for (const auto& c : cases) {
        // The page address holds a "?to=" of its own; unescaped it could be taken for the route's
        // parameter.
        const RawAnswer answer = Raw("/standin/change?page=" + UrlEncode(c.page) + "&to=" + UrlEncode(c.to));
        EXPECT_EQ(answer.Status(), c.status) << c.page << " " << c.to;
        EXPECT_EQ(answer.Body().rfind(c.says, 0), 0u) << answer.Body();
    }
    const std::string host = withLink.substr(7, withLink.find('/', 7) - 7);
    const RawAnswer changed = Raw(withLink.substr(withLink.find('/', 7)), host);
    // LinkingPageForUrl computes the page in this process and knows nothing of the change, so it
    // still gives the link that has to be gone from the served page.
    EXPECT_EQ(changed.Body().find("<a href=\"" + LinkingPageForUrl(kSeed, withLink)->linkHref + "\""), std::string::npos);
    EXPECT_EQ(Raw(noLink.substr(noLink.find('/', 7)), noLink.substr(7, noLink.find('/', 7) - 7)).Status(), 404);
    // The server is shared by the suite: pages left changed would no longer match the computed
    // ones in other tests.
    for (const std::string& page : {withLink, noLink})
        EXPECT_EQ(Raw("/standin/change?page=" + UrlEncode(page) + "&to=restore").Status(), 200);
}

TEST_F(StandinServerTest, FaultRoutesAnswerAsAsked) {
    struct Case {
        std::string path;
        int status;
        std::string body;
        std::string location;
    };
    // The redirect route counts n down: n=3 leads to n=2 with the target escaped again, and n=1
    // leads to the target itself, unescaped. The row with %0D%0A has to be refused because the
    // decoded line break would start a header of its own in the answer.
    const Case cases[] = {
        {"/fault/status?code=404&body=gone%20away", 404, "gone away", ""},
        {"/fault/status?code=503&body=", 503, "", ""},
        {"/fault/size?n=1025", 200, Pattern(1025), ""},
        {"/fault/size?n=0", 200, "", ""},
        {"/fault/redirect?n=3&to=file%3A%2F%2F%2Fetc%2Fpasswd", 302, "",
         "/fault/redirect?n=2&to=file%3A%2F%2F%2Fetc%2Fpasswd"},
        {"/fault/redirect?n=1&to=file%3A%2F%2F%2Fetc%2Fpasswd", 302, "", "file:///etc/passwd"},
        // to= runs to the end, '?' and '&' included.
        {"/fault/redirect?n=1&to=http://127.0.0.1/a?b=1&c=2", 302, "", "http://127.0.0.1/a?b=1&c=2"},
        {"/fault/redirect?n=2&to=http://127.0.0.1/a?b=1&c=2", 302, "",
         "/fault/redirect?n=1&to=http%3A%2F%2F127.0.0.1%2Fa%3Fb%3D1%26c%3D2"},
        {"/fault/redirect?n=1&to=a%0D%0ASet-Cookie:x", 400, "", ""},
        {"/fault/status?code=99", 400, "", ""},
        {"/fault/size?n=-1", 400, "", ""},
        {"/fault/stall?before=soon", 400, "", ""},
        {"/fault/drip?n=5", 400, "", ""},
        {"/fault/nothing", 404, "", ""},
    };
    for (const auto& c : cases) {
        const auto answer = Raw(c.path);
        EXPECT_EQ(answer.Status(), c.status) << c.path;
        if (c.status < 300) {
            EXPECT_EQ(answer.Body(), c.body) << c.path;
        }
        // Header() gives an empty string for an absent header, so the rows without a location also
        // check that no redirect is sent.
        EXPECT_EQ(answer.Header("Location"), c.location) << c.path;
    }
    EXPECT_EQ(Raw("/fault/size?n=1025").Header("Content-Length"), "1025");

    const std::string nul = Get("/fault/nul?n=300");
    ASSERT_EQ(nul.size(), 300u);
    // Bytes 50, 150 and 250 are zero and the rest is the usual pattern. A download that treated
    // the body as a C string would end at byte 50.
    for (std::size_t i = 0; i < nul.size(); ++i)
        ASSERT_EQ(nul[i], i % 100 == 50 ? '\0' : static_cast<char>('a' + i % 26)) << i;

    // Here the client follows the chain by itself: four redirects, then the ten bytes of the last
    // page.
    EXPECT_EQ(Get("/fault/redirect?n=4&to=" + UrlEncode(standin->url("/fault/size?n=10"))), Pattern(10));
    EXPECT_EQ(Get("/fault/reset"), "");
    // An empty page would also download as "". The raw read shows that not even a status line came
    // before the connection broke.
    EXPECT_EQ(Raw("/fault/reset").bytes, "");
}

TEST_F(StandinServerTest, SlowFaultsKeepTheirTiming) {
    struct Case {
        std::string path;
        std::uint32_t timeoutMs;
        std::string body;
        long long minMs, maxMs;
    };
    // The lower bounds lie a little under the nominal time, such as 250 for a stall of 300 ms, so
    // timer rounding fails nothing. The upper ones leave room for a slow machine but stay below
    // the full stall where the client's time-out has to end the wait, as with 3000 against 5000
    // ms.
    const Case cases[] = {
        {"/fault/stall?before=300", 5000, "stalled 300 ms\n", 250, 3000},
        {"/fault/stall?before=5000", 500, "", 400, 3000},
        // Sent at once, then silence; the connection ends after the silence.
        {"/fault/stall?after=100&ms=800", 5000, Pattern(100), 700, 4000},
        {"/fault/stall?after=2000&ms=5000", 500, Pattern(2000), 400, 3000},
        {"/fault/drip?n=5&every=200", 1000, "abcde", 700, 4000},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        EXPECT_EQ(Get(c.path, c.timeoutMs), c.body) << c.path;
        const auto took = MsSince(start);
        EXPECT_GE(took, c.minMs) << c.path;
        EXPECT_LT(took, c.maxMs) << c.path;
    }
}

TEST_F(StandinServerTest, ServesAHundredAndTwentyEightConnectionsAtOnce) {
    const auto start = Clock::now();
    std::vector<std::future<std::string>> calls;
    // launch::async gives each call its own thread. Under the default policy the calls could be
    // put off until get() and then run one after the other.
    for (int i = 0; i < 128; ++i)
        calls.push_back(std::async(std::launch::async, [] { return Get("/fault/stall?before=1000", 30000); }));
    int answered = 0;
    // The comparison adds 1 or 0, so a call that timed out or got another body is missing from the
    // count.
    for (auto& call : calls)
        answered += call.get() == "stalled 1000 ms\n";
    EXPECT_EQ(answered, 128);
    // One after the other this would take over two minutes.
    EXPECT_LT(MsSince(start), 60000);
    RecordProperty("elapsed_ms", std::to_string(MsSince(start)));
}

// Starts the binary directly, to see its first line and its exit status.
class StandinChild final {
public:
    // Gives the child one pipe for its output and one for its errors. Everything it inherits at
    // the fork is a copy, so args stays valid for argv until execv replaces the process.
    explicit StandinChild(std::vector<std::string> args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]), close(out[1]), close(err[0]), close(err[1]);
            std::vector<char*> argv{const_cast<char*>(VELTRANE_STANDIN_PATH)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VELTRANE_STANDIN_PATH, argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and buffered output
            // copied from the test program, and 127 is none of the statuses the tests expect.
            _exit(127);
        }
        // The parent has to give up its write ends: as long as one is open, a read never sees the
        // end of the stream and Errors() would not return.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~StandinChild() {
        // Ends a child that a failed assertion left running. After a wait the process id may
        // belong to another process, so a reaped child is not signalled again.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    // Blocks until the server has written its line, which the tests use as the sign that it is
    // listening. Reading byte by byte leaves everything behind the line break in the pipe.
    std::string FirstLine() {
        std::string line;
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    // Reads to the end of the stream, which comes only when the child has closed its error output;
    // on a running server this would block.
    std::string Errors() {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    int Signal(int signal) {
        kill(pid_, signal);
        return Wait();
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        // A death by signal becomes 128 plus its number, 143 for SIGTERM, so a server that does
        // not handle the signal cannot pass for one that ended with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
};

TEST(StandinProcessLife, StopSignalsEndAStallAndExitZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Port 0 lets the system choose a free port, so the real one has to be read from the first
        // line.
        StandinChild child({"--port", "0", "--seed", "3"});
        const std::string line = child.FirstLine();
        ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
        const std::string base = line.substr(std::string("listening on ").size());
        EXPECT_GT(std::stoi(base.substr(base.rfind(':') + 1)), 0);
        auto stalled = std::async(std::launch::async,
                                  [&] { return DownloadPageWithTimeout(base + "/fault/stall?before=50000", 60000); });
        // Gives the download time to reach the stall; a signal sent earlier would find the server
        // idle and prove nothing about a running request.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        EXPECT_EQ(child.Signal(signal), 0) << signal;
        // The stall would last 50 seconds, so ending within 10 shows that it was cut short and not
        // waited out.
        EXPECT_LT(MsSince(start), 10000) << signal;
        stalled.get();
    }
}

// Returns a connected socket that the caller has to close, or -1.
int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // Has to be longer than the head deadline of the server under test, 1500 ms below; otherwise a
    // read would give up before the server drops the connection.
    timeval timeout{4, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Everything the server sends until it closes; "<timeout>" appended when it keeps the
// connection open past the receive time-out.
std::string ReadToClose(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Only the time-out gets the mark. A reset ends the reading like a close, with the bytes
        // received so far.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) bytes += "<timeout>";
        return bytes;
    }
}

// Slow clients (a header line now and then) and idle connections outnumber the workers
// many times over; ordinary requests are still answered, and the attackers are dropped
// once the head deadline has passed.
TEST(StandinUnderAttack, SlowAndIdleClientsHoldNoWorker) {
    // Four workers face 340 open connections, so a server that tied a worker to each connection
    // would have none left after the first four.
    StandinChild child({"--port", "0", "--workers", "4", "--head-deadline", "1500"});
    const std::string line = child.FirstLine();
    ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
    const std::string base = line.substr(std::string("listening on ").size());
    const int port = std::stoi(base.substr(base.rfind(':') + 1));

    std::vector<int> slow, idle;
    for (int i = 0; i < 40; ++i) slow.push_back(ConnectTo(port));
    for (int i = 0; i < 300; ++i) idle.push_back(ConnectTo(port));
    ASSERT_EQ(std::count(slow.begin(), slow.end(), -1) + std::count(idle.begin(), idle.end(), -1), 0);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int round = 0; !stop; ++round) {
            for (int fd : slow) {
                // The first round sends the request line and each later one another header, but
                // never the blank line that ends the head. The connection is thus never silent for
                // long, and only a limit on the whole head can end it.
                const std::string text =
                    round == 0 ? "GET / HTTP/1.1\r\n" : "X-Slow-" + std::to_string(round) + ": y\r\n";
                send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    // Lets the first round go out, so the slow requests have begun before the ordinary ones are
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<std::future<FetchResponse>> calls;
    for (int i = 0; i < 12; ++i) {
        calls.push_back(std::async(std::launch::async, [&base, i] {
            FetchRequest request;
            // Each call asks for a different length, so an answer given to the wrong connection
            // shows.
            request.url = base + "/fault/size?n=" + std::to_string(100 + i);
            // With the 200 ms above this ends at about 1200 ms, before the head deadline of 1500.
            // The calls therefore have to be served while the slow and idle clients are still
            // connected.
            request.deadline = std::chrono::milliseconds(1000);
            return Fetch(request);
        }));
    }
    for (int i = 0; i < 12; ++i) {
        const FetchResponse response = calls[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(response.end, FetchEnd::Complete) << i << " " << response.error;
        EXPECT_EQ(response.body, Pattern(100 + static_cast<std::size_t>(i))) << i;
    }

    for (int fd : slow) {
        // A client that had begun a request is told 408 before the close; the idle ones below,
        // which sent nothing, are closed without a byte.
        EXPECT_TRUE(ReadToClose(fd).starts_with("HTTP/1.1 408 ")) << fd;
        close(fd);
    }
    for (int fd : idle) {
        EXPECT_EQ(ReadToClose(fd), "") << fd;
        close(fd);
    }
    stop = true;
    trickle.join();

    // A connection kept alive between requests, and two requests sent at once, still work.
    const int fd = ConnectTo(port);
    const std::string two = "GET /fault/size?n=3 HTTP/1.1\r\nHost: x\r\n\r\nGET /fault/size?n=4 HTTP/1.1\r\nHost: x\r\n\r\n";
    send(fd, two.data(), two.size(), MSG_NOSIGNAL);
    // Leaves the connection without traffic between requests, so that the third one tests keeping
    // it alive and not just reading ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string last = "GET /fault/size?n=5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    send(fd, last.data(), last.size(), MSG_NOSIGNAL);
    const std::string answers = ReadToClose(fd);
    close(fd);
    std::size_t answered = 0;
    for (auto at = answers.find("HTTP/1.1 200 OK"); at != std::string::npos; at = answers.find("HTTP/1.1 200", at + 1))
        ++answered;
    EXPECT_EQ(answered, 3u) << answers;
    // The five-byte body has to come last, since answers on one connection must keep the order of
    // their requests.
    EXPECT_TRUE(answers.ends_with("\r\n\r\nabcde")) << answers;
    EXPECT_EQ(child.Signal(SIGTERM), 0);
}

// For measurements: linking sites on loopback addresses of their own (no name to resolve),
// and a latency on every linking page but not on the services.
TEST(StandinMeasurements, LoopbackSitesServeTheirPagesAfterTheLatency) {
    // Long enough that a loaded machine (sanitizer builds) still answers the services well within it.
    constexpr int kLatencyMs = 1000;
    StandinProcess standin(kSeed, {"--loopback-sites", "3", "--latency-ms", std::to_string(kLatencyMs)});
    const std::string port = ":" + std::to_string(standin.port());

    auto start = Clock::now();
    const std::string list = DownloadPageWithTimeout(standin.url("/bench/pages?n=6&to=garden-tools.com"), 5000);
    // The list arrives in less time than the latency of one page, so the delay cannot have been
    // applied to it.
    EXPECT_LT(MsSince(start), kLatencyMs) << "the services answer at once";
    std::vector<std::string> urls;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
        urls.push_back(line);
    ASSERT_EQ(urls.size(), 6u) << list;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        const std::string host = "127.1.0." + std::to_string(i % 3 + 1);
        ASSERT_TRUE(urls[i].starts_with("http://" + host + port + "/links/")) << "round-robin over the sites";
        // The page of site-<i>.localhost, as its own name would get it, and never a stall.
        const std::string path = urls[i].substr(urls[i].find('/', 7));
        const auto page = LinkingPageFor(kSeed, "site-" + std::to_string(i % 3) + ".localhost" + port, path);
        ASSERT_TRUE(page);
        EXPECT_NE(page->kind, LinkKind::Stall);
        EXPECT_EQ(page->target, "garden-tools.com");
        start = Clock::now();
        const std::string body = DownloadPageWithTimeout(urls[i], 5000);
        // Only a lower bound, as a loaded machine may take longer.
        EXPECT_GE(MsSince(start), kLatencyMs);
        if (page->status == 200) {
            EXPECT_EQ(body, page->html);
        }
    }
    // Without loopback sites the list names *.localhost sites.
    StandinProcess plain(kSeed);
    const std::string named = DownloadPageWithTimeout(plain.url("/bench/pages?n=2&sites=2&to=a.com"), 5000);
    EXPECT_TRUE(named.starts_with("http://site-0.localhost:" + std::to_string(plain.port()) + "/links/")) << named;
    EXPECT_NE(named.find("\nhttp://site-1.localhost:"), std::string::npos) << named;
}

TEST(StandinProcessLife, BadCommandLinesAreRefusedWithUsage) {
    // Each line has one thing wrong with it, such as a missing value, a word for a number or a
    // port above 65535, so a refusal points to the check of that option.
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"--port"},
                                                         {"--port", "x"},
                                                         {"--port", "70000"},
                                                         {"--port", "0", "--seed", "-1"},
                                                         {"--port", "0", "--bind", "a"},
                                                         {"--port", "0", "--latency-ms", "-5"},
                                                         {"--port", "0", "--loopback-sites", "50001"},
                                                         {"--port", "0", "--workers", "0"},
                                                         {"--port", "0", "--head-deadline", "50"}};
    for (const auto& args : cases) {
        StandinChild child(args);
        EXPECT_EQ(child.Wait(), 2);
        // The message stays in the pipe after the child has ended, so it can still be read after
        // the wait.
        EXPECT_NE(child.Errors().find("usage: veltrane-standin --port N [--seed S]"), std::string::npos);
    }
}

} // namespace

} // namespace veltrane
