// A project as a user runs it: the veltrane program against veltrane-standin, a real SMTP
// server on loopback (STARTTLS with a certificate from a CA made for the test, AUTH) and an
// HTTPS webhook receiver, with the password and the secret in the environment. What the mail
// server and the receiver got is read back from the files they saved, and the signature is
// checked with Python's own HMAC.

#include "ReferenceHmac.h"
#include "VeltraneProgram.h"

#include "PythonServer.h"
#include "StandinProcess.h"

#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "standin/Content.h"
#include "standin/RankContent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace veltrane {
namespace {

constexpr unsigned kSeed = 1;
const std::string kSite = "garden-tools-3.com";
const std::string kProject = "garden shop";
const std::string kSmtpUser = "alerts";
const std::string kSmtpPassword = "smtp-Pa55-4h7q-x";
const std::string kWebhookSecret = "hook-S3cret-8c2m-y";

struct Post {
    nlohmann::json body;
    std::string rawBody;
    std::string signature; // the X-Veltrane-Signature header's value
};

// A header's value in the lines the receiver saved ("Name: value"), its name in any case.
std::string HeaderValue(const std::string& head, const std::string& name) {
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lower(line).starts_with(lower(name) + ": ")) return line.substr(name.size() + 2);
    }
    return {};
}

