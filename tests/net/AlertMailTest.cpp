// Alert mail against a real SMTP server on loopback (aiosmtpd): STARTTLS with a certificate
// from a CA made for the test, AUTH checked against a test user, each message read back by
// Python's own mail parser.

#include "net/AlertMail.h"

#include "ChildProcess.h"
#include "PythonServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace veltrane {
namespace {

constexpr const char* kUser = "alerts";
constexpr const char* kPassword = "Pa55-w0rd-9f3k";

AlertBatch SampleBatch(const std::string& project) {
    AlertBatch batch;
    batch.project = project;
    batch.site = "https://example.com/";
    batch.run = 12;
    batch.previousRun = 11;
    // Not in rule order: the subject and the parts put them in it.
    batch.alerts = {{AlertRule::RankDrop, "seo tools·us·example.com", "3", "9"},
                    {AlertRule::Lost, "https://a.example/x?a=1&b=2", "200", "404"},
                    {AlertRule::Nofollow, "https://b.example/<script>", "follow", "nofollow"},
                    {AlertRule::Lost, "https://c.example/", "200", ""}};
    return batch;
}

class AlertMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificateFolder_ = std::make_unique<ScratchFolder>("veltrane-mail-ca");
        certificates_ = MakeTestCertificates(certificateFolder_->path());
    }
    static void TearDownTestSuite() { certificateFolder_.reset(); }

    void SetUp() override {
        ASSERT_EQ(certificates_.error, "");
        ::unsetenv("VELTRANE_CA_FILE");
    }

    // A server in tls mode (starttls, implicit, none), with the test user.
    std::unique_ptr<PythonServer> StartServer(const std::string& tls) {
        auto server = StartSmtpServer(folder_.path(), tls, certificates_, kUser, kPassword, folder_.path());
        EXPECT_NE(server->port(), 0) << server->error();
        return server;
    }

    MailChannel Channel(const std::string& url) const {
        return {url,
                kUser,
                kPassword,
                "veltrane@example.com",
                {"ops@example.com", "seo@example.org"},
                false,
                certificates_.caFile.string()};
    }

    std::vector<nlohmann::json> Messages() const {
        std::vector<nlohmann::json> messages;
        for (const auto& file : SavedFiles(folder_.path(), "message-"))
            messages.push_back(nlohmann::json::parse(std::ifstream(file)));
        return messages;
    }

    // Sends with the program's standard output and errors captured into printed.
    Delivery Send(const MailChannel& channel, const AlertBatch& batch, std::string& printed) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const Delivery delivery = SendAlertMail(channel, batch);
        printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        return delivery;
    }

    static inline std::unique_ptr<ScratchFolder> certificateFolder_;
    static inline TestCertificates certificates_;
    ScratchFolder folder_{"veltrane-mail"};
};

