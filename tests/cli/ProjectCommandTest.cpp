// `veltrane project add|edit|show|list|remove` as typed: every field comes back as given, an
// edit changes only what it names, and a value that cannot be used is refused as a usage
// error with what it should be, storing nothing and repeating no password typed by mistake.

#include "VeltraneProgram.h"

#include "PythonServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace veltrane {
namespace {

class ProjectCommandTest : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder_.path() / "links.txt") << "http://blog.example/post-1\n";
        std::ofstream(folder_.path() / "phrases.txt") << "red shoes\nblue hats\n";
    }
    std::string File(const std::string& name) const { return (folder_.path() / name).string(); }
    // The projects live in the default history, under the folder's XDG_DATA_HOME.
    ProgramRun Project(std::vector<std::string> args, const std::string& name) {
        args.insert(args.begin(), "project");
        return RunVeltrane(folder_.path(), args, name);
    }
    // `project show NAME` as field: value.
    std::map<std::string, std::string> Shown(const std::string& project) {
        const ProgramRun show = Project({"show", project}, "show");
        EXPECT_EQ(show.status, 0) << show.err;
        std::map<std::string, std::string> fields;
        std::istringstream lines(show.out);
        for (std::string line; std::getline(lines, line);)
            fields[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
        return fields;
    }

    ScratchFolder folder_{"veltrane-project-command"};
};

TEST_F(ProjectCommandTest, AddEditShowListRemoveRoundTrip) {
    const ProgramRun add =
        Project({"add", "Shop ü", "--site", "https://shop.example/", "--list", File("links.txt"), "--phrases",
                 File("phrases.txt"), "--no-details", "--workers", "8", "--per-host", "3", "--each-page", "--domain",
                 "www.Shop.example", "--competitor", "a.example", "--competitor", "b.example", "--market", "us:en",
                 "--market", "de:de:mobile:Berlin, Germany", "--depth", "50", "--search", "serpapi", "--every", "weekly@Monday@07:30", "--rule", "anchor", "--rule", "rank-drop=5",
                 "--no-rule", "recovered", "--mail-to", "ops@example.com", "--mail-to", "seo@example.org",
                 "--mail-from", "veltrane@example.com", "--smtp", "smtps://mail.example.com:465", "--smtp-user",
                 "alerts", "--webhook", "https://hooks.example/x?team=7", "--webhook-format", "discord", "--report",
                 "monthly", "--report-to", "client@shop.example"},
                "add");
    ASSERT_EQ(add.status, 0) << add.err;
    const std::map<std::string, std::string> added = Shown("Shop ü");
    const std::map<std::string, std::string> expected = {
        {"name", "Shop ü"},
        {"site", "https://shop.example/"},
        {"links", File("links.txt")},
        {"details", "off"},
        {"workers", "8"},
        {"per-host", "3"},
        {"same-domain", "off"},
        {"phrases", "red shoes | blue hats"},
        {"sources", "authority=toolbar search=serpapi links=page"},
        {"domain", "shop.example"},
        {"competitors", "a.example b.example"},
        {"markets", "us:en:desktop de:de:mobile:Berlin, Germany"},
        {"depth", "50"},
        {"every", "weekly@mon@07:30"},
        {"rules", "lost nofollow noindex redirect anchor rank-drop=5 rank-top=10"},
        {"mail-to", "ops@example.com seo@example.org"},
        {"mail-from", "veltrane@example.com"},
        {"smtp", "smtps://mail.example.com:465"},
        {"smtp-user", "alerts"},
        {"webhook", "https://hooks.example/x?team=7"},
        {"webhook-format", "discord"},
        {"report", "monthly"},
        {"report-to", "client@shop.example"}};
    EXPECT_EQ(added, expected);

    // An edit changes what it names: a repeatable option given once replaces the list, the
    // link index replaces the file, and the webhook goes.
    const ProgramRun edit = Project({"edit", "Shop ü", "--every", "6h", "--mail-to", "night@example.net", "--no-webhook",
                                     "--no-rule", "anchor", "--details", "--links", "moz"},
                                    "edit");
    ASSERT_EQ(edit.status, 0) << edit.err;
    std::map<std::string, std::string> edited = expected;
    edited["every"] = "6h";
    edited["mail-to"] = "night@example.net";
    edited["webhook"] = "";
    edited["rules"] = "lost nofollow noindex redirect rank-drop=5 rank-top=10";
    edited["details"] = "on";
    edited["links"] = "the link index (moz)";
    edited["sources"] = "authority=toolbar search=serpapi links=moz";
    EXPECT_EQ(Shown("Shop ü"), edited);

    ASSERT_EQ(Project({"add", "second", "--site", "http://second.example/"}, "add-second").status, 0);
    const ProgramRun list = Project({"list", "--format", "json"}, "list");
    ASSERT_EQ(list.status, 0) << list.err;
    const nlohmann::json rows = nlohmann::json::parse(list.out);
    ASSERT_EQ(rows.size(), 2u) << list.out;
    EXPECT_EQ(rows[0]["name"], "Shop ü");
    EXPECT_EQ(rows[0]["channels"], "mail");
    EXPECT_EQ(rows[0]["phrases"], 2);
    EXPECT_EQ(rows[0]["report"], "monthly");
    EXPECT_EQ(rows[0]["report_to"], "client@shop.example");
    EXPECT_EQ(rows[1]["name"], "second");
    EXPECT_EQ(rows[1]["channels"], "");
    EXPECT_EQ(rows[1]["report"], "");

    // Weekly to two, then none: --no-report takes the recipients along.
    ASSERT_EQ(Project({"edit", "Shop ü", "--report", "weekly", "--report-to", "a@shop.example", "--report-to",
                       "b@shop.example"},
                      "edit-report")
                  .status,
              0);
    EXPECT_EQ(Shown("Shop ü")["report"], "weekly");
    EXPECT_EQ(Shown("Shop ü")["report-to"], "a@shop.example b@shop.example");
    ASSERT_EQ(Project({"edit", "Shop ü", "--no-report"}, "edit-no-report").status, 0);
    edited["report"] = "";
    edited["report-to"] = "";
    EXPECT_EQ(Shown("Shop ü"), edited);

    const ProgramRun again = Project({"add", "second", "--site", "http://other.example/"}, "add-again");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;

    ASSERT_EQ(Project({"remove", "Shop ü"}, "remove").status, 0);
    for (const std::string action : {"show", "remove", "run", "test-alert", "edit"}) {
        const ProgramRun gone = Project({action, "Shop ü"}, "gone-" + action);
        EXPECT_EQ(gone.status, 1) << action;
        EXPECT_NE(gone.err.find("no project called Shop ü"), std::string::npos) << action << ": " << gone.err;
    }
    const ProgramRun left = Project({"list"}, "left");
    EXPECT_EQ(left.out, "name,site,links,phrases,every,rules,channels,alerts,unsent\r\n"
                        "second,http://second.example/,\"\",0,\"\",lost recovered nofollow noindex redirect "
                        "rank-drop=3 rank-top=10,\"\",0,0\r\n");
}

