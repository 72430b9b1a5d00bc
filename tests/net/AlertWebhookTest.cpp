// Alert webhooks against loopback receivers: each format's body as the receiver reads it,
// Discord's cut, the signature checked with openssl's own HMAC, redirects, failures, and an
// HTTPS receiver whose certificate only the private CA vouches for.

#include "ReferenceHmac.h"
#include "net/AlertWebhook.h"

#include "PythonServer.h"
#include "RawHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <mutex>

namespace veltrane {
namespace {

AlertBatch SampleBatch() {
    AlertBatch batch;
    batch.project = "Shop";
    batch.site = "https://shop.example/";
    batch.run = 7;
    batch.previousRun = 5;
    batch.alerts = {{AlertRule::Lost, "https://a.example/p?x=1&y=<2>", "200", "404"},
                    {AlertRule::RankDrop, "shoes·us·shop.example", "2", "14"}};
    return batch;
}

struct Received {
    std::string head;
    std::string body;
    std::string target;
    std::string host;
};

// Takes every request; answers with the reply the test sets (by target, else the default).
class Receiver {
public:
    Receiver()
        : server_([this](RawHttpServer::Connection& connection) {
              std::string reply;
              {
                  const std::lock_guard lock(mutex_);
                  received_.push_back({connection.head(), connection.body(), connection.target(), connection.host()});
                  const auto found = replies_.find(connection.target());
                  reply = found != replies_.end() ? found->second : defaultReply_;
              }
              connection.Send(reply);
          }) {}

    void Reply(const std::string& target, const std::string& reply) {
        const std::lock_guard lock(mutex_);
        replies_[target] = reply;
    }
    std::vector<Received> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    int port() const { return server_.port(); }

private:
    std::mutex mutex_;
    std::vector<Received> received_;
    std::map<std::string, std::string> replies_;
    std::string defaultReply_ = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    RawHttpServer server_;
};

std::string Answer(const std::string& statusLine, const std::string& extra = {}, const std::string& body = {}) {
    return "HTTP/1.1 " + statusLine + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string HeaderOf(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    const auto start = head.find_first_not_of(' ', at + 3 + name.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

TEST(AlertWebhook, JsonBodyIsSignedWithTheSecret) {
    Receiver receiver;
    const Delivery delivery =
        PostAlertWebhook({receiver.Url("/hook"), WebhookFormat::Json, "k3y with spaces", ""}, SampleBatch());
    ASSERT_TRUE(delivery.delivered) << delivery.error;
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].head.rfind("POST /hook ", 0), 0u);
    EXPECT_EQ(HeaderOf(received[0].head, "content-type"), "application/json");
    const nlohmann::json expected = {
        {"project", "Shop"},
        {"site", "https://shop.example/"},
        {"run", 7},
        {"previous_run", 5},
        {"alerts",
         {{{"rule", "lost"}, {"subject", "https://a.example/p?x=1&y=<2>"}, {"old", "200"}, {"new", "404"}},
          {{"rule", "rank-drop"}, {"subject", "shoes·us·shop.example"}, {"old", "2"}, {"new", "14"}}}}};
    EXPECT_EQ(nlohmann::json::parse(received[0].body), expected);

    const ScratchFolder folder("veltrane-webhook");
    const std::string hmac = ReferenceHmac("k3y with spaces", received[0].body, folder.path());
    ASSERT_EQ(hmac.size(), 64u);
    EXPECT_EQ(HeaderOf(received[0].head, "x-veltrane-signature"), "sha256=" + hmac);

    // No secret, no signature; a batch without a previous run says null.
    AlertBatch first = SampleBatch();
    first.previousRun = 0;
    ASSERT_TRUE(PostAlertWebhook({receiver.Url("/hook"), WebhookFormat::Json, "", ""}, first).delivered);
    const Received unsigned_ = receiver.received().back();
    EXPECT_EQ(HeaderOf(unsigned_.head, "x-veltrane-signature"), "");
    EXPECT_TRUE(nlohmann::json::parse(unsigned_.body)["previous_run"].is_null());
}

TEST(AlertWebhook, SlackAndDiscordGetOneMessageOfTheAlerts) {
    Receiver receiver;
    ASSERT_TRUE(PostAlertWebhook({receiver.Url("/s"), WebhookFormat::Slack, "", ""}, SampleBatch()).delivered);
    ASSERT_TRUE(PostAlertWebhook({receiver.Url("/d"), WebhookFormat::Discord, "", ""}, SampleBatch()).delivered);
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 2u);
    const nlohmann::json slack = nlohmann::json::parse(received[0].body);
    EXPECT_EQ(slack.size(), 1u);
    EXPECT_EQ(slack["text"], "*Veltrane: Shop: 1 lost, 1 rank-drop*\nRun 7 of Shop (https://shop.example/), compared "
                             "with run 5.\n• lost: https://a.example/p?x=1&amp;y=&lt;2&gt; (200 → 404)\n"
                             "• rank-drop: shoes·us·shop.example (2 → 14)");
    const nlohmann::json discord = nlohmann::json::parse(received[1].body);
    EXPECT_EQ(discord["content"], "**Veltrane: Shop: 1 lost, 1 rank-drop**\nRun 7 of Shop (https://shop.example/), "
                                  "compared with run 5.\n- lost: https://a.example/p?x=1&y=<2> (200 → 404)\n"
                                  "- rank-drop: shoes·us·shop.example (2 → 14)");
    EXPECT_EQ(discord["allowed_mentions"]["parse"], nlohmann::json::array());
}

std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

TEST(AlertWebhook, DiscordMessageIsCutTo2000CharactersCountingTheRest) {
    AlertBatch batch = SampleBatch();
    batch.alerts.clear();
    for (int i = 0; i < 150; ++i) // lines of multibyte characters: the limit counts characters, not bytes
        batch.alerts.push_back({AlertRule::Lost, "https://é.example/ü/" + std::to_string(i), "200", "404"});
    const std::string content = nlohmann::json::parse(WebhookBody(WebhookFormat::Discord, batch))["content"];
    EXPECT_LE(Characters(content), kDiscordMessageLimit);
    EXPECT_GT(Characters(content), kDiscordMessageLimit - 60); // not cut far short
    EXPECT_GT(content.size(), kDiscordMessageLimit);
    std::size_t shown = 0;
    for (std::size_t at = content.find("\n- lost: "); at != std::string::npos; at = content.find("\n- lost: ", at + 1))
        ++shown;
    const std::string tail = "\n… and " + std::to_string(150 - shown) + " more";
    ASSERT_GE(content.size(), tail.size());
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail);
    EXPECT_NE(content.find("/ü/" + std::to_string(shown - 1) + " (200"), std::string::npos);

