// veltrane disavow over a stored run: the domains of the rows of the statuses asked for, the
// site's own and non-registrable domains refused, and merges that keep a user's file whole.

#include "ChildProcess.h"

#include "cli/Interrupt.h"
#include "core/Disavow.h"
#include "store/HistoryStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace veltrane {

namespace {

// Runs the built veltrane program as a child process and judges it by its exit code, its stderr
// and the file it writes. SetUp stores one finished run in a SQLite history, Disavow puts a
// command line together for that history, and the tests wait for the child before reading what it
// left. Config and data directories lie inside the test's folder, so the child doesn't pick up the
// user's own settings there.
struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name)
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                        "XDG_DATA_HOME=" + (folder / "data").string(), "VELTRANE_DB"}) {}
};

CheckedLink Row(std::string url, LinkStatus status) {
    CheckedLink row;
    row.url = std::move(url);
    row.checked = true;
    row.status = status;
    return row;
}

class DisavowEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        // A folder left by an earlier process with the same pid would keep its history. The run
        // stored below must get id 1, because the tests look for "from run 1 of".
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The store is a local, so it is destroyed when SetUp returns, before a test starts a
        // child on the same database.
        HistoryStore store(db_);
        const long long run = store.BeginRun(RunKind::Backlinks, "shop.test", "", "", false);
        // The first two hosts share the registrable domain bad-links.co.uk, so two rows must give
        // one domain line. fine.test is OK and no test asks for that status, so its domain must
        // stay out.
        store.AddLinkRows(run, {Row("http://spam.bad-links.co.uk/a", LinkStatus::LinkNotFound),
                                Row("http://www.bad-links.co.uk/b", LinkStatus::LinkNotFound),
                                Row("http://192.0.2.9/c", LinkStatus::LinkNotFound),
                                Row("http://blog.shop.test/self", LinkStatus::LinkNotFound),
                                Row("http://fine.test/", LinkStatus::OK),
                                Row("http://broken.test/", LinkStatus::DownloadError)});
        store.FinishRun(run, RunState::Complete);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    Program Disavow(std::vector<std::string> more, const std::string& name) {
        // The run was stored for "shop.test", while the site is given here as a URL with www: both
        // forms have to find the same run.
        std::vector<std::string> args = {"disavow", "--site", "http://www.shop.test/", "--db", db_};
        args.insert(args.end(), more.begin(), more.end());
        return Program(folder_, args, name);
    }

    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("veltrane-disavow-" + std::to_string(::getpid()));
    // Must stay below folder_: members are initialised in declaration order and this path is built
    // from it.
    const std::string db_ = (folder_ / "history.sqlite").string();
};

} // namespace

TEST_F(DisavowEndToEndTest, WritesTheDomainsOfTheRowsOfTheStatuses) {
    const auto file = folder_ / "disavow.txt";
    // One status is spelled as its title, the other in lower case with a hyphen; both forms have
    // to be accepted.
    Program run = Disavow({"--status", "Link Not Found", "--status", "download-error", "--domain", "zzz-extra.test",
                           "--url", "http://fine.test/one-page", "-o", file.string()},
                          "new");
    ASSERT_EQ(run.Wait(), kExitDone) << run.Stderr();
    const std::string text = Slurp(file);
    ASSERT_TRUE(text.starts_with("# Disavow file for shop.test\n# Written ")) << text;
    EXPECT_NE(text.find(" by veltrane from run 1 of "), std::string::npos) << text;
    // The header, then the domains sorted, then the URL.
    EXPECT_TRUE(text.ends_with("\ndomain:bad-links.co.uk\ndomain:broken.test\ndomain:zzz-extra.test\n"
                               "http://fine.test/one-page\n"))
        << text;
    // The site's own pages and the IP address are left out, and said to be.
    EXPECT_NE(run.Stderr().find("left out: shop.test is the site's own domain"), std::string::npos) << run.Stderr();
    EXPECT_NE(run.Stderr().find("left out: 192.0.2.9 is not a registrable domain"), std::string::npos) << run.Stderr();
}

TEST_F(DisavowEndToEndTest, MergeKeepsEveryLineAndASecondMergeChangesNothing) {
    const auto file = folder_ / "mine.txt";
    // The user's own file: CRLF, comments, a domain in capitals, a URL, no final line end.
    const std::string mine = "# my list\r\nDomain: Broken.test\r\n\r\nhttp://old.test/page\r\n# keep me";
    // The temporary stream closes at the end of the statement, so the child finds the whole text.
    // Binary mode keeps the CRLFs as written.
    std::ofstream(file, std::ios::binary) << mine;
    const std::vector<std::string> args = {"--status", "Link Not Found", "--status", "Download Error", "--url",
                                           "http://old.test/page", "--merge", file.string(), "-o", file.string()};
    Program first = Disavow(args, "merge1");
    ASSERT_EQ(first.Wait(), kExitDone) << first.Stderr();
    const std::string merged = Slurp(file);
    // The user's last line has no line end, so the merge must add one, in the file's own CRLF
    // style, before its block. The next check copies the 20 characters after " of " from the
    // merged text itself, so it fixes their place and length but not their value.
    ASSERT_TRUE(merged.starts_with(mine + "\r\n# Added ")) << merged;
    // Only bad-links.co.uk was lacking: broken.test and the URL are there already.
    EXPECT_TRUE(merged.ends_with(" from run 1 of " + merged.substr(merged.find(" of ") + 4, 20) +
                                 "\r\ndomain:bad-links.co.uk\r\n"))
        << merged;
    // Domains come back in file order and in lower case: "Domain: Broken.test" reads as
    // broken.test and stays ahead of the added one.
    EXPECT_EQ(DisavowedDomains(merged), (std::vector<std::string>{"broken.test", "bad-links.co.uk"}));
    Program second = Disavow(args, "merge2");
    ASSERT_EQ(second.Wait(), kExitDone) << second.Stderr();
    // Not even a second "# Added" line may appear when there is nothing to add.
    EXPECT_EQ(Slurp(file), merged);
}

TEST_F(DisavowEndToEndTest, RefusesTheOwnDomainAndNamesThatAreNoDomain) {
    const auto file = folder_ / "out.txt";
    const std::pair<const char*, const char*> cases[] = {
        {"shop.test", "cannot disavow shop.test is the site's own domain"},
        {"co.uk", "cannot disavow co.uk is not a registrable domain"},
        {"www.bad-links.co.uk", "cannot disavow www.bad-links.co.uk is not a registrable domain"},
        {"192.0.2.9", "cannot disavow 192.0.2.9 is not a registrable domain"},
    };
    for (const auto& [domain, message] : cases) {
        Program run = Disavow({"--domain", domain, "-o", file.string()}, std::string("refused-") + domain);
        EXPECT_EQ(run.Wait(), kExitUsage) << domain;
        EXPECT_NE(run.Stderr().find(message), std::string::npos) << run.Stderr();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // Without --status, --domain or --url the stored rows alone select nothing.
    Program nothing = Disavow({"-o", file.string()}, "nothing");
    EXPECT_EQ(nothing.Wait(), kExitUsage);
    EXPECT_NE(nothing.Stderr().find("nothing to disavow"), std::string::npos) << nothing.Stderr();
    // a.test is acceptable, so only the absent merge file can stop this run, and that has a
    // different exit code from a usage error.
    Program missing = Disavow({"--domain", "a.test", "--merge", (folder_ / "none.txt").string(), "-o", file.string()},
                              "missing");
    EXPECT_EQ(missing.Wait(), kExitCannotRun);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace veltrane
