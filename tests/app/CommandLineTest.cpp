/*
 * Checks how the program's arguments become hosts, sources, history options and a command with its
 * own arguments. The tests hand ParseCommandLine a word list with the program name first and look
 * at the error text, where an empty one means the line was accepted. ParseSourceOption is driven
 * one position at a time, as a command's own loop would do it. The later tests go through
 * ParseProgramLine with a settings file in a temporary folder and a lookup function in place of
 * the real environment, so that each layer of precedence can be set by itself.
 */
#include "app/CommandLine.h"
#include "store/DataServices.h"

#include <QSettings>
#include <QTemporaryDir>

#include "net/Trust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace veltrane {

namespace {

// Both spellings are covered, the value as the next word and the value after '='. The port is
// optional: "idx.local" is taken without one.
TEST(CommandLine, HostOptionsReplaceTheDefaults) {
    const auto line = ParseCommandLine({"veltrane", "--search-host", "127.0.0.1:8180", "--link-index-host=idx.local",
                                        "--pagerank-host", "pr:9"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.hosts.search, "127.0.0.1:8180");
    EXPECT_EQ(line.hosts.linkIndex, "idx.local");
    EXPECT_EQ(line.hosts.pageRank, "pr:9");
    EXPECT_FALSE(line.help);
}

TEST(CommandLine, DefaultsStayWithoutOptions) {
    // The expected values are read from a default ServiceHosts instead of being written out, so a
    // changed default host does not break this test.
    ServiceHosts defaults;
    const auto line = ParseCommandLine({"veltrane"}, defaults);
    EXPECT_EQ(line.hosts.search, defaults.search);
    EXPECT_EQ(line.hosts.linkIndex, defaults.linkIndex);
    EXPECT_EQ(line.hosts.pageRank, defaults.pageRank);
}

// The ports 0 and 65536 lie just outside the valid range of 1 to 65535. A path, a space or a
// scheme also makes a value no host, since these options take a bare name with an optional port.
TEST(CommandLine, RejectsWhatIsNotAHost) {
    struct {
        std::vector<std::string> args;
        const char* errorStart;
    } cases[] = {
        {{"v", "--search-host"}, "--search-host needs a value"},
        {{"v", "--search-host", "a/b"}, "not a host"},
        {{"v", "--pagerank-host", "h:0"}, "not a host"},
        {{"v", "--pagerank-host", "h:65536"}, "not a host"},
        {{"v", "--link-index-host=x y"}, "not a host"},
        {{"v", "--link-index-host", "http://x"}, "not a host"},
        {{"v", "--frobnicate"}, "unknown option"},
    };
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with" and anything else is npos. The other tests here use the same form.
    for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error.rfind(c.errorStart, 0), 0u) << c.args.back();
}

// A word where a command goes is a command, or a usage error naming every command and the
// one the word was likely meant to be.
TEST(CommandLine, AnUnknownCommandWordIsAUsageError) {
    const struct {
        const char* word;
        const char* nearest; // "" : none is near
    } cases[] = {{"keyword", "keywords"}, {"deeplinks", "deeplink"}, {"histroy", "history"}, {"rnaks", "ranks"},
                 {"back", "backlinks"},   {"phrases.txt", ""},       {"help", ""},           {"x", ""}};
    for (const auto& c : cases) {
        const auto line = ParseCommandLine({"v", c.word, "phrases.txt"});
        EXPECT_EQ(line.error.rfind(std::string("unknown command: ") + c.word, 0), 0u) << line.error;
        EXPECT_NE(line.error.find("keywords, deeplink, backlinks, ranks, rank, history, project, disavow, monitor and report"), std::string::npos)
            << line.error;
        // For "keyword" this gives "; did you mean keywords?". An empty nearest leaves the hint
        // empty, and the check below then turns round: the error must hold no suggestion at all.
        const std::string hint = *c.nearest ? std::string("; did you mean ") + c.nearest + "?" : "";
        // The hint has to be the last thing in the message, after the list of commands, so the
        // tail of the same length is compared.
        if (!hint.empty()) EXPECT_EQ(line.error.substr(line.error.size() - hint.size()), hint) << line.error;
        else EXPECT_EQ(line.error.find("did you mean"), std::string::npos) << line.error;
    }
    EXPECT_EQ(ParseCommandLine({"v", "keywords", "phrases.txt"}).error, "");
}

// The program's options go after the command word; before it they would be the windows' own.
TEST(CommandLine, OptionsBeforeTheCommandAreRefused) {
    // The first list names its type because the element type of the outer braces cannot be deduced
    // from nested braces alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"v", "--db", "/tmp/h.sqlite", "history", "list"},
          {"v", "--search-host", "h:1", "keywords", "p.txt"},
          {"v", "--no-history", "backlinks", "x.csv"}}) {
        // Each case ends in the command word and one argument, so the word the message must repeat
        // is the last but one: "history" in the first case, "keywords" in the second.
        EXPECT_EQ(ParseCommandLine(args).error.rfind("put options after the command: veltrane " + args[args.size() - 2],
                                                     0),
                  0u)
            << ParseCommandLine(args).error;
    }
    EXPECT_EQ(ParseCommandLine({"v", "--db", "history"}).error, "") << "a value that reads as a command word is a value";
}