// The processes whose command line holds one of the secrets, but for the test's mail server,
// which is given its user's password on its own, and the tests' own signature checks.
std::vector<std::string> CommandLinesHolding(const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = Slurp(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        for (const std::string& secret : secrets)
            if (line.find(secret) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

class ProjectEndToEndTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        certificateFolder_ = std::make_unique<ScratchFolder>("veltrane-project-ca");
        certificates_ = MakeTestCertificates(certificateFolder_->path());
    }
    static void TearDownTestSuite() { certificateFolder_.reset(); }

    void SetUp() override {
        ASSERT_EQ(certificates_.error, "");
        smtp_ = StartSmtpServer(mail_.path(), "starttls", certificates_, kSmtpUser, kSmtpPassword, servers_.path());
        ASSERT_NE(smtp_->port(), 0) << smtp_->error();
        StartReceiver(0);
        ASSERT_NE(hookPort_, 0);
    }

    // The receiver on port (0: any), saving into the same folder as before.
    void StartReceiver(int port) {
        receiver_ = std::make_unique<PythonServer>(
            "https_receiver.py",
            std::vector<std::string>{"--out", hooks_.path().string(), "--cert", certificates_.serverCert.string(),
                                     "--key", certificates_.serverKey.string(), "--port", std::to_string(port)},
            servers_.path());
        ASSERT_NE(receiver_->port(), 0) << receiver_->error();
        hookPort_ = receiver_->port();
    }

    std::string Db() const { return (folder_.path() / "history.sqlite").string(); }

    std::vector<std::string> AddArgs() const {
        return {"project",     "add",
                kProject,      "--site",
                kSite,         "--list",
                ExportFile(),  "--mail-to",
                "ops@example.com", "--mail-to",
                "seo@example.org", "--mail-from",
                "veltrane@example.com", "--smtp",
                "smtp://127.0.0.1:" + std::to_string(smtp_->port()), "--smtp-user",
                kSmtpUser,     "--webhook",
                "https://127.0.0.1:" + std::to_string(hookPort_) + "/hooks/veltrane", "--db",
                Db()};
    }

    // The stand-in's backlink export of the site, as a user saves it.
    std::string ExportFile() const { return (folder_.path() / "ahrefs.csv").string(); }
    void SaveExport() {
        const std::string bytes = DownloadPage(standin_.url("/backlinks/ahrefs.csv?p=" + kSite));
        ASSERT_FALSE(bytes.empty());
        std::ofstream(ExportFile(), std::ios::binary) << bytes;
    }

    // Runs veltrane with the secrets in its environment, looking at every process's command
    // line while it runs; keeps what it printed for the check that no secret is in it.
    ProgramRun Run(const std::vector<std::string>& args, const std::string& name, EnvironmentChanges trust = {}) {
        if (trust.empty()) trust = {"VELTRANE_CA_FILE=" + certificates_.caFile.string()};
        EnvironmentChanges more = {"VELTRANE_PAGERANK_HOST=" + standin_.hostPort(),
                                   "VELTRANE_SMTP_PASSWORD=" + kSmtpPassword,
                                   "VELTRANE_WEBHOOK_SECRET=" + kWebhookSecret};
        more.insert(more.end(), trust.begin(), trust.end());
        ChildProcess program(VELTRANE_PROGRAM_PATH, args, folder_.path(), name,
                             ProgramEnvironment(folder_.path(), more));
        int status = 0;
        while (::waitpid(program.pid, &status, WNOHANG) == 0) {
            for (const std::string& line : CommandLinesHolding({kSmtpPassword, kWebhookSecret}))
                secretLines_.insert(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), program.Stdout(),
                       program.Stderr()};
        printed_ += run.out + run.err;
        return run;
    }

    std::vector<nlohmann::json> Mails() const {
        std::vector<nlohmann::json> mails;
        for (const auto& file : SavedFiles(mail_.path(), "message-"))
            mails.push_back(nlohmann::json::parse(std::ifstream(file)));
        return mails;
    }

    std::vector<Post> Posts() const {
        std::vector<Post> posts;
        for (const auto& file : SavedFiles(hooks_.path(), "post-")) {
            const std::string n = file.stem().string().substr(5); // post-N
            Post post;
            post.rawBody = Slurp(file);
            post.body = nlohmann::json::parse(post.rawBody, nullptr, false);
            post.signature = HeaderValue(Slurp(hooks_.path() / ("head-" + n + ".txt")), "X-Veltrane-Signature");
            posts.push_back(std::move(post));
        }
        return posts;
    }

    void ExpectSignedBySecret(const Post& post) {
        EXPECT_EQ(post.signature, "sha256=" + ReferenceHmac(kWebhookSecret, post.rawBody, servers_.path()));
    }

    // The project's row of `project list --format json`.
    nlohmann::json Listed() {
        const ProgramRun list = Run({"project", "list", "--format", "json", "--db", Db()}, "list");
        EXPECT_EQ(list.status, 0) << list.err;
        const nlohmann::json rows = nlohmann::json::parse(list.out, nullptr, false);
        return rows.is_array() && rows.size() == 1 ? rows[0] : nlohmann::json();
    }

    void Change(const std::string& page, const std::string& to) {
        const std::string answer =
            DownloadPage(standin_.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

    // No secret in anything the program printed, in any file it wrote (the store, its
    // settings), or on any command line while it ran.
    void ExpectNoSecretLeft() {
        for (const std::string& secret : {kSmtpPassword, kWebhookSecret}) {
            EXPECT_EQ(printed_.find(secret), std::string::npos) << secret;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
                if (!entry.is_regular_file()) continue;
                EXPECT_EQ(Slurp(entry.path()).find(secret), std::string::npos) << entry.path() << ": " << secret;
            }
        }
        EXPECT_TRUE(secretLines_.empty()) << (secretLines_.empty() ? std::string() : *secretLines_.begin());
    }

    static inline std::unique_ptr<ScratchFolder> certificateFolder_;
    static inline TestCertificates certificates_;
    ScratchFolder folder_{"veltrane-project"}; // the program's: its store, settings and output
    ScratchFolder servers_{"veltrane-project-servers"};
    ScratchFolder mail_{"veltrane-project-mail"};
    ScratchFolder hooks_{"veltrane-project-hooks"};
    StandinProcess standin_{kSeed};
    std::unique_ptr<PythonServer> smtp_;
    std::unique_ptr<PythonServer> receiver_;
    int hookPort_ = 0;
    std::string printed_;
    std::set<std::string> secretLines_;
};

std::string HostOf(const std::string& url) {
    const std::size_t start = url.find("://") + 3;
    std::string host = url.substr(start, url.find_first_of(":/", start) - start);
    return host.starts_with("www.") ? host.substr(4) : host;
}

// Two pages of the first run with a followed text link, each the only page of its site in the
// list (so the one-page-per-site rule checks it whatever the others do).
std::vector<std::string> PagesToChange(const std::vector<std::vector<std::string>>& rows) {
    std::map<std::string, int> perHost;
    for (std::size_t r = 1; r < rows.size(); ++r)
        ++perHost[HostOf(rows[r][0])];
    std::vector<std::string> pages;
    for (std::size_t r = 1; r < rows.size() && pages.size() < 2; ++r) {
        const std::vector<std::string>& row = rows[r]; // URL, Status, ..., Rel (6), ..., Link Type (8)
        const auto page = standin::LinkingPageForUrl(kSeed, row[0]);
        if (row.size() > 8 && row[1] == "OK" && row[6].empty() && row[8] == "text" && row[0].starts_with("http://") &&
            perHost[HostOf(row[0])] == 1 && page && page->kind == standin::LinkKind::TextLink)
            pages.push_back(row[0]);
    }
    return pages;
}

// Added, run, pages changed, run again: exactly the alerts of the changes, once by mail and
// once signed by webhook. Nothing changed: nothing sent. The receiver down: the mail goes, the
// webhook's alerts wait in the outbox (exit 6) and go once with the next run after it is back.
TEST_F(ProjectEndToEndTest, AlertsOfAChangedPageGoOutOnceByMailAndWebhook) {
    SaveExport();
    const ProgramRun add = Run(AddArgs(), "add");
    ASSERT_EQ(add.status, 0) << add.err;

    const ProgramRun first = Run({"project", "run", kProject, "--fail-on-alert", "--db", Db()}, "run-1");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("the project's first, nothing to compare"), std::string::npos) << first.err;
    EXPECT_TRUE(Mails().empty());
    EXPECT_TRUE(Posts().empty());

    const ProgramRun shown = Run({"history", "show", "1", "--db", Db()}, "show-1");
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> pages = PagesToChange(CsvRows(folder_.path() / "show-1.out"));
    ASSERT_EQ(pages.size(), 2u) << shown.out;
    const std::string& lost = pages[0];
    const std::string& nofollow = pages[1];
    Change(lost, "nolink");
    Change(nofollow, "nofollow");

    const ProgramRun second = Run({"project", "run", kProject, "--fail-on-alert", "--db", Db()}, "run-2");
    EXPECT_EQ(second.status, 4) << second.err; // alerts fired, all delivered
    EXPECT_NE(second.err.find(": 2 alerts raised; mail: 2 delivered; webhook: 2 delivered\n"), std::string::npos)
        << second.err;
    std::vector<nlohmann::json> mails = Mails();
    ASSERT_EQ(mails.size(), 1u) << second.err;
    const nlohmann::json& mail = mails[0];
    EXPECT_TRUE(mail["encrypted"].get<bool>());
    EXPECT_EQ(mail["auth"]["login"], kSmtpUser);
    EXPECT_TRUE(mail["auth"]["password_ok"].get<bool>());
    EXPECT_EQ(mail["mail_from"], "veltrane@example.com");
    EXPECT_EQ(mail["rcpt_tos"], nlohmann::json::array({"ops@example.com", "seo@example.org"}));
    EXPECT_EQ(mail["subject"], "Veltrane: " + kProject + ": 1 lost, 1 nofollow");
    EXPECT_EQ(mail["content_type"], "multipart/alternative");
    const std::string text = mail["text"], html = mail["html"];
    EXPECT_LT(text.find("lost (1)"), text.find("nofollow (1)")) << text;
    for (const std::string& page : pages) {
        EXPECT_NE(text.find(page), std::string::npos) << text;
        EXPECT_NE(html.find("<a href=\"" + page + "\">"), std::string::npos) << html;
    }

    std::vector<Post> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    const nlohmann::json expected = {
        {"project", kProject},
        {"site", kSite},
        {"run", 2},
        {"previous_run", 1},
        {"alerts",
         {{{"rule", "lost"}, {"subject", lost}, {"old", "OK"}, {"new", "Link Not Found"}},
          {{"rule", "nofollow"}, {"subject", nofollow}, {"old", ""}, {"new", "nofollow"}}}}};
    EXPECT_EQ(posts[0].body, expected);
    ExpectSignedBySecret(posts[0]);

    const ProgramRun third = Run({"project", "run", kProject, "--fail-on-alert", "--db", Db()}, "run-3");
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.err.find("against run 2: no changes"), std::string::npos) << third.err;
    EXPECT_NE(third.err.find(": 0 alerts raised\n"), std::string::npos) << third.err;
    EXPECT_EQ(Mails().size(), 1u);
    EXPECT_EQ(Posts().size(), 1u);

    // The receiver down while the lost link comes back: the mail goes, the webhook's alert
    // waits; an undelivered alert says more than a fired one.
    const int port = hookPort_;
    receiver_.reset();
    Change(lost, "restore");
    const ProgramRun fourth = Run({"project", "run", kProject, "--fail-on-alert", "--db", Db()}, "run-4");
    EXPECT_EQ(fourth.status, 6) << fourth.err;
    EXPECT_NE(fourth.err.find("wait in the outbox"), std::string::npos) << fourth.err;
    EXPECT_NE(fourth.err.find(": 1 alert raised; mail: 1 delivered; webhook: 1 waiting in the outbox\n"),
              std::string::npos)
        << fourth.err;
    mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1]["subject"], "Veltrane: " + kProject + ": 1 recovered");
    EXPECT_EQ(Listed()["unsent"], 1);

    StartReceiver(port);
    const ProgramRun fifth = Run({"project", "run", kProject, "--db", Db()}, "run-5");
    EXPECT_EQ(fifth.status, 0) << fifth.err;
    EXPECT_NE(fifth.err.find(": 0 alerts raised; webhook: 1 delivered\n"), std::string::npos) << fifth.err;
    posts = Posts();
    ASSERT_EQ(posts.size(), 2u) << fifth.err;
    EXPECT_EQ(posts[1].body["run"], 4);
    EXPECT_EQ(posts[1].body["previous_run"], 3);
    EXPECT_EQ(posts[1].body["alerts"],
              nlohmann::json::array({{{"rule", "recovered"}, {"subject", lost}, {"old", "Link Not Found"}, {"new", "OK"}}}));
    ExpectSignedBySecret(posts[1]);
    EXPECT_EQ(Mails().size(), 2u); // the mail of run 4 went then, and not again
    EXPECT_EQ(Listed()["unsent"], 0);

    const ProgramRun sixth = Run({"project", "run", kProject, "--db", Db()}, "run-6");
    EXPECT_EQ(sixth.status, 0) << sixth.err;
    EXPECT_EQ(Posts().size(), 2u);
    EXPECT_EQ(Mails().size(), 2u);
    ExpectNoSecretLeft();
}

