// The headless commands as a user runs them, against veltrane-standin: the same bytes as
// the windows' exports, JSON with the same rows, and every way a run can fail to start.

#include "DeepLinkWindowFixture.h"
#include "ChildProcess.h"
#include "StandinProcess.h"

#include "ExpectedRun.h"
#include "core/CountText.h"
#include "core/CsvFile.h"
#include "core/DomainRanks.h"
#include "core/StringTable.h"
#include "gui/HiddenBrowserWindow.h"
#include "keywords/MainWindow.h"
#include "net/LinkIndex.h"
#include "standin/ApiRoutes.h"
#include "standin/Content.h"
#include "store/DataServices.h"
#include "store/KeyStore.h"
#include "standin/DomainRanks.h"

#include <QPlainTextEdit>

#include <QTest>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;

// The process id in the name keeps two test runs on one machine apart. This gives a path and
// creates nothing.
std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("veltrane-cli-e2e-" + std::to_string(::getpid()) + "-" + name);
}

// The changes every run gets before its own: the settings and the history live in folders of
// the test's own, so no saved choice of this machine's user leaks into a run.
EnvironmentChanges TestEnvironment(const EnvironmentChanges& changes) {
    // An entry with "=" sets a variable. A bare name, such as VELTRANE_DB here or the display
    // variables in the usage test, stands for one the run must not have.
    EnvironmentChanges all{"XDG_CONFIG_HOME=" + TempPath("config").string(),
                           "XDG_DATA_HOME=" + TempPath("data").string(), "VELTRANE_DB"};
    all.insert(all.end(), changes.begin(), changes.end());
    return all;
}

// veltrane with args; standard output and error into files, standard input from a file.
struct Program : ChildProcess {
    // The output files' name stem is the same for each Program of this process. The tests read
    // what one program printed before they start the next.
    explicit Program(const std::vector<std::string>& args, const std::string& input = {},
                     const EnvironmentChanges& changes = {})
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, std::filesystem::temp_directory_path(),
                       "veltrane-cli-e2e-" + std::to_string(::getpid()) + "-run", TestEnvironment(changes), input) {}
};

// Wait comes before Stderr, since the text is complete only once the program has ended. The text
// replaces what err held, so a test can use one string for several runs.
int RunToEnd(const std::vector<std::string>& args, std::string* err = nullptr, const EnvironmentChanges& changes = {}) {
    Program program(args, {}, changes);
    const int status = program.Wait();
    if (err) *err = program.Stderr();
    return status;
}

// Typed link-check objects as the table's rows, with the titles first. A missing PageRank is
// the "-" of a checked row and the empty cell of one never checked.
std::vector<std::vector<std::string>> LinkJsonRows(const nlohmann::json& objects) {
    // The titles go first so that the result can be compared directly with the rows read from the
    // CSV file, whose first row holds the same titles.
    std::vector<std::vector<std::string>> rows{{"URL", "Status", "Link Text", "PageRank"}};
    for (const auto& o : objects) {
        // An object has exactly url, status, linkText and pageRank. A key added to the output
        // fails here even though the rows below would still be equal.
        EXPECT_EQ(o.size(), 4u);
        const bool checked = !o.at("status").is_null();
        const auto& rank = o.at("pageRank");
        rows.push_back({o.at("url").get<std::string>(), checked ? o.at("status").get<std::string>() : "",
                        o.at("linkText").get<std::string>(),
                        rank.is_number() ? std::to_string(rank.get<int>()) : checked ? "-" : ""});
    }
    return rows;
}

// Gives one array, so the line form compares directly with the parsed JSON form. A line that is
// blank or not valid JSON makes parse throw and so fails the test.
nlohmann::json JsonLines(const std::string& text) {
    nlohmann::json objects = nlohmann::json::array();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// A stand-in site with a short list that still has duplicates.
std::string SmallSite(const std::string& hostPort) {
    // The names are tried in a fixed order, so the same seed and address give the same site. An
    // empty result means that none of the 500 has a list of 15 to 40 lines.
    for (int i = 0; i < 500; ++i) {
        const std::string site = "garden-tools-" + std::to_string(i) + ".com";
        // The list is worked out in this process without asking the server. The address is an
        // argument because the lines depend on it as well as on the seed and the site.
        const auto lines = standin::ExportLines(kSeed, site, hostPort);
        if (lines.size() >= 15 && lines.size() <= 40) return site;
    }
    return {};
}

// A site whose list is long enough to interrupt.
std::string BigSite(const std::string& hostPort) {
    // The interrupt test rests on the limit of 1000 lines: it expects a row for each of them and
    // fewer than 1000 checked. An empty result means that no name has such a list.
    for (int i = 0; i < 500; ++i) {
        const std::string site = "big-garden-" + std::to_string(i) + ".com";
        if (standin::ExportLines(kSeed, site, hostPort).size() >= 1000) return site;
    }
    return {};
}

class CommandsEndToEndTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        web = std::make_unique<HiddenBrowserWindow>();
        browser = web.get();
        hosts.linkIndex = standin.hostPort();
        hosts.pageRank = standin.hostPort();
        DeepLinkWindowTest::SetUp();
    }
    void TearDown() override {
        // The base goes first because it was given a plain pointer to the browser that web owns.
        // With web reset earlier, the base TearDown would run with a dangling pointer.
        DeepLinkWindowTest::TearDown();
        web.reset();
        // Removing a path that does not exist is no error, so a test may register a name and then
        // check that the program did not create it.
        for (const auto& path : made)
            std::filesystem::remove(path);
    }
    // searchHost: where the searches go, the stand-in's own address unless given.
    std::vector<std::string> Services(const std::string& searchHost = {}) const {
        // These are option and value pairs without a command name, so a test puts its command in
        // front. Where a case has to override one of these hosts, its own options are placed after
        // them.
        return {"--search-host",    searchHost.empty() ? standin.hostPort() : searchHost,
                "--link-index-host", standin.hostPort(),
                "--pagerank-host",   standin.hostPort()};
    }
    // The path is registered before anything is written to it, so the file is removed even when a
    // failed assertion leaves the test early.
    std::filesystem::path Made(const std::string& name) {
        made.push_back(TempPath(name));
        return made.back();
    }

    // The server starts when the fixture object is made, before SetUp asks for its address. As
    // googletest makes a fixture object for each test, no two tests share a server. Declared
    // first, it is also destroyed last, after the browser.
    StandinProcess standin{kSeed};
    std::unique_ptr<HiddenBrowserWindow> web;
    std::vector<std::filesystem::path> made;
};

