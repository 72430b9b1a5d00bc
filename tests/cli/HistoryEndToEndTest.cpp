// The history as a user meets it: backlinks runs against veltrane-standin with pages changed
// in between, the change rows and the alert exit, a run killed in the middle, a store that
// is no history. On SQLite and on a throwaway PostgreSQL server.

#include "ChildProcess.h"
#include "HistoryBackends.h"
#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "core/CsvFile.h"
#include "core/RunChanges.h"
#include "core/StringTable.h"
#include "core/Url.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "net/RegistrableDomain.h"
#include "standin/Content.h"
#include "store/HistoryStore.h"
#include "store/RunRecorder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;

// veltrane with args, its output and errors in files of the folder.
struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name = "run")
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_DATA_HOME=" + (folder / "data").string(),
                        "VELTRANE_DB"}) {}
};

// Linking pages of the site that answer at once over http, by what they hold.
struct Pages {
    std::vector<std::string> withLink; // a text link to the site
    std::vector<std::string> others;
};

Pages PagesOf(const std::string& site, const std::string& hostPort) {
    Pages pages;
    for (const standin::ExportLine& line : standin::ExportLines(kSeed, site, hostPort)) {
        const auto page = standin::LinkingPageForUrl(kSeed, line.url);
        if (!line.url.starts_with("http://") || !page || page->kind == standin::LinkKind::Stall) continue;
        (page->kind == standin::LinkKind::TextLink ? pages.withLink : pages.others).push_back(line.url);
    }
    return pages;
}