// Where the stand-in of that seed puts a domain (its host or a subdomain) for the phrase in
// us:en:desktop, within the depth; 0 when it does not.
int GeneratorPosition(unsigned seed, const std::string& phrase, const std::string& domain, std::size_t depth) {
    const auto results = standin::RankedResults(seed, phrase, RankMarket{}, "127.0.0.1:1");
    for (std::size_t i = 0; i < results.size() && i < depth; ++i) {
        const std::string host = HostOf(results[i].link);
        if (host == domain || host.ends_with("." + domain)) return static_cast<int>(i + 1);
    }
    return 0;
}

// A project that tracks a domain and two competitors for two phrases, run against one
// stand-in and then against one whose results moved (another seed): each rank rule raises
// exactly its alert, by mail and by webhook; run again with nothing moved, nothing is sent.
TEST_F(ProjectEndToEndTest, RankAlertsOfMovedResultsGoOutOnce) {
    const std::string domain = "garden-tools.localhost";
    const std::string climber = "garden-tools-online.localhost"; // overtakes it
    const std::string faller = "garden-tools-life.localhost";    // falls below it: no alert
    const std::string phrase = "garden tools", other = "garden tools online";
    // What the two seeds serve, and so what the alerts below are made of.
    const std::vector<std::tuple<std::string, std::string, int, int>> generator = {
        {phrase, domain, 5, 9}, {phrase, climber, 14, 3}, {phrase, faller, 1, 27},
        {other, domain, 0, 0},  {other, climber, 9, 1},   {other, faller, 0, 0}};
    for (const auto& [p, d, first, second] : generator) {
        ASSERT_EQ(GeneratorPosition(1, p, d, 30), first) << p << " " << d;
        ASSERT_EQ(GeneratorPosition(2, p, d, 30), second) << p << " " << d;
    }
    std::ofstream(folder_.path() / "phrases.txt") << phrase << "\n" << other << "\n";
    std::vector<std::string> add = AddArgs();
    add.erase(add.begin() + 5, add.begin() + 7); // no link list: the phrases alone
    const std::vector<std::string> tracking = {
        "--phrases", (folder_.path() / "phrases.txt").string(), "--domain", "www." + domain, "--competitor", faller,
        "--competitor", climber, "--market", "us:en", "--depth", "30", "--search", "serpapi", "--rule", "rank-top=5",
        "--rule", "overtaken", "--rule", "visibility-drop=50"};
    add.insert(add.end(), tracking.begin(), tracking.end());
    const EnvironmentChanges env = {"VELTRANE_CA_FILE=" + certificates_.caFile.string(),
                                    "VELTRANE_SERPAPI_KEY=veltrane-demo-key",
                                    "VELTRANE_LINK_INDEX_HOST=" + standin_.hostPort()}; // the keyword run's counts
    ASSERT_EQ(Run(add, "add", env).status, 0);
    std::optional<StandinProcess> search(std::in_place, 1u);
    const auto run = [&](const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"project", "run", kProject, "--fail-on-alert", "--serpapi-url",
                                         "http://" + search->hostPort(), "--db", Db()};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args, name, env);
    };

    const ProgramRun first = run("rank-1");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find(": rank run 2: the project's first, nothing to compare\n"), std::string::npos)
        << first.err;
    EXPECT_TRUE(Posts().empty());

    search.emplace(2u);
    const ProgramRun second = run("rank-2");
    EXPECT_EQ(second.status, 4) << second.err;
    EXPECT_NE(second.err.find(": rank run 4 against run 2: "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(": 4 alerts raised; mail: 4 delivered; webhook: 4 delivered\n"), std::string::npos)
        << second.err;
    const std::string dot = "\xC2\xB7";
    const nlohmann::json expected = {
        {"project", kProject},
        {"site", kSite},
        {"run", 4},
        {"previous_run", 2},
        {"alerts",
         {{{"rule", "rank-drop"}, {"subject", phrase + dot + "us:en:desktop" + dot + domain}, {"old", "5"}, {"new", "9"}},
          {{"rule", "rank-top"}, {"subject", phrase + dot + "us:en:desktop" + dot + domain}, {"old", "5"}, {"new", "9"}},
          {{"rule", "overtaken"}, {"subject", phrase + dot + "us:en:desktop" + dot + climber}, {"old", "14"}, {"new", "3"}},
          // 24 of 200 points over two phrases, then 10: 12.0 to 5.0, a fall of 58 %.
          {{"rule", "visibility-drop"}, {"subject", domain}, {"old", "12.0"}, {"new", "5.0"}}}}};
    std::vector<Post> posts = Posts();
    ASSERT_EQ(posts.size(), 1u) << second.err;
    EXPECT_EQ(posts[0].body, expected);
    ExpectSignedBySecret(posts[0]);
    const std::vector<nlohmann::json> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["subject"], "Veltrane: " + kProject + ": 1 rank-drop, 1 rank-top, 1 overtaken, 1 visibility-drop");

    const ProgramRun third = run("rank-3");
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.err.find(": rank run 6 against run 4: no changes\n"), std::string::npos) << third.err;
    EXPECT_NE(third.err.find(": 0 alerts raised\n"), std::string::npos) << third.err;
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Mails().size(), 1u);

    // The search page from the line cannot track ranks: said before anything runs.
    const ProgramRun page = run("rank-page", {"--search", "page"});
    EXPECT_EQ(page.status, 2) << page.err;
    EXPECT_NE(page.err.find("asks a search service"), std::string::npos) << page.err;

    // A refused search key: the rank source failed (exit 3), and a run that is not whole raises nothing.
    EnvironmentChanges refusedKey = env;
    refusedKey[1] = "VELTRANE_SERPAPI_KEY=not-the-demo-key";
    const ProgramRun refused = Run({"project", "run", kProject, "--fail-on-alert", "--serpapi-url",
                                    "http://" + search->hostPort(), "--db", Db()},
                                   "rank-refused", refusedKey);
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Mails().size(), 1u);
    ExpectNoSecretLeft();
}