// The windows take the history options; a command keeps them for its own parser.
TEST(CommandLine, HistoryOptionsForTheWindowsAndTheCommands) {
    const auto windows = ParseCommandLine({"v", "--db", "/tmp/h.sqlite", "--no-history"});
    EXPECT_EQ(windows.error, "");
    EXPECT_EQ(windows.db, "/tmp/h.sqlite");
    EXPECT_TRUE(windows.noHistory);
    EXPECT_EQ(ParseCommandLine({"v", "--db=postgresql://ann@db/veltrane"}).db, "postgresql://ann@db/veltrane");
    EXPECT_NE(ParseCommandLine({"v", "--db"}).error.find("--db needs a value"), std::string::npos);
    // Behind a command word the same options leave db empty and reach commandArgs untouched and in
    // order, with the command word itself taken off the front.
    const auto command = ParseCommandLine({"v", "backlinks", "list.txt", "--db", "/tmp/h.sqlite", "--no-history"});
    EXPECT_EQ(command.db, "");
    EXPECT_EQ(command.commandArgs, (std::vector<std::string>{"list.txt", "--db", "/tmp/h.sqlite", "--no-history"}));
}

// --ca-file belongs to the program: the windows and every command take it, an unusable
// file is a usage error, and the option wins over VELTRANE_CA_FILE.
TEST(CommandLine, CaFileIsTakenForEveryConnectionOrRefused) {
    const std::string empty = ::testing::TempDir() + "veltrane-no-certificates.pem";
    // The file can be read and has the PEM marker lines but no valid body, which sets this error
    // apart from the one for an unreadable path. The unnamed stream closes at the end of the
    // statement, so the content is on disk before the parser opens it.
    std::ofstream(empty) << "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(ParseCommandLine({"v", "--ca-file", "/no/such/ca.pem"}).error.rfind("cannot read the CA file", 0), 0u);
    EXPECT_NE(ParseCommandLine({"v", "backlinks", "--ca-file", empty}).error.find("holds no PEM certificate"),
              std::string::npos);
    EXPECT_NE(ParseCommandLine({"v", "--ca-file"}).error.find("--ca-file needs a file"), std::string::npos);

    ::setenv("VELTRANE_CA_FILE", "/from/the/environment.pem", 1);
    // This has to come before the successful parse below. ProgramCaFile takes no argument, so the
    // option's choice is kept for the whole process, and once made it hides the variable.
    EXPECT_EQ(ProgramCaFile(), "/from/the/environment.pem");
    // The test needs a real certificate bundle at this path; on a system without one the parse
    // below reports an error instead.
    const std::string system = "/etc/ssl/certs/ca-certificates.crt";
    const auto line = ParseCommandLine({"v", "backlinks", "list.txt", "--ca-file", system, "--site", "a.example"});
    EXPECT_EQ(line.error, "");
    // The option and its value are taken out from the middle of the command's arguments, while
    // --site, which belongs to the command, stays with its value.
    EXPECT_EQ(line.commandArgs, (std::vector<std::string>{"list.txt", "--site", "a.example"}));
    EXPECT_EQ(ProgramCaFile(), system);
    ::unsetenv("VELTRANE_CA_FILE");
}