// Three routes have to give one table: the window's export, the deeplink command, and the
// backlinks command fed with the same pages. The CSV files are compared byte for byte, the two
// JSON forms by their rows.
TEST_F(CommandsEndToEndTest, DeeplinkWritesTheWindowsExportBytesAndTheSameRowsAsJson) {
    const std::string site = SmallSite(standin.hostPort());
    ASSERT_FALSE(site.empty());

    // The window's run and export.
    window->show();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(site));
    Click("bStart");
    // An active Timer3 shows that the run has got under way. If the second wait came straight
    // after the click, it could end at once should the run not yet be marked as in progress, and
    // the export would come too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QTimer>("Timer3")->isActive(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 40000));
    const auto exported = Made("window.csv");
    // The answer is queued before the click, since the export asks for its path while the click is
    // being handled.
    script.pathAnswers.push_back(exported.string());
    Click("TBXButton3");
    const std::string windowBytes = Slurp(exported);
    ASSERT_FALSE(windowBytes.empty());
    window->hide();

    const auto csv = Made("command.csv");
    const auto occurrences = Made("occurrences.csv");
    auto args = Services();
    // The command and its own arguments go in front of the host options. The occurrence table is a
    // second file of the same run, so both files describe the same checks.
    args.insert(args.begin(), {"deeplink", site, "-o", csv.string(), "--quiet", "--occurrences", occurrences.string()});
    std::string err;
    ASSERT_EQ(RunToEnd(args, &err), 0) << err;
    EXPECT_EQ(err, "") << "--quiet prints nothing";
    EXPECT_EQ(Slurp(csv), windowBytes);
    // The occurrence table is the window's too.
    StringTable counts(2, 1);
    // Row 0 holds the titles, so the comparison with the window's table starts at row 1.
    ReadCsvFile(counts, occurrences.string());
    std::vector<std::vector<std::string>> countRows;
    for (int r = 1; r < counts.RowCount(); ++r)
        countRows.push_back(counts.Row(r));
    EXPECT_EQ(countRows, Rows(Occurrences()));

    // The same pages as a backlink list give the same table.
    const auto list = Made("list.txt");
    {
        std::ofstream out(list);
        // The addresses are copied in their order with the duplicates kept. Dropping repeats here
        // would change both the rows and the occurrence counts, and the files could no longer be
        // equal.
        for (const auto& row : CsvRows(csv))
            if (row[0] != "URL") out << row[0] << "\n";
    }
    const auto checked = Made("backlinks.csv");
    auto listArgs = Services();
    listArgs.insert(listArgs.begin(), {"backlinks", list.string(), "--site", site, "-o", checked.string(), "-q"});
    ASSERT_EQ(RunToEnd(listArgs, &err), 0) << err;
    EXPECT_EQ(Slurp(checked), windowBytes);
    // Without target pages the site must be named.
    listArgs.erase(listArgs.begin() + 2, listArgs.begin() + 4);
    // The erase took out elements 2 and 3, which are --site and its value, and left the command,
    // the list file and the output options. Status 2 stands for a command line that cannot be
    // used.
    EXPECT_EQ(RunToEnd(listArgs, &err), 2);
    EXPECT_NE(err.find("--site"), std::string::npos) << err;

    auto jsonArgs = Services();
    jsonArgs.insert(jsonArgs.begin(), {"deeplink", site, "--format", "json", "-o", "-", "-q"});
    Program json(jsonArgs);
    ASSERT_EQ(json.Wait(), 0) << json.Stderr();
    const auto objects = nlohmann::json::parse(json.Stdout());
    EXPECT_EQ(LinkJsonRows(objects), CsvRows(csv));
    // Element 3 is the value after --format: deeplink is 0, the site 1, --format 2. The rest of
    // the command line stays the same, so the two outputs can differ only in form.
    jsonArgs[3] = "jsonl";
    Program jsonLines(jsonArgs);
    ASSERT_EQ(jsonLines.Wait(), 0) << jsonLines.Stderr();
    EXPECT_EQ(JsonLines(jsonLines.Stdout()), objects);
}

// On the odd-counts sites: counts the averages skip are null in JSON.
TEST_F(CommandsEndToEndTest, KeywordsWriteTheMainWindowsTable) {
    // The empty phrase in the middle matches the blank line of the phrase file below. A blank line
    // counts as a phrase with rows of its own, so leaving it out here would shift what follows.
    const std::vector<std::string> phrases{"garden tools", "", "best pizza"};
    const std::string searchHost = OddCountsHostPort(standin.hostPort());
    // This checks the test's own data: the phrases must meet all three kinds of odd count text,
    // otherwise the null counts in the JSON part would go untested.
    ASSERT_EQ(OddCountsMet(kSeed, phrases, searchHost), (std::set<std::string>{"blank", "huge", "letters"}));
    // The table the main window's run gives, exported as its Export writes it.
    StringTable table(6, 2);
    // The table starts with two rows: the titles go into row 0, row 1 stays empty, and the first
    // appended row is row 2. SetCell takes the column first and the row second.
    const char* titles[] = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int c = 0; c < 6; ++c)
        table.SetCell(c, 0, titles[c]);
    for (const auto& phrase : phrases)
        for (const auto& row : ExpectPhrase(kSeed, phrase, searchHost).rows) {
            table.AppendRow();
            for (int c = 0; c < 6; ++c)
                table.SetCell(c, table.RowCount() - 1, row[static_cast<std::size_t>(c)]);
        }
    const auto expected = Made("expected.csv");
    WriteCsvFile(table, expected.string(), CsvMarkup::Remove);

    const auto file = Made("phrases.txt");
    std::ofstream(file) << "garden tools\n\nbest pizza\n";
    const auto csv = Made("keywords.csv");
    auto args = Services(searchHost);
    args.insert(args.begin(), {"keywords", file.string(), "-o", csv.string(), "--pause-ms", "0"});
    // Some of those count pages are error pages: the run is incomplete and says how much.
    const CountPages pages = CountPagesOf(kSeed, phrases, searchHost);
    // With no failed count page the run would end with 0 and print no failure line, so the checks
    // below need at least one. Status 3 means that the table was written but some requests failed.
    ASSERT_GT(pages.failed, 0u);
    std::string err;
    ASSERT_EQ(RunToEnd(args, &err), 3) << err;
    EXPECT_EQ(Slurp(csv), Slurp(expected));
    EXPECT_NE(err.find("keywords: 100%"), std::string::npos) << "progress lines when not on a terminal: " << err;
    // The line break in front makes sure that the message starts a line of its own and is not
    // glued to a progress line. Both numbers come from CountPagesOf, so the message is checked
    // against the pages and not just for its wording.
    EXPECT_NE(err.find("\nveltrane: Link index (" + standin.hostPort() + "): an answer that is not its count page (" +
                       std::to_string(pages.failed) + " of " + std::to_string(pages.asked) + " requests failed)\n"),
              std::string::npos)
        << err;

    // The phrases from standard input, as JSON.
    auto jsonArgs = Services(searchHost);
    // There is no -o here, so the objects go to standard output, and -q keeps progress lines off
    // standard error. The input has the same three phrases, so the CSV file above can serve as the
    // expected result.
    jsonArgs.insert(jsonArgs.begin(), {"keywords", "-", "--format", "json", "-q", "--pause-ms", "0"});
    Program json(jsonArgs, "garden tools\n\nbest pizza\n");
    ASSERT_EQ(json.Wait(), 3) << json.Stderr();
    const auto objects = nlohmann::json::parse(json.Stdout());
    // One typed object per result row of the table, in its order.
    std::size_t next = 0;
    // Result rows do not carry their phrase in the table, so the last header row's phrase is kept
    // here and applies until the next header row. Each JSON object has to name it itself.
    std::string phrase;
    // The rows are told apart by their first cell. A result row has its position there. A header
    // row has it empty but has something other than "Averages:" in the third cell. A first cell of
    // two quote marks is skipped as well, since stoi would throw on it.
    for (const auto& row : CsvRows(csv)) {
        // A phrase's header row: the phrase (maybe empty) and its statistics.
        if (row[0].empty() && !row[2].empty() && row[2] != "Averages:") phrase = row[1];
        if (row[0].empty() || row[0] == "\"\"") continue;
        // Stops the test before it reads past the end when the JSON has too few objects. The
        // comparison of next with the size after the loop finds the opposite case, too many.
        ASSERT_LT(next, objects.size());
        const auto& o = objects[next++];
        EXPECT_EQ(o.at("phrase"), phrase);
        EXPECT_EQ(o.at("position"), std::stoi(row[0]));
        EXPECT_EQ(o.at("title"), row[1]);
        EXPECT_EQ(o.at("url"), row[2]);
        // A number where the averages read one, else null.
        const auto shown = [](const nlohmann::json& v) { return v.is_null() ? -1LL : v.get<long long>(); };
        // On both sides -1 stands for "no number": shown gives it for null, and ParseCount has to
        // give it for a cell the averages skip. So a null count and an unreadable text compare as
        // equal, while a count of 0 stays a number.
        EXPECT_EQ(shown(o.at("backlinks")), ParseCount(row[3])) << row[2];
        EXPECT_EQ(shown(o.at("siteLinks")), ParseCount(row[4])) << row[2];
        const auto rank = CellToInt(row[5]);
        // A cell without a whole number and a cell with a negative one both become -1, so the JSON
        // must have null there. A cell of 0 stays 0 and must not turn into null.
        EXPECT_EQ(shown(o.at("pageRank")), rank && *rank >= 0 ? *rank : -1LL) << row[2];
    }
    EXPECT_EQ(next, objects.size());
    EXPECT_GT(next, 0u);
}