TEST_F(ProjectCommandTest, UnusableOptionsAreUsageErrorsThatStoreNothing) {
    struct Case {
        std::vector<std::string> args; // after "project"
        std::string says;
    };
    const std::vector<std::string> add = {"add", "p", "--site", "http://shop.example/"};
    const auto adding = [&add](std::vector<std::string> more) {
        std::vector<std::string> args = add;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<Case> cases = {
        {adding({"--every", "0h"}), "--every takes Nh (1 to 720 hours), daily@HH:MM or weekly@DAY@HH:MM"},
        {adding({"--every", "daily@24:00"}), "not: daily@24:00"},
        {adding({"--every", "weekly@funday@07:00"}), "not: weekly@funday@07:00"},
        {adding({"--rule", "bogus"}), "no alert rule is called 'bogus' (the rules are lost, recovered"},
        {adding({"--rule", "lost=3"}), "the rule lost takes no number"},
        {adding({"--rule", "rank-drop=0"}), "takes a whole number from 1 to 100, not: 0"},
        {adding({"--no-rule", "rank-top=3"}), "--no-rule takes a rule without a number"},
        {adding({"--mail-to", "nobody"}), "--mail-to needs a mail address, not: nobody"},
        {adding({"--mail-to", "a@b.example", "--mail-to", "x@y\r\nBcc: z@w"}), "--mail-to needs a mail address"},
        {adding({"--mail-from", "a b@c.example"}), "--mail-from needs a mail address"},
        {adding({"--mail-to", "a@b.example"}), "mail to a@b.example needs --smtp and --mail-from"},
        {adding({"--smtp", "smtp://alerts:pw-in-url1@mail.example.com"}),
         "--smtp takes no user or password in its address; the user goes in --smtp-user"},
        {adding({"--smtp", "smtp://alerts:pw-in-url2@mail.example.com:99999"}), "takes no user or password"},
        {adding({"--smtp", "smtpx://alerts:pw-in-url3@mail.example.com"}), "of the form smtp://HOST[:PORT]"},
        {adding({"--smtp", "https://mail.example.com"}), "not: https://mail.example.com"},
        {adding({"--smtp", "smtp://mail.example.com:0"}), "--smtp has no port 1 to 65535"},
        {adding({"--smtp-password", "pw-in-option"}), "unknown option for project: --smtp-password"},
        {adding({"--webhook", "ftp://hooks.example/"}), "--webhook needs an address of the form https://"},
        {adding({"--webhook", "https://user:token-in-url@hooks.example/"}),
         "--webhook takes no user or password in its address"},
        {adding({"--webhook-format", "xml"}), "--webhook-format takes json, slack or discord, not: xml"},
        {adding({"--report", "daily"}), "--report takes monthly or weekly, not: daily"},
        {adding({"--report", "monthly"}), "--report needs --report-to ADDR"},
        {adding({"--report", "weekly", "--report-to", "c@d.example"}),
         "the report to c@d.example needs --smtp and --mail-from"},
        {adding({"--report-to", "nobody"}), "--report-to needs a mail address, not: nobody"},
        {adding({"--list", "links.txt", "--links", "moz"}), "--list and --links both name the link list"},
        {adding({"--list", "missing.csv"}), "--list: no such file: missing.csv"},
        {adding({"--phrases", "empty.txt"}), "--phrases: no keyword phrases in "},
        {adding({"--workers", "0"}), "--workers takes a whole number from 1 to 1000"},
        {adding({"--depth", "1001"}), "--depth must be 10, 20, 30, 50 or 100, not: 1001"},
        {adding({"--depth", "40"}), "--depth must be 10, 20, 30, 50 or 100, not: 40"},
        {adding({"--domain", "co.uk"}), "--domain: 'co.uk' is a public suffix"},
        {adding({"--competitor", "a b.example"}), "--competitor: not a domain: 'a b.example'"},
        {adding({"--market", "usa"}), "not a market (GL:HL[:DEVICE[:LOCATION]]): 'usa'"},
        {adding({"--domain", "shop.example"}), "a project that tracks ranks (--domain) asks a search service: give "
                                               "--search serpapi or --search serper"},
        {adding({"--domain", "shop.example", "--search", "serper", "--market", "us:en:mobile"}),
         "Serper searches as a desktop only, not mobile (us:en:mobile)"},
        {adding({"extra"}), "project add and edit take one name, then options: extra"},
        {{"add", "p"}, "a new project needs --site"},
        {{"add", "p", "--site", "shop"}, "--site needs a site address (http or https, with a host), not: shop"},
        {{"add", "-p", "--site", "http://shop.example/"}, "a project name cannot start with '-'"},
        {{"add", "a/b", "--site", "http://shop.example/"}, "without control characters or '/'"},
        {{"add"}, "project add needs a project name"},
        {{"run"}, "project run takes one project name"},
        {{"list", "p"}, "project list takes no name"},
        {{"rename", "p"}, "unknown project command: rename"},
        {{"show", "p", "--fail-on-alert"}, "unknown option for project: --fail-on-alert"},
    };
    std::ofstream(folder_.path() / "empty.txt") << "\n\n";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
        // Relative file names as a user types them, from the folder the program runs in.
        std::vector<std::string> args = c.args;
        for (std::string& arg : args)
            if (arg == "links.txt" || arg == "empty.txt") arg = File(arg);
        const ProgramRun refused = Project(args, "case-" + std::to_string(++n));
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        for (const char* secret : {"pw-in-url", "token-in-url", "pw-in-option"})
            EXPECT_EQ(refused.err.find(secret), std::string::npos) << refused.err;
    }
    const ProgramRun list = Project({"list"}, "list");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "name,site,links,phrases,every,rules,channels,alerts,unsent\r\n");

    // A refused edit leaves the stored project as it was.
    ASSERT_EQ(Project({"add", "p", "--site", "http://shop.example/", "--every", "daily@06:00"}, "add").status, 0);
    const std::map<std::string, std::string> before = Shown("p");
    const ProgramRun edit = Project({"edit", "p", "--every", "12h", "--mail-to", "ops@example.com"}, "edit");
    EXPECT_EQ(edit.status, 2);
    EXPECT_NE(edit.err.find("needs --smtp and --mail-from"), std::string::npos) << edit.err;
    EXPECT_EQ(Shown("p"), before);
    // A domain checked with the stored project's search (the search page), and with the one given.
    const ProgramRun rank = Project({"edit", "p", "--domain", "shop.example"}, "edit-rank");
    EXPECT_EQ(rank.status, 2);
    EXPECT_NE(rank.err.find("(--domain) asks a search service"), std::string::npos) << rank.err;
    EXPECT_EQ(Shown("p"), before);
    EXPECT_EQ(Project({"edit", "p", "--domain", "shop.example", "--search", "serper"}, "edit-serper").status, 0);
    EXPECT_EQ(Project({"edit", "p", "--search", "page"}, "edit-page").status, 2) << "the domain needs an API still";
    EXPECT_EQ(Project({"edit", "p", "--search", "page", "--no-domain"}, "edit-off").status, 0);
}

} // namespace
} // namespace veltrane
