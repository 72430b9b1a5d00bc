// The headless commands as a user runs them, against veltrane-standin: the same bytes as
// the windows' exports, JSON with the same rows, and every way a run can fail to start.

#include "DeepLinkWindowFixture.h"
#include "StandinProcess.h"

#include "ExpectedRun.h"
#include "core/CountText.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "store/DataServices.h"
#include "gui/HiddenBrowserWindow.h"
#include "store/KeyStore.h"
#include "keywords/MainWindow.h"
#include "standin/ApiRoutes.h"
#include "standin/Content.h"

#include <QPlainTextEdit>

#include <QTest>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("veltrane-cli-e2e-" + std::to_string(::getpid()) + "-" + name);
}

// Changes to the environment of a run: NAME=VALUE sets, a bare NAME removes.
using EnvironmentChanges = std::vector<std::string>;

// The program's environment: ours with the changes applied. The settings and the history live
// in folders of the test's own, so no saved choice of this machine's user leaks into a run.
std::vector<std::string> RunEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> env;
    const std::string config = "XDG_CONFIG_HOME=" + TempPath("config").string();
    auto drop = [&](const std::string& name) {
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    };
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Runs are recorded in a history of the test's own.
    EnvironmentChanges all{config, "XDG_DATA_HOME=" + TempPath("data").string(), "VELTRANE_DB"};
    all.insert(all.end(), changes.begin(), changes.end());
    for (const std::string& change : all) {
        const auto eq = change.find('=');
        drop(change.substr(0, eq));
        if (eq != std::string::npos) env.push_back(change);
    }
    return env;
}

// veltrane with args; standard output and error into files, standard input from a file.
struct Program {
    pid_t pid = -1;
    std::filesystem::path out = TempPath("stdout");
    std::filesystem::path err = TempPath("stderr");

    explicit Program(std::vector<std::string> args, const std::string& input = {},
                     const EnvironmentChanges& changes = {}) {
        const auto in = TempPath("stdin");
        std::ofstream(in, std::ios::binary) << input;
        args.insert(args.begin(), VELTRANE_PROGRAM_PATH);
        std::vector<std::string> env = RunEnvironment(changes);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Stdout() const { return Slurp(out); }
    std::string Stderr() const { return Slurp(err); }
};

int RunToEnd(const std::vector<std::string>& args, std::string* err = nullptr, const EnvironmentChanges& changes = {}) {
    Program program(args, {}, changes);
    const int status = program.Wait();
    if (err) *err = program.Stderr();
    return status;
}

std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
    StringTable table(1, 1);
    ReadCsvFile(table, path.string());
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.Row(r));
    return rows;
}

// Typed link-check objects as the table's rows, with the titles first. A missing PageRank is
// the "-" of a checked row and the empty cell of one never checked.
std::vector<std::vector<std::string>> LinkJsonRows(const nlohmann::json& objects) {
    std::vector<std::vector<std::string>> rows{{"URL", "Status", "Link Text", "PageRank"}};
    for (const auto& o : objects) {
        EXPECT_EQ(o.size(), 4u);
        const bool checked = !o.at("status").is_null();
        const auto& rank = o.at("pageRank");
        rows.push_back({o.at("url").get<std::string>(), checked ? o.at("status").get<std::string>() : "",
                        o.at("linkText").get<std::string>(),
                        rank.is_number() ? std::to_string(rank.get<int>()) : checked ? "-" : ""});
    }
    return rows;
}