// test-alert: one sample through each channel, trusting the relay's CA by --ca-file this time;
// a sample is no alert of the project.
TEST_F(ProjectEndToEndTest, TestAlertReachesTheMailServerAndTheReceiver) {
    SaveExport();
    ASSERT_EQ(Run(AddArgs(), "add").status, 0);
    const ProgramRun sample = Run({"project", "test-alert", kProject, "--ca-file", certificates_.caFile.string(),
                                   "--db", Db()},
                                  "test-alert", {"VELTRANE_CA_FILE"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_NE(sample.err.find("mail: the test alert was delivered"), std::string::npos) << sample.err;
    EXPECT_NE(sample.err.find("webhook: the test alert was delivered"), std::string::npos) << sample.err;

    const std::vector<nlohmann::json> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0]["auth"]["password_ok"].get<bool>());
    EXPECT_EQ(mails[0]["subject"], "Veltrane: " + kProject + ": 1 lost");
    const std::vector<Post> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body["project"], kProject);
    EXPECT_EQ(posts[0].body["alerts"].size(), 1u);
    ExpectSignedBySecret(posts[0]);

    const nlohmann::json listed = Listed();
    EXPECT_EQ(listed["alerts"], 0);
    EXPECT_EQ(listed["unsent"], 0);

    // Without the CA the relay's certificate is not trusted: said, and exit 6.
    const ProgramRun untrusted = Run({"project", "test-alert", kProject, "--db", Db()}, "untrusted", {"VELTRANE_CA_FILE"});
    EXPECT_EQ(untrusted.status, 6) << untrusted.err;
    EXPECT_NE(untrusted.err.find("mail: not delivered"), std::string::npos) << untrusted.err;
    EXPECT_EQ(Mails().size(), 1u);
    ExpectNoSecretLeft();
}

} // namespace
} // namespace veltrane