// Each search source with each authority source: the command writes the bytes the main
// window's export writes after the same run, reports a failed service once, and the key
// shows in nothing the run printed or wrote.
TEST_F(CommandsEndToEndTest, KeywordsWithTodaysServicesWriteTheMainWindowsBytes) {
    const std::string demoKey(standin::kStandinDemoKey);
    const std::string wrongKey = "wrong-key-31337";
    const std::string base = "http://" + standin.hostPort();
    const std::string phrases = "garden tools\nbest pizza\n";
    // An empty failure means that the run should end with 0 and the window should show no message.
    // Otherwise the same text has to appear as the window's message and in the command's standard
    // error, and the command ends with 3.
    const struct Case {
        SearchSource search;
        AuthoritySource authority;
        const char* searchName;
        const char* authorityName;
        std::string authorityKey;
        std::string failure; // the one line the run reports on standard error
    } cases[] = {
        {SearchSource::Page, AuthoritySource::OpenPageRank, "page", "openpagerank", demoKey, ""},
        {SearchSource::SerpApi, AuthoritySource::Toolbar, "serpapi", "toolbar", demoKey, ""},
        {SearchSource::Serper, AuthoritySource::OpenPageRank, "serper", "openpagerank", demoKey, ""},
        {SearchSource::SerpApi, AuthoritySource::OpenPageRank, "serpapi", "openpagerank", wrongKey,
         "Open PageRank: the key was refused (HTTP 401)"},
    };
    // One window serves all the cases. SetDataServices changes its sources before a run, so this
    // also shows that nothing of the last case's sources carries over.
    MainWindow mainWindow(*web, ServiceHosts{standin.hostPort(), standin.hostPort(), standin.hostPort()},
                          [](const std::string&) {});
    mainWindow.show();
    for (const Case& c : cases) {
        const std::string name = std::string(c.searchName) + "-" + c.authorityName + "-" + c.authorityKey;
        SCOPED_TRACE(name);
        // The window's run and export.
        KeyStore keys(false);
        keys.Store(KeyedService::OpenPageRank, c.authorityKey);
        keys.Store(KeyedService::SerpApi, demoKey);
        keys.Store(KeyedService::Serper, demoKey);
        // The authority comes before the search in this list, the other way round than in Case.
        // The object points at keys instead of holding them, so both have to live until the
        // window's run and export are done.
        DataServices services{{c.authority, c.search, base, base, base}, &keys, nullptr};
        mainWindow.SetDataServices(&services);
        // The messages are collected across runs. Clearing them here makes the comparison below
        // see those of this case alone.
        script.shown.clear();
        NamedChild<QPlainTextEdit>(mainWindow, "Memo1")->setPlainText(QString::fromStdString(phrases));
        NamedChild<QPushButton>(mainWindow, "bStart")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.AnalysisRunning(); }, 120000));
        const auto exported = Made(name + "-window.csv");
        script.pathAnswers.push_back(exported.string());
        NamedChild<QPushButton>(mainWindow, "TBXButton3")->click();
        const std::string windowBytes = Slurp(exported);
        ASSERT_FALSE(windowBytes.empty());
        // The window holds a pointer to services, which goes away at the end of this pass of the
        // loop. It has to be taken back before that, or the window would keep a dangling pointer
        // into the next case.
        mainWindow.SetDataServices(nullptr);
        ASSERT_EQ(Messages(), c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure});

        const auto file = Made(name + "-phrases.txt");
        std::ofstream(file) << phrases;
        const auto csv = Made(name + "-command.csv");
        auto args = Services();
        args.insert(args.begin(), {"keywords", file.string(), "-o", csv.string(), "--pause-ms", "0", "--search",
                                   c.searchName, "--authority", c.authorityName, "--openpagerank-url", base,
                                   "--serpapi-url", base, "--serper-url=" + base});
        Program program(args, {},
                        {"VELTRANE_OPENPAGERANK_KEY=" + c.authorityKey, "VELTRANE_SERPAPI_KEY=" + demoKey,
                         "VELTRANE_SERPER_KEY=" + demoKey});
        // The keys reach the command through environment variables and not as arguments. They are
        // the same ones the window's key store was given, so both runs meet the same answers,
        // including the refusal.
        ASSERT_EQ(program.Wait(), c.failure.empty() ? 0 : 3) << program.Stderr();
        const std::string bytes = Slurp(csv);
        EXPECT_EQ(bytes, windowBytes);
        const std::string err = program.Stderr();
        // For an empty failure find gives 0, which says nothing, so the first branch does not use
        // it. That branch looks for the program's own "veltrane: " prefix instead, since progress
        // lines are allowed here.
        const std::size_t reported = err.find(c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(err.find("veltrane: "), std::string::npos) << err;
        } else {
            ASSERT_NE(reported, std::string::npos) << err;
            // The search goes on one character after the first hit, so any further report of the
            // same failure is found.
            EXPECT_EQ(err.find(c.failure, reported + 1), std::string::npos) << "reported once: " << err;
        }
        // Both keys are looked for in each case, whichever one the case used. The window's file
        // needs no search of its own because its bytes were found equal to the command's.
        for (const std::string& key : {demoKey, wrongKey})
            for (const std::string& text : {bytes, err, program.Stdout()})
                EXPECT_EQ(text.find(key), std::string::npos) << "the key in: " << text;
    }

    // Without a key (and no keyring to ask) the run does not start, and says which is missing.
    const auto csv = Made("keyless.csv");
    auto args = Services();
    args.insert(args.begin(), {"keywords", "-", "-o", csv.string(), "--search", "serper", "--serper-url", base});
    // The D-Bus address is taken away along with the key, so a key saved on the machine that runs
    // the test cannot be found and let the run start.
    Program keyless(args, phrases, {"VELTRANE_SERPER_KEY", "DBUS_SESSION_BUS_ADDRESS"});
    EXPECT_EQ(keyless.Wait(), 1);
    EXPECT_NE(keyless.Stderr().find("Serper needs a key: set VELTRANE_SERPER_KEY"), std::string::npos)
        << keyless.Stderr();
    // The key is asked for before the output is opened. A run that cannot start must not leave an
    // empty file or overwrite an earlier result.
    EXPECT_FALSE(std::filesystem::exists(csv));
}