nlohmann::json JsonLines(const std::string& text) {
    nlohmann::json objects = nlohmann::json::array();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// A stand-in site with a short list that still has duplicates.
std::string SmallSite(const std::string& hostPort) {
    for (int i = 0; i < 500; ++i) {
        const std::string site = "garden-tools-" + std::to_string(i) + ".com";
        const auto lines = standin::ExportLines(kSeed, site, hostPort);
        if (lines.size() >= 15 && lines.size() <= 40) return site;
    }
    return {};
}

// A site whose list is long enough to interrupt.
std::string BigSite(const std::string& hostPort) {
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
        DeepLinkWindowTest::TearDown();
        web.reset();
        for (const auto& path : made)
            std::filesystem::remove(path);
    }
    std::vector<std::string> Services() const {
        return {"--search-host",    standin.hostPort(), "--link-index-host",
                standin.hostPort(), "--pagerank-host",  standin.hostPort()};
    }
    std::filesystem::path Made(const std::string& name) {
        made.push_back(TempPath(name));
        return made.back();
    }

    StandinProcess standin{kSeed};
    std::unique_ptr<HiddenBrowserWindow> web;
    std::vector<std::filesystem::path> made;
};

TEST_F(CommandsEndToEndTest, DeeplinkWritesTheWindowsExportBytesAndTheSameRowsAsJson) {
    const std::string site = SmallSite(standin.hostPort());
    ASSERT_FALSE(site.empty());

    // The window's run and export.
    window->show();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(site));
    Click("bStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QTimer>("Timer3")->isActive(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 40000));
    const auto exported = Made("window.csv");
    script.pathAnswers.push_back(exported.string());
    Click("TBXButton3");
    const std::string windowBytes = Slurp(exported);
    ASSERT_FALSE(windowBytes.empty());
    window->hide();

    const auto csv = Made("command.csv");
    const auto occurrences = Made("occurrences.csv");
    auto args = Services();
    args.insert(args.begin(), {"deeplink", site, "-o", csv.string(), "--quiet", "--occurrences", occurrences.string()});
    std::string err;
    ASSERT_EQ(RunToEnd(args, &err), 0) << err;
    EXPECT_EQ(err, "") << "--quiet prints nothing";
    EXPECT_EQ(Slurp(csv), windowBytes);
    // The occurrence table is the window's too.
    StringTable counts(2, 1);
    ReadCsvFile(counts, occurrences.string());
    std::vector<std::vector<std::string>> countRows;
    for (int r = 1; r < counts.RowCount(); ++r)
        countRows.push_back(counts.Row(r));
    EXPECT_EQ(countRows, Rows(Occurrences()));

    // The same pages as a backlink list give the same table.
    const auto list = Made("list.txt");
    {
        std::ofstream out(list);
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
    EXPECT_EQ(RunToEnd(listArgs, &err), 2);
    EXPECT_NE(err.find("--site"), std::string::npos) << err;

    auto jsonArgs = Services();
    jsonArgs.insert(jsonArgs.begin(), {"deeplink", site, "--format", "json", "-o", "-", "-q"});
    Program json(jsonArgs);
    ASSERT_EQ(json.Wait(), 0) << json.Stderr();
    const auto objects = nlohmann::json::parse(json.Stdout());
    EXPECT_EQ(LinkJsonRows(objects), CsvRows(csv));
    jsonArgs[3] = "jsonl";
    Program jsonLines(jsonArgs);
    ASSERT_EQ(jsonLines.Wait(), 0) << jsonLines.Stderr();
    EXPECT_EQ(JsonLines(jsonLines.Stdout()), objects);
}

TEST_F(CommandsEndToEndTest, KeywordsWriteTheMainWindowsTable) {
    const std::vector<std::string> phrases{"garden tools", "", "best pizza"};
    // The table the main window's run gives, exported as its Export writes it.
    StringTable table(6, 2);
    const char* titles[] = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int c = 0; c < 6; ++c)
        table.SetCell(c, 0, titles[c]);
    for (const auto& phrase : phrases)
        for (const auto& row : ExpectPhrase(kSeed, phrase, standin.hostPort()).rows) {
            table.AppendRow();
            for (int c = 0; c < 6; ++c)
                table.SetCell(c, table.RowCount() - 1, row[static_cast<std::size_t>(c)]);
        }
    const auto expected = Made("expected.csv");
    WriteCsvFile(table, expected.string(), CsvMarkup::Remove);

    const auto file = Made("phrases.txt");
    std::ofstream(file) << "garden tools\n\nbest pizza\n";
    const auto csv = Made("keywords.csv");
    auto args = Services();
    args.insert(args.begin(), {"keywords", file.string(), "-o", csv.string(), "--pause-ms", "0"});
    std::string err;
    ASSERT_EQ(RunToEnd(args, &err), 0) << err;
    EXPECT_EQ(Slurp(csv), Slurp(expected));
    EXPECT_NE(err.find("keywords: 100%"), std::string::npos) << "progress lines when not on a terminal: " << err;

    // The phrases from standard input, as JSON.
    auto jsonArgs = Services();
    jsonArgs.insert(jsonArgs.begin(), {"keywords", "-", "--format", "json", "-q", "--pause-ms", "0"});
    Program json(jsonArgs, "garden tools\n\nbest pizza\n");
    ASSERT_EQ(json.Wait(), 0) << json.Stderr();
    const auto objects = nlohmann::json::parse(json.Stdout());
    // One typed object per result row of the table, in its order.
    std::size_t next = 0;
    std::string phrase;
    for (const auto& row : CsvRows(csv)) {
        // A phrase's header row: the phrase (maybe empty) and its statistics.
        if (row[0].empty() && !row[2].empty() && row[2] != "Averages:") phrase = row[1];
        if (row[0].empty() || row[0] == "\"\"") continue;
        ASSERT_LT(next, objects.size());
        const auto& o = objects[next++];
        EXPECT_EQ(o.at("phrase"), phrase);
        EXPECT_EQ(o.at("position"), std::stoi(row[0]));
        EXPECT_EQ(o.at("title"), row[1]);
        EXPECT_EQ(o.at("url"), row[2]);
        // A number where the averages read one, else null.
        const auto shown = [](const nlohmann::json& v) { return v.is_null() ? -1LL : v.get<long long>(); };
        EXPECT_EQ(shown(o.at("backlinks")), ParseCount(row[3])) << row[2];
        EXPECT_EQ(shown(o.at("siteLinks")), ParseCount(row[4])) << row[2];
        const auto rank = CellToInt(row[5]);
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
        DataServices services{{c.authority, c.search, base, base, base}, &keys, nullptr};
        mainWindow.SetDataServices(&services);
        script.shown.clear();
        NamedChild<QPlainTextEdit>(mainWindow, "Memo1")->setPlainText(QString::fromStdString(phrases));
        NamedChild<QPushButton>(mainWindow, "bStart")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.AnalysisRunning(); }, 120000));
        const auto exported = Made(name + "-window.csv");
        script.pathAnswers.push_back(exported.string());
        NamedChild<QPushButton>(mainWindow, "TBXButton3")->click();
        const std::string windowBytes = Slurp(exported);
        ASSERT_FALSE(windowBytes.empty());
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
        ASSERT_EQ(program.Wait(), 0) << program.Stderr();
        const std::string bytes = Slurp(csv);
        EXPECT_EQ(bytes, windowBytes);
        const std::string err = program.Stderr();
        const std::size_t reported = err.find(c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(err.find("veltrane: "), std::string::npos) << err;
        } else {
            ASSERT_NE(reported, std::string::npos) << err;
            EXPECT_EQ(err.find(c.failure, reported + 1), std::string::npos) << "reported once: " << err;
        }
        for (const std::string& key : {demoKey, wrongKey})
            for (const std::string& text : {bytes, err, program.Stdout()})
                EXPECT_EQ(text.find(key), std::string::npos) << "the key in: " << text;
    }

    // Without a key (and no keyring to ask) the run does not start, and says which is missing.
    const auto csv = Made("keyless.csv");
    auto args = Services();
    args.insert(args.begin(), {"keywords", "-", "-o", csv.string(), "--search", "serper", "--serper-url", base});
    Program keyless(args, phrases, {"VELTRANE_SERPER_KEY", "DBUS_SESSION_BUS_ADDRESS"});
    EXPECT_EQ(keyless.Wait(), 1);
    EXPECT_NE(keyless.Stderr().find("Serper needs a key: set VELTRANE_SERPER_KEY"), std::string::npos)
        << keyless.Stderr();
    EXPECT_FALSE(std::filesystem::exists(csv));
}