    // One alert longer than a whole message: the head, and the count of what is left out.
    batch.alerts = {{AlertRule::Lost, "https://a.example/" + std::string(3000, 'x'), "", ""}};
    const std::string single = nlohmann::json::parse(WebhookBody(WebhookFormat::Discord, batch))["content"];
    EXPECT_LE(Characters(single), kDiscordMessageLimit);
    EXPECT_TRUE(single.ends_with("compared with run 5.\n… and 1 more")) << single;
}

TEST(AlertWebhook, SameHostRedirectIsFollowedAndAnotherHostIsNot) {
    Receiver receiver;
    receiver.Reply("/old", Answer("308 Permanent Redirect", "Location: /new\r\n"));
    const Delivery followed = PostAlertWebhook({receiver.Url("/old"), WebhookFormat::Json, "s", ""}, SampleBatch());
    ASSERT_TRUE(followed.delivered) << followed.error;
    auto received = receiver.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].target, "/new");
    EXPECT_EQ(received[1].body, received[0].body);
    EXPECT_EQ(HeaderOf(received[1].head, "x-veltrane-signature"), HeaderOf(received[0].head, "x-veltrane-signature"));

    // localhost reaches the same receiver, but it is another host name: not followed.
    const std::string elsewhere = "http://localhost:" + std::to_string(receiver.port()) + "/stolen";
    receiver.Reply("/moved", Answer("307 Temporary Redirect", "Location: " + elsewhere + "\r\n"));
    const Delivery refused = PostAlertWebhook({receiver.Url("/moved"), WebhookFormat::Json, "s", ""}, SampleBatch());
    EXPECT_FALSE(refused.delivered);
    EXPECT_NE(refused.error.find("redirected (HTTP 307) to http://localhost"), std::string::npos) << refused.error;
    received = receiver.received();
    EXPECT_EQ(received.size(), 3u);
    EXPECT_EQ(received.back().target, "/moved");
}

TEST(AlertWebhook, FailedDeliveriesSayWhy) {
    Receiver receiver;
    receiver.Reply("/broken", Answer("500 Internal Server Error", "", "database\x1b[31m down"));
    receiver.Reply("/loop", Answer("302 Found", "Location: /loop\r\n"));
    struct Case {
        std::string url;
        std::string says;
    };
    const std::vector<Case> cases = {
        {receiver.Url("/broken"), "the webhook at 127.0.0.1 answered HTTP 500: database\\x1B[31m down"},
        {receiver.Url("/loop"), "redirected more than 5 times"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/hook", "the webhook at 127.0.0.1 could not be reached"},
        {"ftp://127.0.0.1/hook", "must be an http or https address"},
        {"not an address", "must be an http or https address"},
    };
    for (const Case& c : cases) {
        const Delivery delivery = PostAlertWebhook({c.url, WebhookFormat::Slack, "", ""}, SampleBatch());
        EXPECT_FALSE(delivery.delivered) << c.url;
        EXPECT_NE(delivery.error.find(c.says), std::string::npos) << delivery.error;
    }
}

// The same trust as every other connection: the private CA from the channel or from
// VELTRANE_CA_FILE, never verification off.
TEST(AlertWebhook, HttpsReceiverIsTrustedThroughThePrivateCa) {
    const ScratchFolder folder("veltrane-https");
    const TestCertificates certificates = MakeTestCertificates(folder.path());
    ASSERT_EQ(certificates.error, "");
    const PythonServer server("https_receiver.py",
                              {"--out", folder.path().string(), "--cert", certificates.serverCert.string(), "--key",
                               certificates.serverKey.string()},
                              folder.path());
    ASSERT_NE(server.port(), 0) << server.error();
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/hook";
    ::unsetenv("VELTRANE_CA_FILE");

    const Delivery untrusted = PostAlertWebhook({url, WebhookFormat::Json, "", ""}, SampleBatch());
    EXPECT_FALSE(untrusted.delivered);
    EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

    const Delivery trusted =
        PostAlertWebhook({url, WebhookFormat::Json, "", certificates.caFile.string()}, SampleBatch());
    EXPECT_TRUE(trusted.delivered) << trusted.error;
    ::setenv("VELTRANE_CA_FILE", certificates.caFile.c_str(), 1);
    const Delivery fromEnvironment = PostAlertWebhook({url, WebhookFormat::Json, "", ""}, SampleBatch());
    ::unsetenv("VELTRANE_CA_FILE");
    EXPECT_TRUE(fromEnvironment.delivered) << fromEnvironment.error;
    const auto posts = SavedFiles(folder.path(), "post-");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(posts[0]))["run"], 7);
}

} // namespace
} // namespace veltrane