// The credentials of the link indexes for a run: the stand-in's demo ones, or a wrong secret.
EnvironmentChanges LinkIndexEnvironment(const std::string& secret) {
    // The credentials of both link indexes are set together, so one set of changes fits either
    // choice of --links. The login stays the right one; a wrong secret spoils the password and the
    // token.
    return {"VELTRANE_DATAFORSEO_LOGIN=" + std::string(standin::kStandinDemoLogin),
            "VELTRANE_DATAFORSEO_PASSWORD=" + secret, "VELTRANE_MOZ_TOKEN=" + secret};
}

// The windows' data services with a link index as the source of counts and lists, and the
// stand-in's demo login with secret.
struct LinkIndexServices {
    // Both service addresses point at the same base, so a test can choose either source without
    // changing more than the source itself.
    LinkIndexServices(LinkSource source, const std::string& base, const std::string& secret) {
        keys.Store(KeyedService::DataForSeoLogin, std::string(standin::kStandinDemoLogin));
        keys.Store(KeyedService::DataForSeoPassword, secret);
        keys.Store(KeyedService::MozToken, secret);
        services.sources.links = source;
        services.sources.dataForSeoUrl = services.sources.mozUrl = base;
        services.keys = &keys;
    }
    // services.keys points at the member of this very object. A copy would keep pointing at the
    // original's keys and outlive them if the original went first.
    LinkIndexServices(const LinkIndexServices&) = delete;
    LinkIndexServices& operator=(const LinkIndexServices&) = delete;

    // Declared before services so that it is destroyed after it: the pointer in services stays
    // valid for as long as services exists.
    KeyStore keys{false};
    DataServices services;
};

// Each link index gives, in the main window and in the command, the table worked out from
// the stand-in's count pages (https results counted too); wrong credentials are reported
// once and show nowhere.
TEST_F(CommandsEndToEndTest, KeywordsWithALinkIndexWriteTheSameTableInTheWindowAndTheCommand) {
    const std::string demoKey(standin::kStandinDemoKey);
    const std::string wrongKey = "wrong-secret-31337";
    const std::string base = "http://" + standin.hostPort();
    const std::string phrases = "garden tools\nbest pizza\n";
    // On the odd-counts sites: a count whose page holds an odd text is missing from the answer.
    const std::string searchHost = OddCountsHostPort(standin.hostPort());
    ASSERT_EQ(OddCountsMet(kSeed, {"garden tools", "best pizza"}, searchHost),
              (std::set<std::string>{"blank", "huge", "letters"}));
    StringTable table(6, 2);
    const char* titles[] = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int c = 0; c < 6; ++c)
        table.SetCell(c, 0, titles[c]);
    // With linkService set, the expected rows follow the link index instead of the count pages,
    // which changes what https results get. One table serves both services, as their answers have
    // to come out the same.
    ExpectedSources withService;
    withService.linkService = true;
    std::size_t httpsCounted = 0;
    for (const std::string phrase : {"garden tools", "best pizza"})
        for (const auto& row : ExpectPhrase(kSeed, phrase, searchHost, withService).rows) {
            table.AppendRow();
            for (int c = 0; c < 6; ++c)
                table.SetCell(c, table.RowCount() - 1, row[static_cast<std::size_t>(c)]);
            // Adds 1 for a result that has an https address and also a count. An https row with an
            // empty count does not show that https is counted, so it is left out.
            httpsCounted += row[2].starts_with("https://") && !row[3].empty();
        }
    ASSERT_GT(httpsCounted, 0u) << "the phrases have https results with counts";
    const auto expected = Made("links-expected.csv");
    WriteCsvFile(table, expected.string(), CsvMarkup::Remove);

    MainWindow mainWindow(*web, ServiceHosts{searchHost, standin.hostPort(), standin.hostPort()},
                          [](const std::string&) {});
    mainWindow.show();
    for (const auto& [source, name] :
         {std::pair{LinkSource::DataForSeo, "dataforseo"}, std::pair{LinkSource::Moz, "moz"}}) {
        SCOPED_TRACE(name);
        LinkIndexServices linkIndex(source, base, demoKey);
        // Both names refer to members of linkIndex, and the window holds a pointer to services.
        // Storing a wrong secret later therefore changes what the next run uses without setting
        // the services again.
        KeyStore& keys = linkIndex.keys;
        DataServices& services = linkIndex.services;
        mainWindow.SetDataServices(&services);
        script.shown.clear();
        NamedChild<QPlainTextEdit>(mainWindow, "Memo1")->setPlainText(QString::fromStdString(phrases));
        NamedChild<QPushButton>(mainWindow, "bStart")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.AnalysisRunning(); }, 120000));
        const auto exported = Made(std::string(name) + "-links-window.csv");
        script.pathAnswers.push_back(exported.string());
        NamedChild<QPushButton>(mainWindow, "TBXButton3")->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        EXPECT_EQ(Slurp(exported), Slurp(expected));
        const std::string refusal =
            std::string(LinkSourceTitle(source)) + ": the credentials were refused (HTTP 401)";

        // Refused in the window: one message at the end of the run.
        keys.Store(KeyedService::DataForSeoPassword, wrongKey);
        keys.Store(KeyedService::MozToken, wrongKey);
        script.shown.clear();
        // The phrases are still in the window from the first run, so this one differs from it only
        // in the secrets.
        NamedChild<QPushButton>(mainWindow, "bStart")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.AnalysisRunning(); }, 120000));
        // The services are taken from the window before linkIndex ends with this pass of the loop.
        mainWindow.SetDataServices(nullptr);
        EXPECT_EQ(Messages(), std::vector<std::string>{refusal});

        const auto file = Made(std::string(name) + "-links-phrases.txt");
        std::ofstream(file) << phrases;
        const auto csv = Made(std::string(name) + "-links-command.csv");
        auto args = Services(searchHost);
        args.insert(args.begin(), {"keywords", file.string(), "-o", csv.string(), "--pause-ms", "0", "-q", "--links",
                                   name, "--dataforseo-url", base, "--moz-url=" + base});
        // The key store set up above belongs to the window in this process. The command is a
        // process of its own and gets its credentials from the environment.
        Program program(args, {}, LinkIndexEnvironment(demoKey));
        ASSERT_EQ(program.Wait(), 0) << program.Stderr();
        EXPECT_EQ(Slurp(csv), Slurp(expected));
        EXPECT_EQ(program.Stderr(), "");

        // Wrong credentials: one line naming the service, the count cells empty.
        const auto refusedCsv = Made(std::string(name) + "-links-refused.csv");
        // Element 3 is the file after -o: keywords is 0, the phrase file 1, -o 2. A separate file
        // keeps the refused run from overwriting the good table.
        args[3] = refusedCsv.string();
        Program refused(args, {}, LinkIndexEnvironment(wrongKey));
        EXPECT_EQ(refused.Wait(), 3) << "incomplete: " << refused.Stderr();
        const std::string line =
            "veltrane: " + std::string(LinkSourceTitle(source)) + ": the credentials were refused (HTTP 401)\n";
        // Standard error is compared whole, so this also proves that the refusal is reported once
        // although the run has two phrases to ask about.
        EXPECT_EQ(refused.Stderr(), line);
        const std::string bytes = Slurp(refusedCsv);
        // Rows whose third cell starts with "http" are results; titles, phrase headers and
        // averages are passed over. An empty count cell says that nothing is known, where a 0
        // would claim that there are no links.
        for (const auto& row : CsvRows(refusedCsv))
            if (row[2].starts_with("http")) {
                EXPECT_TRUE(row[3].empty() && row[4].empty()) << row[2];
            }
        for (const std::string& text : {bytes, refused.Stderr(), refused.Stdout()})
            EXPECT_EQ(text.find(wrongKey), std::string::npos) << text;
    }

    // The cost of a run before it is made: one count request per phrase.
    const auto ten = Made("ten-phrases.txt");
    {
        std::ofstream out(ten);
        for (int i = 0; i < 10; ++i)
            out << "phrase " << i << "\n";
    }
    // Ten phrases with a link index make 10 requests, and a paid search adds a line of its own
    // with 10 more. For a deep link run the number of pages is not known beforehand, so Moz and
    // Open PageRank state an upper limit. One request is written in the singular.
    const struct {
        std::vector<std::string> args;
        std::string printed;
    } dryRuns[] = {
        {{"keywords", ten.string(), "--dry-run", "--links", "dataforseo"}, "DataForSEO: 10 requests\n"},
        {{"keywords", ten.string(), "--dry-run", "--links", "moz", "--search", "serpapi"},
         "SerpApi: 10 requests\nMoz: 10 requests\n"},
        {{"deeplink", "http://a.localhost/", "--dry-run", "--links", "dataforseo"}, "DataForSEO: 1 request\n"},
        {{"deeplink", "http://a.localhost/", "--dry-run", "--links", "moz", "--authority", "openpagerank"},
         "Moz: at most 20 requests\nOpen PageRank: at most 10 requests\n"},
        {{"keywords", ten.string(), "--dry-run"}, "No paid service: the run sends no paid requests.\n"},
    };
    for (const auto& c : dryRuns) {
        // The login and the token are removed from the environment, so a status of 0 shows that
        // the estimate can be made without link index credentials.
        Program program(c.args, {}, {"VELTRANE_DATAFORSEO_LOGIN", "VELTRANE_MOZ_TOKEN"});
        EXPECT_EQ(program.Wait(), 0) << program.Stderr();
        EXPECT_EQ(program.Stdout(), c.printed) << c.args[0];
    }
}