// The libraries the program has mapped once it waits in an open() of its output (a named
// pipe): by then the dynamic loader has long finished. Empty when it was never seen there.
std::string MappedFilesWhileOpening(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 2000; ++i) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(proc + "/exe", error);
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
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        auto args = c.args;
        args.insert(args.end(), {"-o", pipe.string()});
        Program program(args, {}, c.env);
        const std::string maps = MappedFilesWhileOpening(program.pid);
        const std::string table = Slurp(pipe); // until the program closes it
        EXPECT_EQ(program.Wait(), 0) << program.Stderr();
        ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << "the program was not seen running";
        EXPECT_EQ(maps.find("libQt6Widgets"), std::string::npos) << args[0];
        EXPECT_EQ(maps.find("libQt6WebEngineCore"), std::string::npos) << args[0];
        EXPECT_EQ(maps.find("libQt6Gui"), std::string::npos) << args[0];
        EXPECT_NE(table.find(args[0] == "backlinks" ? "http://a.invalid/,Download Error" : "garden tools"),
                  std::string::npos)
            << table;
    }
}

TEST_F(CommandsEndToEndTest, UsageErrorsAndInputsOrOutputsThatCannotBeUsed) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"deeplink"}, 2, "deeplink takes one site address"},
        {{"deeplink", "http://x.test", "--workers", "0"}, 2, "--workers"},
        {{"keywords", "--bogus"}, 2, "unknown option"},
        {{"backlinks", "--site", "http://x.test"}, 2, "backlinks takes one export file"},
        {{"keywords", "/nonexistent/phrases.txt"}, 1, "cannot read /nonexistent/phrases.txt"},
        {{"keywords", "/dev/null"}, 1, "no keyword phrases"},
        {{"deeplink", "http://x.test", "-o", "/nonexistent/out.csv"}, 1, "cannot write /nonexistent/out.csv"},
        {{"deeplink", "x.test", "-o", Made("none.csv").string(), "-q", "--link-index-host", "127.0.0.1:1"},
         1,
         "no inlink list"},
    };
    for (const auto& c : cases) {
        // The case's own options come last, so they win over the stand-in's.
        std::vector<std::string> args{c.args[0]};
        for (const auto& s : Services())
            args.push_back(s);
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        std::string err;
        EXPECT_EQ(RunToEnd(args, &err), c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(made.back())) << "a run that could not start leaves no file";
}

TEST_F(CommandsEndToEndTest, CtrlCWritesTheRowsDoneAsAValidFile) {
    const std::string site = BigSite(standin.hostPort());
    ASSERT_FALSE(site.empty());
    const auto csv = Made("partial.csv");
    auto args = Services();
    args.insert(args.begin(), {"deeplink", site, "-o", csv.string(), "--workers", "2"});
    Program program(args);
    // Interrupt once the checks are under way.
    const auto start = std::chrono::steady_clock::now();
    while (program.Stderr().find("checking:") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(program.pid, SIGINT);
    ASSERT_EQ(program.Wait(), 130) << program.Stderr();
    const auto rows = CsvRows(csv);
    ASSERT_GE(rows.size(), 1001u) << "every listed page has its row";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"URL", "Status", "Link Text", "PageRank"}));
    std::size_t checked = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 4u);
        EXPECT_TRUE(rows[r][0].starts_with("http://"));
        checked += !rows[r][1].empty();
    }
    EXPECT_GT(checked, 0u);
    EXPECT_LT(checked, 1000u) << "the run was not cut short";
}

} // namespace

} // namespace veltrane