TEST(CommandLine, HelpVersionAndQtOptions) {
    const auto line = ParseCommandLine({"v", "--help", "--version", "-platform", "offscreen"});
    EXPECT_TRUE(line.help);
    EXPECT_TRUE(line.version);
    // Qt's own options are not refused as unknown but collected in order, each value behind its
    // option.
    EXPECT_EQ(line.passThrough, (std::vector<std::string>{"-platform", "offscreen"}));
}

TEST(CommandLine, SourceOptionsOverrideTheSavedChoices) {
    // Two saved choices with different fates: authority is replaced by an option, while serperUrl
    // has no option on the line and must survive.
    ServiceSources saved;
    saved.authority = AuthoritySource::OpenPageRank;
    saved.serperUrl = "http://saved:1";
    const auto line =
        ParseCommandLine({"v", "--authority", "toolbar", "--search=serpapi", "--openpagerank-url",
                          "http://127.0.0.1:8180/", "--serpapi-url=HTTPS://Api.example:8443/base//", "--links", "moz",
                          "--moz-url=http://127.0.0.1:8180/", "--dataforseo-url", "http://dfs.test/"},
                         {}, saved);
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.sources.authority, AuthoritySource::Toolbar);
    EXPECT_EQ(line.sources.search, SearchSource::SerpApi);
    EXPECT_EQ(line.sources.openPageRankUrl, "http://127.0.0.1:8180");
    // All trailing slashes go, here two of them, but the path and the letter case of scheme and
    // host stay as typed.
    EXPECT_EQ(line.sources.serpApiUrl, "HTTPS://Api.example:8443/base");
    EXPECT_EQ(line.sources.serperUrl, "http://saved:1"); // not given: the saved one stays
    EXPECT_EQ(line.sources.links, LinkSource::Moz);
    EXPECT_EQ(line.sources.mozUrl, "http://127.0.0.1:8180");
    EXPECT_EQ(line.sources.dataForSeoUrl, "http://dfs.test");
    EXPECT_EQ(ParseCommandLine({"v", "--links=dataforseo"}).sources.links, LinkSource::DataForSeo);
    EXPECT_EQ(ParseCommandLine({"v"}).sources.links, LinkSource::Page);

    const auto ranks = ParseCommandLine({"v", "ranks", "download", "--authority=commoncrawl", "--commoncrawl-url",
                                         "http://127.0.0.1:8180/", "--commoncrawl-index-url=https://Index.example/"});
    ASSERT_EQ(ranks.error, "");
    // Source options are also taken behind a command word, so only "download" is left for the
    // command.
    EXPECT_EQ(ranks.command, "ranks");
    EXPECT_EQ(ranks.commandArgs, std::vector<std::string>{"download"});
    EXPECT_EQ(ranks.sources.authority, AuthoritySource::CommonCrawl);
    EXPECT_EQ(ranks.sources.commonCrawlUrl, "http://127.0.0.1:8180");
    EXPECT_EQ(ranks.sources.commonCrawlIndexUrl, "https://Index.example");
}