// Start with a link index, in the window and in the lean command: the rows and the checks
// of Start with the link-index pages, no browser; wrong credentials stop the run with one
// line.
TEST_F(CommandsEndToEndTest, DeeplinkFromALinkIndexChecksTheSameRows) {
    const std::string site = SmallSite(standin.hostPort());
    ASSERT_FALSE(site.empty());
    const std::string base = "http://" + standin.hostPort();
    const std::string demoKey(standin::kStandinDemoKey);
    const auto pagesCsv = Made("deeplink-pages.csv");
    auto args = Services();
    args.insert(args.begin(), {"deeplink", site, "-o", pagesCsv.string(), "-q"});
    std::string err;
    ASSERT_EQ(RunToEnd(args, &err), 0) << err;
    const std::string pagesBytes = Slurp(pagesCsv);
    // Guards the comparisons below: two tables with nothing but titles would also be equal.
    ASSERT_GT(CsvRows(pagesCsv).size(), 10u);

    for (const auto& [source, name] :
         {std::pair{LinkSource::DataForSeo, "dataforseo"}, std::pair{LinkSource::Moz, "moz"}}) {
        SCOPED_TRACE(name);
        const auto csv = Made(std::string(name) + "-deeplink.csv");
        // The options are those of the run above plus the source and its addresses, so equal bytes
        // mean that the rows and their checks do not depend on where the list came from.
        auto apiArgs = Services();
        apiArgs.insert(apiArgs.begin(), {"deeplink", site, "-o", csv.string(), "-q", "--links", name,
                                         "--dataforseo-url", base, "--moz-url", base});
        EXPECT_EQ(RunToEnd(apiArgs, &err, LinkIndexEnvironment(demoKey)), 0) << err;
        EXPECT_EQ(Slurp(csv), pagesBytes);

        LinkIndexServices linkIndex(source, base, demoKey);
        KeyStore& keys = linkIndex.keys;
        DataServices& services = linkIndex.services;
        window->SetDataServices(&services);
        script.shown.clear();
        window->show();
        Child<QLineEdit>("cbURL")->setText(QString::fromStdString(site));
        Click("bStart");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QTimer>("Timer3")->isActive(); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 40000));
        const auto exported = Made(std::string(name) + "-deeplink-window.csv");
        script.pathAnswers.push_back(exported.string());
        Click("TBXButton3");
        EXPECT_EQ(Slurp(exported), pagesBytes);
        EXPECT_EQ(Messages(), std::vector<std::string>{});

        // Refused: one message in the window, one line from the command, the secret nowhere.
        keys.Store(KeyedService::DataForSeoPassword, "wrong-secret-31337");
        keys.Store(KeyedService::MozToken, "wrong-secret-31337");
        script.shown.clear();
        Click("bStart");
        // A refused run has no list to check, so this waits for its message and not for Timer3 as
        // the good run does. The run's end is awaited afterwards, so that the services are not
        // taken away while it still uses them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().empty(); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 20000));
        const std::string refusal = std::string(LinkSourceTitle(source)) + ": the credentials were refused (HTTP 401)";
        EXPECT_EQ(Messages(), std::vector<std::string>{refusal});
        // The window lives on after linkIndex, which ends with this pass, so its pointer is
        // cleared first.
        window->SetDataServices(nullptr);
        window->hide();
        Program refused(apiArgs, {}, LinkIndexEnvironment("wrong-secret-31337"));
        // The status is 1 and not the 3 of a keyword run with refused credentials. Without the
        // list there are no rows at all, whereas keywords still has its search results to write.
        EXPECT_EQ(refused.Wait(), 1);
        EXPECT_EQ(refused.Stderr(), "veltrane: " + refusal + "\n");
        EXPECT_EQ(refused.Stderr().find("wrong-secret-31337"), std::string::npos);
    }
}