TEST_F(AlertMailTest, StartTlsMailCarriesTheBatchInBothPartsAfterAuth) {
    const auto server = StartServer("starttls");
    std::string printed;
    const Delivery delivery =
        Send(Channel("smtp://localhost:" + std::to_string(server->port())), SampleBatch("Café Ünïcode"), printed);
    ASSERT_TRUE(delivery.delivered) << delivery.error;
    EXPECT_EQ(printed.find(kPassword), std::string::npos);

    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    const nlohmann::json& mail = messages[0];
    EXPECT_TRUE(mail["encrypted"].get<bool>());
    EXPECT_EQ(mail["auth"]["login"], kUser);
    EXPECT_TRUE(mail["auth"]["password_ok"].get<bool>());
    EXPECT_EQ(mail["mail_from"], "veltrane@example.com");
    EXPECT_EQ(mail["rcpt_tos"], nlohmann::json::array({"ops@example.com", "seo@example.org"}));

    EXPECT_EQ(mail["subject"], "Veltrane: Café Ünïcode: 2 lost, 1 nofollow, 1 rank-drop");
    const std::string raw = mail["raw"];
    EXPECT_NE(raw.find("\r\nSubject: =?UTF-8?B?"), std::string::npos);
    EXPECT_EQ(raw.find(kPassword), std::string::npos);
    EXPECT_TRUE(mail["date_valid"].get<bool>()) << mail["headers"]["Date"];
    EXPECT_TRUE(
        std::regex_match(mail["headers"]["Message-ID"].get<std::string>(), std::regex(R"(<[^<>@\s]+@example\.com>)")))
        << mail["headers"]["Message-ID"];
    EXPECT_EQ(mail["headers"]["MIME-Version"], "1.0");
    EXPECT_EQ(mail["content_type"], "multipart/alternative");

    std::string text = mail["text"];
    std::erase(text, '\r'); // the part travels with CR LF line ends
    for (const char* line : {"\nlost (2)\n  lost: https://a.example/x?a=1&b=2 (200 → 404)\n  lost: https://c.example/ "
                             "(was 200)\n",
                             "\nnofollow (1)\n  nofollow: https://b.example/<script> (follow → nofollow)\n",
                             "\nrank-drop (1)\n  rank-drop: seo tools·us·example.com (3 → 9)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_LT(text.find("lost (2)"), text.find("nofollow (1)"));
    EXPECT_LT(text.find("nofollow (1)"), text.find("rank-drop (1)"));

    const std::string html = mail["html"];
    std::size_t tables = 0;
    for (std::size_t at = html.find("<table"); at != std::string::npos; at = html.find("<table", at + 1))
        ++tables;
    EXPECT_EQ(tables, 3u);
    EXPECT_NE(html.find(R"(<a href="https://a.example/x?a=1&amp;b=2">https://a.example/x?a=1&amp;b=2</a>)"),
              std::string::npos);
    EXPECT_NE(html.find("https://b.example/&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("<td>seo tools·us·example.com</td>"), std::string::npos); // a phrase is no link
}

// A file beside the text: multipart/mixed around the two parts, the bytes back exactly (line
// ends, NUL and high bytes are no text to convert), over more than one base64 line.
TEST_F(AlertMailTest, AttachmentArrivesByteForByteBesideBothParts) {
    const auto server = StartServer("starttls");
    std::string bytes = "%PDF-1.4\n\r\n";
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i % 256);
    bytes += "\n.\r\n.\n%%EOF";
    MailContent content;
    content.subject = "Veltrane: shop: report for December 2026";
    content.text = "The report is attached.\n";
    content.html = "<p>The report is attached.</p>\n";
    content.attachments.push_back({"veltrane-report-shop-2026-12-01.pdf", "application/pdf", bytes});
    const Delivery delivery = SendMail(Channel("smtp://localhost:" + std::to_string(server->port())), content);
    ASSERT_TRUE(delivery.delivered) << delivery.error;

    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    const nlohmann::json& mail = messages[0];
    EXPECT_EQ(mail["content_type"], "multipart/mixed");
    EXPECT_EQ(mail["rcpt_tos"], nlohmann::json::array({"ops@example.com", "seo@example.org"}));
    EXPECT_EQ(mail["subject"], content.subject);
    EXPECT_NE(mail["text"].get<std::string>().find("The report is attached."), std::string::npos);
    EXPECT_NE(mail["html"].get<std::string>().find("<p>The report is attached.</p>"), std::string::npos);
    ASSERT_EQ(mail["attachments"].size(), 1u);
    const nlohmann::json& file = mail["attachments"][0];
    EXPECT_EQ(file["name"], "veltrane-report-shop-2026-12-01.pdf");
    EXPECT_EQ(file["type"], "application/pdf");
    EXPECT_EQ(file["transfer_encoding"], "base64");
    EXPECT_EQ(Slurp(file["file"].get<std::string>()), bytes);
}

TEST_F(AlertMailTest, RefusedLoginFailsWithoutShowingThePassword) {
    const auto server = StartServer("starttls");
    MailChannel channel = Channel("smtp://localhost:" + std::to_string(server->port()));
    channel.password = "Wr0ng-" + std::string(kPassword);
    std::string printed;
    const Delivery delivery = Send(channel, SampleBatch("p"), printed);
    EXPECT_FALSE(delivery.delivered);
    EXPECT_NE(delivery.error.find("localhost"), std::string::npos) << delivery.error;
    EXPECT_EQ(delivery.error.find(channel.password), std::string::npos) << delivery.error;
    EXPECT_EQ(printed.find(channel.password), std::string::npos) << printed;
    EXPECT_TRUE(Messages().empty());
}

// The private CA comes from the channel or from VELTRANE_CA_FILE; without it the server's
// certificate is not trusted, and a file without a certificate is refused outright.
TEST_F(AlertMailTest, TheServersCertificateIsTrustedOnlyThroughThePrivateCa) {
    const auto server = StartServer("starttls");
    MailChannel channel = Channel("smtp://localhost:" + std::to_string(server->port()));
    channel.caFile.clear();
    Delivery delivery = SendAlertMail(channel, SampleBatch("p"));
    EXPECT_FALSE(delivery.delivered);
    EXPECT_NE(delivery.error.find("certificate"), std::string::npos) << delivery.error;
    EXPECT_TRUE(Messages().empty());

    const std::filesystem::path notCertificates = folder_.path() / "empty.pem";
    std::ofstream(notCertificates) << "no certificate here\n";
    channel.caFile = notCertificates.string();
    delivery = SendAlertMail(channel, SampleBatch("p"));
    EXPECT_FALSE(delivery.delivered);
    EXPECT_NE(delivery.error.find("holds no PEM certificate"), std::string::npos) << delivery.error;

    channel.caFile.clear();
    ::setenv("VELTRANE_CA_FILE", certificates_.caFile.c_str(), 1);
    delivery = SendAlertMail(channel, SampleBatch("p"));
    ::unsetenv("VELTRANE_CA_FILE");
    EXPECT_TRUE(delivery.delivered) << delivery.error;
    EXPECT_EQ(Messages().size(), 1u);
}

// A server that offers no STARTTLS gets no mail on smtp://, unless plain SMTP to loopback
// is asked for.
TEST_F(AlertMailTest, SmtpWithoutStartTlsIsRefusedUnlessInsecureToLoopback) {
    const auto server = StartServer("none");
    MailChannel channel = Channel("smtp://127.0.0.1:" + std::to_string(server->port()));
    Delivery delivery = SendAlertMail(channel, SampleBatch("p"));
    EXPECT_FALSE(delivery.delivered);
    EXPECT_NE(delivery.error.find("TLS"), std::string::npos) << delivery.error;
    EXPECT_TRUE(Messages().empty());

    channel.insecure = true;
    delivery = SendAlertMail(channel, SampleBatch("p"));
    ASSERT_TRUE(delivery.delivered) << delivery.error;
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0]["encrypted"].get<bool>());
    EXPECT_TRUE(messages[0]["auth"]["password_ok"].get<bool>());
}

// smtps:// is TLS from the first byte; a long subject of two-byte characters is cut into
// encoded words between characters and reads back whole.
TEST_F(AlertMailTest, SmtpsDeliversALongNonAsciiSubjectWhole) {
    const auto server = StartServer("implicit");
    std::string project;
    for (int i = 0; i < 60; ++i)
        project += i % 7 == 0 ? "a" : "é";
    const Delivery delivery =
        SendAlertMail(Channel("smtps://localhost:" + std::to_string(server->port())), SampleBatch(project));
    ASSERT_TRUE(delivery.delivered) << delivery.error;
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0]["encrypted"].get<bool>());
    EXPECT_EQ(messages[0]["subject"], "Veltrane: " + project + ": 2 lost, 1 nofollow, 1 rank-drop");
    const std::string raw = messages[0]["raw"];
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    for (std::size_t start = 0, end; start < head.size(); start = end + 2) {
        end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        EXPECT_LE(end - start, 78u) << head.substr(start, end - start);
    }
}