TEST(CommandLine, RefusedSourceValuesNameTheOption) {
    const std::vector<std::string> cases[] = {
        {"v", "--authority", "pagerank"},
        {"v", "--authority"},
        {"v", "--search=google"},
        {"v", "--search", ""},
        {"v", "--openpagerank-url", "ftp://x"},
        {"v", "--serpapi-url", "serpapi.com"},
        {"v", "--serper-url=http://"},
        {"v", "--serper-url", "http://a b"},
        {"v", "--serpapi-url", "http://h/?q=1"},
        {"v", "--links", "ahrefs"},
        {"v", "--links"},
        {"v", "--moz-url", "lsapi.seomoz.com"},
        {"v", "--dataforseo-url=http://"},
        {"v", "--commoncrawl-url", "s3://commoncrawl"}, {"v", "--commoncrawl-index-url="},
    };
    for (const auto& args : cases) {
        const auto line = ParseCommandLine(args);
        // Cuts "--search=google" down to "--search". Without '=' find returns npos and substr
        // keeps the whole word, so both spellings give the name the error must start with.
        std::string option = args[1].substr(0, args[1].find('='));
        EXPECT_EQ(line.error.rfind(option, 0), 0u) << line.error;
    }
}

// The veltrane commands walk their own arguments and hand each position to this function.
TEST(CommandLine, SourceOptionParserConsumesOnlyItsOwn) {
    const std::vector<std::string> args{"keywords", "--search", "serper", "--depth", "3", "--authority=openpagerank"};
    ServiceSources sources;
    std::string error;
    std::size_t i = 0;
    EXPECT_FALSE(ParseSourceOption(args, i, sources, error));
    i = 1;
    EXPECT_TRUE(ParseSourceOption(args, i, sources, error));
    // The index is left on the last word consumed, here the value "serper", so that the caller's
    // own ++i goes on to the next option. The '=' form below uses a single word and leaves the
    // index where it was.
    EXPECT_EQ(i, 2u);
    i = 3;
    // An option of the command's own gives false with the index unmoved and no error, which tells
    // it apart from a source option with a bad value.
    EXPECT_FALSE(ParseSourceOption(args, i, sources, error));
    EXPECT_EQ(i, 3u);
    i = 5;
    EXPECT_TRUE(ParseSourceOption(args, i, sources, error));
    EXPECT_EQ(i, 5u);
    EXPECT_EQ(error, "");
    EXPECT_EQ(sources.search, SearchSource::Serper);
    EXPECT_EQ(sources.authority, AuthoritySource::OpenPageRank);
}