// The libraries the program has mapped once it waits in an open() of its output (a named
// pipe): by then the dynamic loader has long finished. Empty when it was never seen there.
std::string MappedFilesWhileOpening(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // Looks up to 2000 times with 10 ms between, so it gives up after about 20 seconds. The empty
    // text it then returns has to be told apart by the caller from a process without the
    // libraries.
    for (int i = 0; i < 2000; ++i) {
        // With an error code, read_symlink reports a process that has already gone instead of
        // throwing, and the loop simply looks again.
        std::error_code error;
        // Between fork and exec the link still names the test program, whose own map includes the
        // window libraries. The map counts only once the link names veltrane.
        const auto exe = std::filesystem::read_symlink(proc + "/exe", error);
        // Linux puts the number of the system call a process is blocked in at the start of this
        // file. Opening a named pipe without a reader blocks, so the program stays at that call
        // long enough to be seen.
        const std::string syscall = Slurp(proc + "/syscall");
        // openat is system call 257 on x86-64.
        if (!error && exe == std::filesystem::path(VELTRANE_PROGRAM_PATH) && syscall.starts_with("257 "))
            return Slurp(proc + "/maps");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The commands that need no browser run in a process without the window libraries: it is
// looked at while it waits to open its output, a named pipe.
TEST_F(CommandsEndToEndTest, CommandsWithoutABrowserMapNoWindowLibrary) {
    const std::string base = "http://" + standin.hostPort();
    const auto exportFile = Made("pages.txt");
    // Names under .invalid do not resolve, so the page gives "Download Error" without any server,
    // and the row can be expected word for word below.
    std::ofstream(exportFile) << "http://a.invalid/\n";
    const auto phrases = Made("phrases.txt");
    std::ofstream(phrases) << "garden tools\n";
    const struct {
        std::vector<std::string> args;
        EnvironmentChanges env;
    } cases[] = {
        {{"backlinks", exportFile.string(), "--site", "http://garden-tools.localhost/", "-q"}, {}},

        {{"keywords", phrases.string(), "--search", "serper", "--serper-url", base, "--authority", "openpagerank",
          "--openpagerank-url", base, "-q", "--pause-ms", "0"},
         {"VELTRANE_SERPER_KEY=" + std::string(standin::kStandinDemoKey),
          "VELTRANE_OPENPAGERANK_KEY=" + std::string(standin::kStandinDemoKey)}},
    };
    for (const auto& c : cases) {
        const auto pipe = Made(c.args[0] + ".fifo");
        // Opening a named pipe for writing waits until someone opens it for reading. That holds
        // the program still at the point where it opens its output.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        auto args = c.args;
        args.insert(args.end(), {"-o", pipe.string()});
        const auto services = Services();
        args.insert(args.end(), services.begin(), services.end());
        Program program(args, {}, c.env);
        // The order of the next three steps matters. The map is read while the program is held,
        // reading the pipe then lets it go on, and Wait comes last. Waiting before reading would
        // hang, as the program could not get past its open.
        const std::string maps = MappedFilesWhileOpening(program.pid);
        const std::string table = Slurp(pipe); // until the program closes it
        EXPECT_EQ(program.Wait(), 0) << program.Stderr();
        // The core library must be there, which proves that the map is really that of the running
        // program. With an empty map the three checks below would pass without having looked at
        // anything.
        ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << "the program was not seen running";
        EXPECT_EQ(maps.find("libQt6Widgets"), std::string::npos) << args[0];
        EXPECT_EQ(maps.find("libQt6WebEngineCore"), std::string::npos) << args[0];
        EXPECT_EQ(maps.find("libQt6Gui"), std::string::npos) << args[0];
        EXPECT_NE(table.find(args[0] == "backlinks" ? "http://a.invalid/,Download Error" : "garden tools"),
                  std::string::npos)
            << table;
    }
}

// The figure a page should get from the stand-in's domain ranks, worked out here from its
// lines: the formula over the page's site domain, 0 for a domain the file does not hold.
class RanksOracle {
public:
    // The extremes are needed before any figure can be worked out, so one pass collects them and
    // the index by name. The index points into lines, which is not changed afterwards; a copy of
    // this object would still point into the original's lines.
    explicit RanksOracle(unsigned seed) : lines(standin::DomainRankLines(seed)) {
        for (const auto& line : lines) {
            smallest = std::min(smallest, line.prValue);
            largest = std::max(largest, line.prValue);
            byName[line.hostRev] = &line;
        }
    }
    // "www.name.localhost:8080" or "name.localhost" gives "localhost.name".
    static std::string ReversedSite(std::string host) {
        host = host.substr(0, host.find(':'));
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        if (host.starts_with("www.")) host.erase(0, 4);
        const auto dot = host.rfind('.');
        return dot == std::string::npos ? host : host.substr(dot + 1) + "." + host.substr(0, dot);
    }
    static std::string HostOf(const std::string& url) {
        // The host runs from after "://" to the first slash, question mark or hash, or to the end
        // when there is none. A text without a scheme gives an empty host, which Line does not
        // find.
        const auto scheme = url.find("://");
        if (scheme == std::string::npos) return {};
        return url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - scheme - 3);
    }
    const standin::DomainRankLine* Line(const std::string& host) const {
        const auto found = byName.find(ReversedSite(host));
        return found == byName.end() ? nullptr : found->second;
    }
    // A logarithmic scale that puts the smallest value at 0 and the largest at 10, rounded with
    // halves going up. With extremes 1 and 100, a value of 10 gives 5, and 20 gives 6.505, which
    // becomes 7. It needs two different positive extremes, or the division has no meaning.
    int Figure(const std::string& host) const {
        const auto* line = Line(host);
        if (!line) return 0;
        const double x = 10 * std::log(line->prValue / smallest) / std::log(largest / smallest);
        return std::clamp(static_cast<int>(std::floor(x + 0.5)), 0, 10);
    }

    std::vector<standin::DomainRankLine> lines;
    std::map<std::string, const standin::DomainRankLine*> byName;
    // Starts far above the expected values, and largest starts at 0, so the first line replaces
    // both.
    double smallest = 1e300;
    double largest = 0;
};

// The steps build on each other through the data folder: no index, a download that is cut, its
// resumption, the imported index in use, and the folder removed again. Moving a step changes what
// the later ones find.
TEST_F(CommandsEndToEndTest, RanksDownloadResumesAfterACutAndFillsThePageRankColumnOffline) {
    // A stand-in of its own that cuts the first download of the ranks file.
    StandinProcess graph{kSeed, {"--cut-ranks-after", "300000"}};
    const std::string graphBase = "http://" + graph.hostPort();
    const auto data = TempPath("data");
    // Other runs of this test process use the same folder. Anything left there could make the
    // first lookup succeed.
    std::filesystem::remove_all(data);
    const std::string demoKey(standin::kStandinDemoKey);
    const EnvironmentChanges env{"XDG_DATA_HOME=" + data.string(), "VELTRANE_SERPER_KEY=" + demoKey};
    const RanksOracle oracle(kSeed);
    const std::string release(standin::kRanksRelease);

    // Before any download a lookup fails and says how to get the ranks.
    Program before({"ranks", "lookup", "example.com"}, {}, env);
    EXPECT_EQ(before.Wait(), 1);
    EXPECT_NE(before.Stderr().find("veltrane ranks download"), std::string::npos) << before.Stderr();

    // Both addresses lead to the server that cuts the file. Searches and inlink pages in the later
    // runs go to the fixture's own server.
    const std::vector<std::string> download{"ranks",     "download", "--commoncrawl-url", graphBase,
                                            "--commoncrawl-index-url", graphBase};
    std::string err;
    // The cut download ends with 1 and keeps what it received. The part file has to be exactly the
    // 300000 bytes sent before the cut, since the next download continues from its size.
    ASSERT_EQ(RunToEnd(download, &err, env), 1) << err;
    EXPECT_NE(err.find("the next ranks download resumes it"), std::string::npos) << err;
    const auto part = data / "veltrane/ranks" / (release + "-domain-ranks.txt.gz.part");
    ASSERT_TRUE(std::filesystem::exists(part));
    EXPECT_EQ(std::filesystem::file_size(part), 300000u);
    // The same command is run again with nothing added: it finds the part file by itself. Once the
    // import is done the part file has to be gone, or a later download would take it for an
    // unfinished one.
    ASSERT_EQ(RunToEnd(download, &err, env), 0) << err;
    EXPECT_NE(err.find("(resuming)"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(part)) << "the imported file is not kept";

    Program info({"ranks", "info"}, {}, env);
    ASSERT_EQ(info.Wait(), 0) << info.Stderr();
    EXPECT_NE(info.Stdout().find("Release: " + release + "\nDomains: " + std::to_string(oracle.lines.size()) + "\n"),
              std::string::npos)
        << info.Stdout();

    // Lookups of a stand-in site by address, the top domain, and a domain the graph lacks.
    const auto own = std::find_if(oracle.lines.begin(), oracle.lines.end(),
                                  [](const auto& line) { return line.hostRev.starts_with("localhost."); });
    ASSERT_NE(own, oracle.lines.end());
    // "localhost." has 10 characters, so "localhost.garden" is cut to "garden" and becomes
    // "garden.localhost". This turns the file's reversed name back into the usual one.
    const std::string ownDomain = own->hostRev.substr(10) + ".localhost";
    const auto top = std::find_if(oracle.lines.begin(), oracle.lines.end(),
                                  [](const auto& line) { return line.prPos == 1; });
    const std::string topDomain = ReversedDomain(top->hostRev);
    Program lookup({"ranks", "lookup", "--format", "json", "http://www." + ownDomain + ":8080/a?b", "-"},
                   topDomain + "\nnowhere-known.invalid\n", env);
    ASSERT_EQ(lookup.Wait(), 0) << lookup.Stderr();
    // A domain the graph lacks gets a figure of 0 and a null position. This is different from
    // having no index at all, where the figure itself is null, as the end of this test checks.
    const auto expected = nlohmann::json::parse(
        "[{\"domain\": \"" + ownDomain + "\", \"pageRank\": " + std::to_string(oracle.Figure(ownDomain)) +
        ", \"prPos\": " + std::to_string(own->prPos) + "}, {\"domain\": \"" + topDomain +
        "\", \"pageRank\": 10, \"prPos\": 1}, "
        "{\"domain\": \"nowhere-known.invalid\", \"pageRank\": 0, \"prPos\": null}]");
    EXPECT_EQ(nlohmann::json::parse(lookup.Stdout()), expected);

    // A keyword run and a deep link run take their figures from the index, with no request.
    const auto checkFigures = [&](const nlohmann::json& objects, const char* what) {
        // Counts the rows with a figure and, among them, those whose domain the graph holds. Both
        // kinds must occur, otherwise the comparison would exercise only the formula or only the 0
        // for an unknown domain.
        int known = 0;
        int figures = 0;
        for (const auto& o : objects) {
            // A row without a figure is passed over here, so the check for more than 5 figures is
            // what keeps an output full of nulls from passing.
            if (!o.at("pageRank").is_number()) continue;
            const std::string url = o.at("url").get<std::string>();
            ++figures;
            if (oracle.Line(RanksOracle::HostOf(url))) ++known;
            EXPECT_EQ(o.at("pageRank").get<int>(), oracle.Figure(RanksOracle::HostOf(url))) << what << " " << url;
        }
        EXPECT_GT(figures, 5) << what;
        EXPECT_GT(known, 0) << what << ": no page of a domain the graph knows";
        EXPECT_LT(known, figures) << what << ": no page of a domain the graph lacks";
    };
    auto keywords = Services();
    keywords.insert(keywords.begin(), {"keywords", "-", "--format", "json", "-q", "--pause-ms", "0", "--search",
                                       "serper", "--serper-url", "http://" + standin.hostPort(), "--authority",
                                       "commoncrawl"});
    Program keywordRun(keywords, "garden tools\nbest pizza\n", env);
    ASSERT_EQ(keywordRun.Wait(), 0) << keywordRun.Stderr();
    // With -q a complete run prints nothing, so an empty standard error also shows that no figure
    // was missed for want of an index.
    EXPECT_EQ(keywordRun.Stderr(), "");
    checkFigures(nlohmann::json::parse(keywordRun.Stdout()), "keywords");

    const std::string site = SmallSite(standin.hostPort());
    auto deeplink = Services();
    deeplink.insert(deeplink.begin(), {"deeplink", site, "--format", "json", "-q", "--authority", "commoncrawl"});
    Program deeplinkRun(deeplink, {}, env);
    ASSERT_EQ(deeplinkRun.Wait(), 0) << deeplinkRun.Stderr();
    checkFigures(nlohmann::json::parse(deeplinkRun.Stdout()), "deeplink");

    // Without the index the same run leaves the cells empty and says once how to get it.
    std::filesystem::remove_all(data);
    // The arguments are those of the complete run above; just the index is gone. So the nulls and
    // the status of 3 come from its absence and not from another source.
    Program withoutRanks(keywords, "garden tools\n", env);
    ASSERT_EQ(withoutRanks.Wait(), 3) << "incomplete: " << withoutRanks.Stderr();
    for (const auto& o : nlohmann::json::parse(withoutRanks.Stdout()))
        EXPECT_TRUE(o.at("pageRank").is_null()) << o;
    const std::string message = withoutRanks.Stderr();
    const auto said = message.find("veltrane ranks download");
    ASSERT_NE(said, std::string::npos) << message;
    // There are several results without a figure but one hint. The search starts after the first
    // hit to find a second.
    EXPECT_EQ(message.find("veltrane ranks download", said + 1), std::string::npos) << message;
}

TEST_F(CommandsEndToEndTest, UsageErrorsAndInputsOrOutputsThatCannotBeUsed) {
    // Status 2 is for a command line that is wrong in itself, such as a missing site or 0 workers.
    // Status 1 is for a correct one that cannot be carried out, because an input cannot be read,
    // has no phrases, or an output cannot be written.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"deeplink"}, 2, "deeplink takes one site address"},
        {{"deeplink", "http://x.test", "--workers", "0"}, 2, "--workers"},
        {{"deeplink", "not a url"}, 2, "not a site address"},
        {{"backlinks", "export.csv", "--site", "ftp://x.test"}, 2, "--site needs a site address"},
        {{"keywords", "--bogus"}, 2, "unknown option"},
        {{"backlinks", "--site", "http://x.test"}, 2, "backlinks takes one export file"},
        {{"keywords", "/nonexistent/phrases.txt"}, 1, "cannot read /nonexistent/phrases.txt"},
        {{"backlinks", "/nonexistent/export.csv"}, 1, "cannot read /nonexistent/export.csv: No such file"},
        {{"keywords", "/dev/null"}, 1, "no keyword phrases"},
        {{"ranks"}, 2, "ranks needs download, import, info or lookup"},
        {{"ranks", "lookup"}, 2, "ranks lookup takes domains"},
        {{"ranks", "import", "a.gz", "b.gz"}, 2, "ranks import takes one file"},
        {{"ranks", "download", "--release", "../../etc"}, 2, "--release takes a release id"},
        {{"ranks", "import", "/nonexistent/ranks.txt.gz"}, 1, "cannot read /nonexistent/ranks.txt.gz"},
        {{"deeplink", "http://x.test", "-o", "/nonexistent/out.csv"}, 1, "cannot write /nonexistent/out.csv"},
        {{"backlinks", "/dev/null", "--occurrences", "/nonexistent/occ.csv"}, 1, "cannot write /nonexistent/occ.csv"},
        {{"backlinks", "/dev/null", "-o", std::filesystem::temp_directory_path().string()}, 1, "it is a folder"},
        {{"deeplink", "http://x.test", "-o", Made("none.csv").string(), "-q", "--link-index-host", "127.0.0.1:1"},
         1,
         "no inlink list"},
    };
    for (const auto& c : cases) {
        // The case's own options come last, so they win over the stand-in's.
        std::vector<std::string> args{c.args[0]};
        for (const auto& s : Services())
            args.push_back(s);
        // The command name went in first, then the hosts, then the rest of the case from its
        // second element. For ranks this puts options in front of lookup or import, which must
        // still be recognised.
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        std::string err;
        // The case may consist of the command name alone, so the second argument is named in the
        // message only when there is one.
        EXPECT_EQ(RunToEnd(args, &err), c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // none.csv is the last path registered in this test, as the loop registers none, so
    // made.back() is the output of the case without an inlink list.
    EXPECT_FALSE(std::filesystem::exists(made.back())) << "a run that could not start leaves no file";

    // A mistyped command without a display is a usage error, not the windows (nor an abort).
    std::string err;
    EXPECT_EQ(RunToEnd({"keyword", "phrases.txt"}, &err, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}), 2);
    EXPECT_NE(err.find("unknown command: keyword"), std::string::npos) << err;
    // A usage error is its reason and where the help is, not the whole help.
    EXPECT_EQ(RunToEnd({"keywords", "--bogus"}, &err), 2);
    // The whole text is compared here, where the table above looks for a part of it, so nothing
    // may be printed in addition.
    EXPECT_EQ(err, "veltrane: unknown option for keywords: --bogus\n'veltrane keywords --help' lists the options.\n");
    // The windows without a display: the program says so itself, where Qt would abort.
    EXPECT_EQ(RunToEnd({}, &err, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}), 1);
    EXPECT_NE(err.find("veltrane: no display to open the windows on"), std::string::npos) << err;
}

// A source that fails for some rows is named on standard error with its reason, and the run
// ends "incomplete"; its table is still written.
TEST_F(CommandsEndToEndTest, FailingSourcesAreNamedAndTheRunIsIncomplete) {
    const std::string base = "http://" + standin.hostPort();
    const std::string site = SmallSite(standin.hostPort());
    ASSERT_FALSE(site.empty());
    const auto exportFile = Made("failing-pages.txt");
    std::ofstream lines(exportFile);
    for (const standin::ExportLine& line : standin::ExportLines(kSeed, site, standin.hostPort()))
        lines << line.url << "\n";
    // The stream stays in scope to the end of the test, so it has to be closed here. Otherwise
    // lines still in its buffer would be missing when the program reads the file.
    lines.close();
    const std::string demoKey(standin::kStandinDemoKey);
    const struct {
        std::vector<std::string> args;
        EnvironmentChanges env;
        std::string line; // the start of the one line naming the source
    } cases[] = {
        {{"keywords", "-", "--search-host", "127.0.0.1:1"}, {}, "Web search (127.0.0.1:1): no result page for \""},
        {{"keywords", "-", "--link-index-host", "127.0.0.1:1"}, {}, "Link index (127.0.0.1:1): no answer ("},
        {{"keywords", "-", "--search", "serpapi", "--serpapi-url", base},
         {"VELTRANE_SERPAPI_KEY=wrong-key-31337"},
         "SerpApi: the key was refused (HTTP 401) ("},
        {{"backlinks", exportFile.string(), "--site", "http://" + site, "--pagerank-host", "127.0.0.1:1"},
         {},
         "PageRank service (127.0.0.1:1): no connection or a broken answer ("},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.args[0]};
        for (const auto& s : Services())
            args.push_back(s);
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const auto csv = Made("failing.csv");
        args.insert(args.end(), {"-o", csv.string(), "-q"});
        // The pause is an option of the keyword search, so it is given to that command alone.
        if (c.args[0] == "keywords") args.insert(args.end(), {"--pause-ms", "0"});
        SCOPED_TRACE(c.line);
        // The phrase is for the cases that read "-". The backlinks case reads its file and has no
        // use for standard input.
        Program program(args, "garden tools\n", c.env);
        EXPECT_EQ(program.Wait(), 3) << program.Stderr();
        const std::string err = program.Stderr();
        const std::size_t at = err.find("veltrane: " + c.line);
        EXPECT_NE(at, std::string::npos) << err;
        // A further prefix after the first would be a second message. With many failing rows this
        // shows that they are gathered into one line for the source.
        EXPECT_EQ(err.find("veltrane: ", at + 1), std::string::npos) << "one line: " << err;
        EXPECT_TRUE(std::filesystem::exists(csv));
    }
}