class HistoryEndToEndTest : public HistoryBackendTest {
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<std::string>& lines) {
        const auto path = folder_ / name;
        std::ofstream out(path);
        for (const std::string& line : lines)
            out << line << "\n";
        return path;
    }
    std::vector<std::string> Backlinks(const std::filesystem::path& list, const std::string& site,
                                       std::vector<std::string> more, bool eachPage = true) {
        std::vector<std::string> args = {"backlinks", list.string(), "--site", site, "--db", location_,
                                         "-q",        "--pagerank-host", standin.hostPort()};
        if (eachPage) args.push_back("--each-page");
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void Change(const std::string& page, const std::string& to) {
        const std::string answer =
            DownloadPage(standin.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

    StandinProcess standin{kSeed, {"--latency-ms", "20"}};
};

TEST_P(HistoryEndToEndTest, SecondRunGivesExactlyTheChangeRowsAndTheAlert) {
    const std::string site = "garden-tools-3.com";
    const Pages pages = PagesOf(site, standin.hostPort());
    ASSERT_GE(pages.withLink.size(), 4u);
    ASSERT_GE(pages.others.size(), 2u);
    // The first list: a page that will go, three pages with links that will change, others.
    const std::string gone = pages.others[0];
    const std::string lost = pages.withLink[0], rel = pages.withLink[1], text = pages.withLink[2];
    const std::string added = pages.others[1];
    const std::vector<std::string> middle = {lost, pages.withLink[3], rel, text};
    std::vector<std::string> first = {gone};
    first.insert(first.end(), middle.begin(), middle.end());
    std::vector<std::string> second = middle;
    second.push_back(added);

    Program run1(folder_, Backlinks(Write("first.txt", first), site, {"--details", "-o", (folder_ / "1.csv").string()}), "1");
    ASSERT_EQ(run1.Wait(), 0) << Slurp(run1.err);
    Change(lost, "nolink");
    Change(rel, "nofollow");
    Change(text, "text:fresh words");

    const auto changesFile = folder_ / "changes.csv";
    Program run2(folder_,
                 Backlinks(Write("second.txt", second), site,
                           {"--details", "-o", (folder_ / "2.csv").string(), "--compare-last", "--changes",
                            changesFile.string(), "--fail-on-lost"}),
                 "2");
    ASSERT_EQ(run2.Wait(), kExitLinksLost) << Slurp(run2.err);

    // What the first run's table said of the pages that changed.
    std::map<std::string, std::vector<std::string>> before;
    for (const auto& row : CsvRows(folder_ / "1.csv"))
        before[row[0]] = row;
    ASSERT_EQ(before.at(lost)[1], "OK");
    // The PageRank that went with the link is no row of its own.
    std::vector<LinkChange> expected = {{LinkChangeKind::Lost, lost, "OK", "Link Not Found"}};
    expected.push_back({LinkChangeKind::Rel, rel, std::nullopt, "nofollow"});
    expected.push_back({LinkChangeKind::Text, text, before.at(text)[2], "fresh words"});
    expected.push_back({LinkChangeKind::New, added, std::nullopt, CsvRows(folder_ / "2.csv").back()[1]});
    expected.push_back({LinkChangeKind::Gone, gone, before.at(gone)[1], std::nullopt});
    // The lost page was its site's only link in the list.
    expected.push_back({LinkChangeKind::DomainLost, RegistrableDomain(HostOfUrl(lost)), "1", "0"});
    std::vector<std::vector<std::string>> rows = {LinkChangeTitles()};
    for (const LinkChange& change : expected)
        rows.push_back(LinkChangeCells(change));
    EXPECT_EQ(CsvRows(changesFile), rows);

    const std::string stderrText = Slurp(run2.err);
    EXPECT_NE(stderrText.find("since run "), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find(LinkChangeSummary(expected)), std::string::npos) << stderrText;

    // The history gives the same: the changes without ids, and each run's table as written.
    Program changes(folder_, {"history", "changes", "--db", location_, "--site", "http://www." + site + "/"}, "changes");
    ASSERT_EQ(changes.Wait(), 0) << Slurp(changes.err);
    EXPECT_EQ(Slurp(changes.out), Slurp(changesFile));
    Program show(folder_, {"history", "show", "1", "--db", location_}, "show");
    ASSERT_EQ(show.Wait(), 0) << Slurp(show.err);
    EXPECT_EQ(Slurp(show.out), Slurp(folder_ / "1.csv"));

    // Nothing lost since: a third run exits 0 under the same alert.
    Program run3(folder_, Backlinks(folder_ / "second.txt", site, {"-o", (folder_ / "3.csv").string(), "--fail-on-lost"}), "3");
    EXPECT_EQ(run3.Wait(), 0) << Slurp(run3.err);
}

// A list that one page per site checks differently in reverse order: a linking host whose
// pages all link (its last page is checked in reverse), and one whose first page links and
// whose second does not.
struct ReversalList {
    std::string site;
    std::vector<std::string> pages;
    std::string checkedLater;
    std::string withoutLink;
};

std::optional<ReversalList> FindReversalList(const std::string& hostPort) {
    for (int n = 0; n < 50; ++n) {
        const std::string site = "garden-tools-" + std::to_string(n) + ".com";
        std::map<std::string, std::vector<std::pair<std::string, standin::LinkKind>>> hosts;
        for (const standin::ExportLine& line : standin::ExportLines(kSeed, site, hostPort)) {
            const auto page = standin::LinkingPageForUrl(kSeed, line.url);
            if (line.url.starts_with("http://") && page)
                hosts[UrlKeyOf(line.url).site].push_back({line.url, page->kind});
        }
        ReversalList found{site, {}, {}, {}};
        std::vector<std::string> mixed;
        for (const auto& [host, pages] : hosts) {
            const bool allLink = pages.size() >= 2 && std::all_of(pages.begin(), pages.end(), [](const auto& page) {
                return page.second == standin::LinkKind::TextLink;
            });
            if (allLink && found.checkedLater.empty()) {
                for (const auto& page : pages)
                    found.pages.push_back(page.first);
                found.checkedLater = pages.back().first;
            } else if (mixed.empty() && pages.size() >= 2 && pages[0].second == standin::LinkKind::TextLink &&
                       pages[1].second == standin::LinkKind::NoLink) {
                mixed = {pages[0].first, pages[1].first};
            }
        }
        if (found.checkedLater.empty() || mixed.empty()) continue;
        found.pages.insert(found.pages.end(), mixed.begin(), mixed.end());
        found.withoutLink = mixed[1];
        return found;
    }
    return std::nullopt;
}

// "http://NAME.LOCALHOST:1/p": the host as another list may spell it.
std::string HostInCapitals(const std::string& url) {
    const UrlAuthority a = ReadAuthority(url);
    std::string host(a.authority);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return url.substr(0, a.authorityAt) + host + std::string(a.rest);
}

// One page per site: the list again in reverse order and with its hosts in capitals checks
// another page of each linking host and leaves the others Duplicate, here one without a link.
// Nothing is lost; a page that really loses its link still gives the alert.
TEST_P(HistoryEndToEndTest, ReversedListLosesNothingWhileARealLossAlerts) {
    const std::optional<ReversalList> found = FindReversalList(standin.hostPort());
    ASSERT_TRUE(found) << "no site with the linking hosts this needs";
    const std::string& site = found->site;
    const std::vector<std::string>& first = found->pages;
    const std::string& checkedLater = found->checkedLater;
    std::vector<std::string> reversed;
    for (auto url = first.rbegin(); url != first.rend(); ++url)
        reversed.push_back(HostInCapitals(*url));
    const auto reversedList = Write("reversed.txt", reversed);

    Program run1(folder_, Backlinks(Write("first.txt", first), site, {"-o", (folder_ / "1.csv").string()}, false),
                 "1");
    ASSERT_EQ(run1.Wait(), 0) << Slurp(run1.err);
    const auto statuses = [](const std::filesystem::path& csv) {
        std::map<std::string, std::string> status;
        for (const auto& row : CsvRows(csv))
            status[UrlKeyOf(row[0]).page] = row[1];
        return status;
    };
    // The first run checked each host's first page; the reversed run will check these two.
    const std::map<std::string, std::string> before = statuses(folder_ / "1.csv");
    ASSERT_EQ(before.at(UrlKeyOf(checkedLater).page), "Duplicate");
    ASSERT_EQ(before.at(UrlKeyOf(found->withoutLink).page), "Duplicate");

    const auto changesFile = folder_ / "changes.csv";
    Program run2(folder_,
                 Backlinks(reversedList, site,
                           {"-o", (folder_ / "2.csv").string(), "--changes", changesFile.string(), "--fail-on-lost"},
                           false),
                 "2");
    EXPECT_EQ(run2.Wait(), 0) << Slurp(run2.err);
    const std::map<std::string, std::string> second = statuses(folder_ / "2.csv");
    ASSERT_EQ(second.at(UrlKeyOf(checkedLater).page), "OK");
    ASSERT_EQ(second.at(UrlKeyOf(found->withoutLink).page), "Link Not Found");
    for (const auto& row : CsvRows(changesFile)) {
        EXPECT_NE(row[0], "new") << row[1];
        EXPECT_NE(row[0], "gone") << row[1];
        EXPECT_NE(row[0], "lost") << row[1];
        EXPECT_NE(row[0], "recovered") << row[1];
    }

    Change(checkedLater, "nolink");
    Program run3(folder_,
                 Backlinks(reversedList, site,
                           {"-o", (folder_ / "3.csv").string(), "--changes", changesFile.string(), "--fail-on-lost"},
                           false),
                 "3");
    EXPECT_EQ(run3.Wait(), kExitLinksLost) << Slurp(run3.err);
    std::vector<std::vector<std::string>> lost;
    for (const auto& row : CsvRows(changesFile))
        if (row[0] == "lost") lost.push_back(row);
    const std::vector<std::string> expected = {"lost", HostInCapitals(checkedLater), "OK", "Link Not Found"};
    EXPECT_EQ(lost, std::vector<std::vector<std::string>>{expected});
}

// kill -9 in the middle of a run: the earlier run stays whole, this one is interrupted with
// the rows it had written, in list order.
TEST_P(HistoryEndToEndTest, KilledRunKeepsItsRowsAndTheEarlierRuns) {
    std::string site;
    for (int i = 0; i < 500 && site.empty(); ++i)
        if (standin::ExportLines(kSeed, "big-garden-" + std::to_string(i) + ".com", standin.hostPort()).size() >= 1000)
            site = "big-garden-" + std::to_string(i) + ".com";
    ASSERT_FALSE(site.empty());
    // Pages that answer at once, so rows come steadily.
    const Pages pages = PagesOf(site, standin.hostPort());
    std::vector<std::string> list = pages.withLink;
    list.insert(list.end(), pages.others.begin(), pages.others.end());
    const auto path = Write("big.txt", list);
    const auto small = Write("small.txt", {list.begin(), list.begin() + 5});

    Program earlier(folder_, Backlinks(small, site, {"-o", (folder_ / "small.csv").string()}), "small");
    ASSERT_EQ(earlier.Wait(), 0) << Slurp(earlier.err);
    Program big(folder_, Backlinks(path, site, {"-o", (folder_ / "big.csv").string(), "--workers", "2"}), "big");
    // Killed once its first rows are in the store (read while it writes).
    long long seen = 0;
    for (int i = 0; i < 600 && seen == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        HistoryStore store(location_);
        const auto runs = store.Runs();
        if (runs.size() == 2) seen = runs[0].rows;
    }
    ASSERT_GT(seen, 0) << Slurp(big.err);
    ::kill(big.pid, SIGKILL);
    ASSERT_EQ(big.Wait(), 128 + SIGKILL);

    HistoryStore store(location_);
    const std::vector<RunRecord> runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, RunState::Interrupted);
    const std::vector<CheckedLink> rows = store.LinkRows(runs[0].id);
    EXPECT_GE(static_cast<long long>(rows.size()), seen);
    EXPECT_EQ(static_cast<long long>(rows.size()), runs[0].rows);
    EXPECT_LT(rows.size(), list.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].url, list[i]) << i;
    EXPECT_EQ(runs[1].state, RunState::Complete);
    Program show(folder_, {"history", "show", std::to_string(runs[1].id), "--db", location_}, "show");
    ASSERT_EQ(show.Wait(), 0);
    EXPECT_EQ(Slurp(show.out), Slurp(folder_ / "small.csv"));
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryEndToEndTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// A file that is no history: the run goes on and says it is not recorded; the file stays.
TEST(HistoryBadStoreEndToEndTest, RunGoesOnAndTheFileIsLeftAlone) {
    const auto folder = std::filesystem::temp_directory_path() / ("veltrane-badstore-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    StandinProcess standin{kSeed};
    const auto notes = folder / "notes.db";
    std::ofstream(notes) << "my notes\n";
    const auto list = folder / "list.txt";
    std::ofstream(list) << "http://a.invalid/\n";
    Program run(folder, {"backlinks", list.string(), "--site", "example.com", "--db", notes.string(), "-q",
                         "--pagerank-host", standin.hostPort(), "-o", (folder / "out.csv").string()});
    EXPECT_EQ(run.Wait(), 0);
    const std::string err = Slurp(run.err);
    EXPECT_NE(err.find(notes.string() + " is not a Veltrane history"), std::string::npos) << err;
    EXPECT_NE(err.find("this run is not recorded"), std::string::npos) << err;
    EXPECT_EQ(Slurp(notes), "my notes\n");
    EXPECT_NE(Slurp(folder / "out.csv").find("http://a.invalid/"), std::string::npos);
    std::filesystem::remove_all(folder);
}

// Every CSV a command writes from the history escapes formulas under --escape-formulas or
// the saved setting: the run's --changes file, history show and history changes. A page's
// link text becomes "=1+1" and back between runs, so each comparison holds the cell.
TEST(HistoryFormulasEndToEndTest, EveryCsvOfTheHistoryEscapesFormulasWhenAsked) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("veltrane-formulas-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "config" / "Veltrane");
    StandinProcess standin{kSeed, {"--latency-ms", "20"}};
    const std::string site = "garden-tools-3.com";
    const Pages pages = PagesOf(site, standin.hostPort());
    ASSERT_FALSE(pages.withLink.empty());
    const std::string page = pages.withLink[0];
    const auto list = folder / "list.txt";
    std::ofstream(list) << page << "\n";
    const std::string db = (folder / "history.sqlite").string();
    auto setText = [&](const std::string& text) {
        const std::string answer =
            DownloadPage(standin.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode("text:" + text)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    };
    auto saveSetting = [&](bool on) {
        std::ofstream(folder / "config" / "Veltrane" / "veltrane.conf")
            << "[exports]\nescapeFormulas=" << (on ? "true" : "false") << "\n";
    };
    auto backlinks = [&](const std::string& name, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"backlinks", list.string(), "--site", site, "--db", db, "-q"};
        for (const std::string& arg : {std::string("--pagerank-host"), standin.hostPort(), std::string("-o"),
                                       (folder / (name + ".csv")).string()})
            args.push_back(arg);
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    Program first(folder, backlinks("0", {}), "0");
    ASSERT_EQ(first.Wait(), 0) << Slurp(first.err);

    struct Case {
        std::string name;
        std::vector<std::string> option; // {"--escape-formulas"} or none
        bool saved;
        bool escaped;
    } cases[] = {
        {"verbatim", {}, false, false},
        {"option", {"--escape-formulas"}, false, true},
        {"saved", {}, true, true},
    };
    int run = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting(c.saved);
        // Odd runs hold "=1+1", even ones plain words: the change row has it either way.
        setText(run % 2 == 1 ? "=1+1" : "plain words");
        const auto changesFile = folder / (c.name + "-changes.csv");
        std::vector<std::string> more = {"--changes", changesFile.string()};
        more.insert(more.end(), c.option.begin(), c.option.end());
        Program record(folder, backlinks(c.name, more), c.name);
        ASSERT_EQ(record.Wait(), 0) << Slurp(record.err);
        // This run is run + 1 (the first was 1); of it and the one before, the one with "=1+1".
        const int withFormula = run % 2 == 1 ? run + 1 : run;
        std::vector<std::string> show = {"history", "show", std::to_string(withFormula), "--db", db};
        std::vector<std::string> changes = {"history", "changes", std::to_string(run), std::to_string(run + 1),
                                            "--db", db};
        show.insert(show.end(), c.option.begin(), c.option.end());
        changes.insert(changes.end(), c.option.begin(), c.option.end());
        Program showing(folder, show, c.name + "-show");
        Program comparing(folder, changes, c.name + "-compare");
        ASSERT_EQ(showing.Wait(), 0) << Slurp(showing.err);
        ASSERT_EQ(comparing.Wait(), 0) << Slurp(comparing.err);
        for (const std::string& csv : {Slurp(changesFile), Slurp(showing.out), Slurp(comparing.out)}) {
            EXPECT_NE(csv.find(c.escaped ? ",'=1+1" : ",=1+1"), std::string::npos) << csv;
            EXPECT_EQ(csv.find(c.escaped ? ",=1+1" : ",'=1+1"), std::string::npos) << csv;
        }
        ++run;
    }
    std::filesystem::remove_all(folder);
}

} // namespace

} // namespace veltrane
