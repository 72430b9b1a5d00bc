// The one option parser and the commands' registry: how a table reads an argument list,
// and that every command's name, help and suggestion come from the registry.

#include "cli/Command.h"
#include "cli/OptionParser.h"
#include "cli/ProgramOptions.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

// Holds what one ParseWith call leaves behind. Output starts as "-", so a case that expects "-"
// shows that no output name was stored.
struct Parsed {
    std::string output = "-";
    std::string db;
    bool quiet = false;
    long long workers = 0;
    std::vector<std::string> operands;
    std::string error;
};

// The options write into p while Parse runs, so p is declared before the option list and outlives
// it. Operands read before an error stay in p.operands.
Parsed ParseWith(const std::vector<std::string>& args, OptionRules rules) {
    Parsed p;
    std::vector<OptionSpec> options = {
        Flag({"--quiet", "-q"}, p.quiet),
        NonEmptyValue({"-o", "--output"}, p.output, "-o needs a file name"),
        Value({"--db"}, p.db),
        Count("--workers", 1, 10, [&p](long long n) { p.workers = n; }),
    };
    // Index 2 is --db, so the order of the list above matters. This text replaces the standard
    // one, which -o shows as "-o needs a value".
    options[2].missingValue = "--db needs a place";
    p.operands = OptionParser(std::move(options), rules).Parse(args, "unknown option for test: ", p.error);
    return p;
}

// Two results depend on the rules: -o=x.csv is unknown by default but accepted with {true, true},
// and "--" ends the options by default but is unknown with {false, true}.
TEST(OptionParser, ReadsEachFormAndRefusesWhatDoesNotFit) {
    const struct {
        std::vector<std::string> args;
        OptionRules rules;
        // The empty value of --output= is stored as well as refused, so this is "" there and not
        // the default "-".
        std::string output;
        std::vector<std::string> operands;
        // Parsing stops at the first argument that does not fit: --workers=x before --bogus
        // reports the number and leaves --bogus unmentioned.
        std::string error;
    } cases[] = {
        {{"a", "-o", "x.csv", "b"}, {}, "x.csv", {"a", "b"}, ""},
        {{"--output=x.csv", "-"}, {}, "x.csv", {"-"}, ""},
        {{"--output", "-q"}, {}, "-q", {}, ""}, // a value may look like an option
        {{"-o=x.csv"}, {}, "-", {}, "unknown option for test: -o=x.csv"},
        {{"-o=x.csv"}, {true, true}, "x.csv", {}, ""},
        {{"-o"}, {}, "-", {}, "-o needs a value"},
        {{"--db"}, {}, "-", {}, "--db needs a place"},
        {{"--output="}, {}, "", {}, "-o needs a file name"},
        {{"--quiet=1"}, {}, "-", {}, "unknown option for test: --quiet=1"},
        {{"--workers", "11"}, {}, "-", {}, "--workers takes a whole number from 1 to 10, not '11'"},
        {{"--workers=x", "--bogus"}, {}, "-", {}, "--workers takes a whole number from 1 to 10, not 'x'"},
        {{"--", "-o", "--x"}, {}, "-", {"-o", "--x"}, ""},
        {{"--", "-o"}, {false, true}, "-", {}, "unknown option for test: --"},
        {{"", "-x"}, {}, "-", {""}, "unknown option for test: -x"},
    };
    for (const auto& c : cases) {
        const Parsed p = ParseWith(c.args, c.rules);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.output, c.output);
        EXPECT_EQ(p.operands, c.operands);
    }
    // Quiet and workers are not columns of the table, so they are checked here. 10 is accepted as
    // the upper end of the range, where the table has 11 refused.
    EXPECT_TRUE(ParseWith({"-q", "--workers", "10"}, {}).quiet);
    EXPECT_EQ(ParseWith({"-q", "--workers", "10"}, {}).workers, 10);
}

// The column is set by "--occurrences FILE": 2 spaces, 18 characters and a gap of 2 put the text
// at 22. The longer --format entry does not widen it but moves its text to the next line.
TEST(OptionParser, HelpLinesAlignAtOneColumn) {
    EXPECT_EQ(FormatHelp({{"-o FILE", "write it"},
                          {"--occurrences FILE", "two\nlines"},
                          {"--format csv|json|jsonl", "below"},
                          {"--bare", ""},
                          {"", "as it stands\n"}}),
              "  -o FILE             write it\n"
              "  --occurrences FILE  two\n"
              "                      lines\n"
              "  --format csv|json|jsonl\n"
              "                      below\n"
              "  --bare\n"
              "as it stands\n");
}

// The source options come from the catalogue: every kind and every address.
TEST(OptionParser, SourceOptionsReadTheCatalogue) {
    ServiceSources sources;
    const OptionParser parser(SourceOptions(sources));
    std::string error;
    const std::vector<std::string> operands = parser.Parse(
        {"--links", "moz", "--search=serper", "--commoncrawl-index-url", "http://i.test/", "--moz-url=http://m.test"},
        "unknown: ", error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(operands.empty());
    EXPECT_EQ(sources.links, LinkSource::Moz);
    EXPECT_EQ(sources.search, SearchSource::Serper);
    // The address was given with a closing slash and is stored without it.
    EXPECT_EQ(sources.commonCrawlIndexUrl, "http://i.test");
    EXPECT_EQ(sources.mozUrl, "http://m.test");
    parser.Parse({"--authority", "pagerank"}, "unknown: ", error);
    EXPECT_EQ(error, "--authority must be toolbar, openpagerank or commoncrawl, not: pagerank");
}

TEST(CommandRegistry, FindsEveryCommandAndNamesThemAll) {
    const CommandRegistry commands = MakeHeadlessCommands();
    for (const char* name : {"keywords", "deeplink", "backlinks", "ranks", "rank", "history", "project", "monitor", "report"}) {
        const Command* command = commands.Find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->Name(), name);
        // rfind from position 0 can match only at the start, so this is a "starts with" test. The
        // space after the name in the usage check keeps "rank" from matching "ranks".
        EXPECT_EQ(command->Synopsis().rfind(name, 0), 0u) << command->Synopsis();
        EXPECT_EQ(command->HelpText().rfind("Usage: veltrane " + std::string(name) + " ", 0), 0u) << name;
    }
    // Find needs the whole name: "keyword" and the empty text give null. UnknownCommand is what
    // turns the near miss into a suggestion.
    EXPECT_EQ(commands.Find("keyword"), nullptr);
    EXPECT_EQ(commands.Find(""), nullptr);
    EXPECT_EQ(commands.UnknownCommand("keyword"),
              "unknown command: keyword (the commands are keywords, deeplink, backlinks, ranks, rank, history, project, "
              "disavow, monitor and report); did you mean keywords?");
}

} // namespace

} // namespace veltrane