// "veltrane ... | head -1": the reader goes away; the command ends as a closed pipe ends
// programs, without a word.
TEST_F(CommandsEndToEndTest, AClosedOutputPipeEndsTheCommandQuietly) {
    const auto exportFile = Made("many.txt");
    {
        std::ofstream list(exportFile);
        for (int i = 0; i < 3000; ++i)
            list << "http://127.0.0.1:1/page" << i << "\n";
    }
    // The read end is closed before the fork, so the child does not inherit it. If any process
    // still held it, writing would succeed or wait instead of raising SIGPIPE.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]); // nobody reads
    const auto err = Made("pipe-stderr.txt");
    std::vector<std::string> args = {VELTRANE_PROGRAM_PATH, "backlinks", exportFile.string(), "--site",
                                     "http://garden-tools.localhost/", "--each-page"};
    std::vector<std::string> env = ChangedEnvironment(TestEnvironment({}));
    // Program sends standard output to a file, which cannot break in this way, so the process is
    // started by hand with the pipe as its standard output and a file as its standard error.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        // The arrays hold pointers into the strings of args and env, which have to stay unchanged
        // until execve. Both end with a null pointer. If execve fails, _exit ends the child at
        // once, so that it does not run the rest of the test a second time.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The signal number has a meaning only when the process was ended by a signal, so that is
    // asked first. An ordinary exit, even with an error status, does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    const std::string said = Slurp(err);
    EXPECT_EQ(said.find("Broken pipe"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot write"), std::string::npos) << said;
}

TEST_F(CommandsEndToEndTest, CtrlCWritesTheRowsDoneAsAValidFile) {
    const std::string site = BigSite(standin.hostPort());
    ASSERT_FALSE(site.empty());
    const auto csv = Made("partial.csv");
    auto args = Services();
    args.insert(args.begin(), {"deeplink", site, "-o", csv.string(), "--workers", "2"});
    // There is no -q here, because the loop below watches the progress text to learn when the
    // checks have begun. An interrupt before that could come while there is still no list to
    // write.
    Program program(args);
    // Interrupt once the checks are under way.
    const auto start = std::chrono::steady_clock::now();
    // Looks every 50 ms for at most 30 seconds. After that the signal is sent in any case, and the
    // checks on the status and the rows decide.
    while (program.Stderr().find("checking:") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(program.pid, SIGINT);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C. Here
    // the program ends by itself with that status, after writing its file.
    ASSERT_EQ(program.Wait(), 130) << program.Stderr();
    const auto rows = CsvRows(csv);
    // At least 1000 pages and the title row make 1001. Pages that were not reached are still
    // written, with an empty status, so the list is complete although the checks are not.
    ASSERT_GE(rows.size(), 1001u) << "every listed page has its row";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"URL", "Status", "Link Text", "PageRank"}));
    std::size_t checked = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 4u);
        EXPECT_TRUE(rows[r][0].starts_with("http://"));
        // Adds 1 for a row with a status, which is what tells a checked page from one that was not
        // reached.
        checked += !rows[r][1].empty();
    }
    // Together with the limit below this shows that the signal came in the middle. No checked row
    // would mean it came too early, and 1000 or more could mean that the run had already finished.
    EXPECT_GT(checked, 0u);
    EXPECT_LT(checked, 1000u) << "the run was not cut short";
}

} // namespace

} // namespace veltrane