// Each host and base address: the option, else its variable, else the saved value, else the
// default; a command's context and the windows' services read them alike.
TEST(CommandLine, OptionOverVariableOverSavedOverDefault) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::map<std::string, std::string> variables;
        const char* savedUrl; // "": nothing saved
        const char* searchHost;
        const char* serpApiUrl;
        const char* indexUrl;
    };
    // The cases keep c_str() pointers into these two objects, so both must outlive the loop and
    // stay unchanged.
    const ServiceHosts hostDefault;
    const ServiceSources sourceDefault;
    // Each case adds one layer and keeps those below it filled with other values, so a wrong order
    // shows up as the wrong address. The variable for SerpApi ends in a slash in one case, which
    // checks that variables are trimmed as options are.
    const Case cases[] = {
        {"defaults", {}, {}, "", hostDefault.search.c_str(), sourceDefault.serpApiUrl.c_str(),
         sourceDefault.commonCrawlIndexUrl.c_str()},
        {"saved", {}, {}, "http://saved.test", hostDefault.search.c_str(), "http://saved.test", "http://saved.test"},
        {"variable over saved",
         {},
         {{"VELTRANE_SEARCH_HOST", "127.0.0.1:8180"},
          {"VELTRANE_SERPAPI_URL", "http://127.0.0.1:8180/"},
          {"VELTRANE_COMMONCRAWL_INDEX_URL", "http://127.0.0.1:8180"}},
         "http://saved.test", "127.0.0.1:8180", "http://127.0.0.1:8180", "http://127.0.0.1:8180"},
        {"option over variable",
         {"--search-host", "opt.test:1", "--serpapi-url=http://opt.test", "--commoncrawl-index-url", "http://opt.test"},
         {{"VELTRANE_SEARCH_HOST", "127.0.0.1:8180"},
          {"VELTRANE_SERPAPI_URL", "http://127.0.0.1:8180"},
          {"VELTRANE_COMMONCRAWL_INDEX_URL", "http://127.0.0.1:8180"}},
         "http://saved.test", "opt.test:1", "http://opt.test", "http://opt.test"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        QSettings settings(folder.filePath("veltrane.conf"), QSettings::IniFormat);
        // With nothing saved the keys are left out altogether, since an empty saved string would
        // not be the same as no saved value.
        if (*c.savedUrl) {
            settings.setValue("sources/serpApiUrl", c.savedUrl);
            settings.setValue("sources/commonCrawlIndexUrl", c.savedUrl);
        }
        const EnvironmentLookup environment = [&c](const std::string& name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            if (found == c.variables.end()) return std::nullopt;
            return found->second;
        };
        // The same options are parsed with and without a command word, because the two ways merge
        // the saved sources in different places: ContextOf for a command, WindowsDataServices for
        // the windows.
        for (const bool command : {true, false}) {
            std::vector<std::string> args{"veltrane"};
            if (command) args.insert(args.end(), {"backlinks", "list.csv"});
            args.insert(args.end(), c.options.begin(), c.options.end());
            const CommandLine line = ParseProgramLine(args, settings, environment);
            ASSERT_EQ(line.error, "") << c.name;
            const std::string where = std::string(c.name) + (command ? ", command" : ", windows");
            if (command) {
                const CommandContext context = ContextOf(line, "veltrane", "0");
                EXPECT_EQ(context.hosts.search, c.searchHost) << where;
                EXPECT_EQ(context.sources.serpApiUrl, c.serpApiUrl) << where;
                EXPECT_EQ(context.sources.commonCrawlIndexUrl, c.indexUrl) << where;
                continue;
            }
            // The host is read from the line itself, as hosts have no saved value in these cases;
            // the source addresses are compared only after the services are built.
            EXPECT_EQ(line.hosts.search, c.searchHost) << where;
            const DataServices services = WindowsDataServices(line.sources, settings, nullptr, "", false);
            EXPECT_EQ(services.sources.serpApiUrl, c.serpApiUrl) << where;
            EXPECT_EQ(services.sources.commonCrawlIndexUrl, c.indexUrl) << where;
            // Settings shows what is saved, whatever this run uses.
            EXPECT_EQ(services.Saved().serpApiUrl, *c.savedUrl ? c.savedUrl : sourceDefault.serpApiUrl) << where;
        }
    }
}

TEST(CommandLine, AVariableThatIsNoHostOrAddressIsNamed) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath("veltrane.conf"), QSettings::IniFormat);
    for (const auto& [variable, value] : std::vector<std::pair<std::string, std::string>>{
             {"VELTRANE_PAGERANK_HOST", "a/b"}, {"VELTRANE_MOZ_URL", "ftp://x"}, {"VELTRANE_LINK_INDEX_HOST", "h:0"}}) {
        // Answers for the one variable under test and reports every other as unset, so the error
        // can come from no other variable.
        const EnvironmentLookup environment = [&](const std::string& name) -> std::optional<std::string> {
            if (name == variable) return value;
            return std::nullopt;
        };
        const CommandLine line = ParseProgramLine({"veltrane", "history", "list"}, settings, environment);
        // The message starts with the variable, followed by the option it stands for, so the user
        // learns that the bad value came from the environment although the command line itself is
        // in order.
        EXPECT_EQ(line.error.rfind(variable + " (for --", 0), 0u) << line.error;
        EXPECT_NE(line.error.find(value), std::string::npos) << line.error;
    }
}

} // namespace

} // namespace veltrane