TEST(AlertMailChannel, ChannelsThatCannotBeUsedAreRefusedBeforeConnecting) {
    struct Case {
        MailChannel channel;
        std::string says;
    };
    const MailChannel good{
        "smtp://mail.example.com:587", "u", "secret-pw", "a@example.com", {"b@example.com"}, false, ""};
    auto with = [&good](auto change) {
        MailChannel channel = good;
        change(channel);
        return channel;
    };
    const std::vector<Case> cases = {
        {with([](MailChannel& c) { c.insecure = true; }), "relay on this machine only, and mail.example.com"},
        {with([](MailChannel& c) { c.smtpUrl = "smtp://10.1.2.3", c.insecure = true; }), "10.1.2.3 is not one"},
        {with([](MailChannel& c) { c.smtpUrl = "smtp://127.0.0.1.example.com", c.insecure = true; }), "is not one"},
        {with([](MailChannel& c) { c.smtpUrl = "https://mail.example.com"; }), "not https://"},
        {with([](MailChannel& c) { c.smtpUrl = "smtp://u:secret-pw@mail.example.com"; }), "holds a user or password"},
        {with([](MailChannel& c) { c.from = "nobody"; }), "sender is not a mail address"},
        {with([](MailChannel& c) { c.to = {}; }), "no recipient"},
        {with([](MailChannel& c) {
             c.to = {"b@example.com", "x@y\r\nBcc: z@w"};
         }),
         "not a mail address"},
        {with([](MailChannel& c) { c.password.clear(); }), "no password for the SMTP user u"},
    };
    for (const Case& c : cases) {
        const Delivery delivery = SendAlertMail(c.channel, SampleBatch("p"));
        EXPECT_FALSE(delivery.delivered) << c.says;
        EXPECT_NE(delivery.error.find(c.says), std::string::npos) << delivery.error;
        EXPECT_EQ(delivery.error.find("secret-pw"), std::string::npos) << delivery.error;
    }
    for (const char* loopback :
         {"smtp://localhost:2525", "smtp://127.0.0.1", "smtp://[::1]:25", "smtp://relay.localhost"})
        EXPECT_EQ(MailChannelProblem(with([loopback](MailChannel& c) { c.smtpUrl = loopback, c.insecure = true; })), "")
            << loopback;
}

} // namespace
} // namespace veltrane
