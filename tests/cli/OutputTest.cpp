// The headless outputs: CSV in the window's export bytes, JSON keyed by the titles, the
// command options.

#include "cli/CliOptions.h"
#include "cli/TableOutput.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<std::vector<std::string>> kRows = {
    {"", "Page Title", "URL", "PageRank"},
    {"", "<b>garden tools</b>", "<b>About 1,230 results</b>", ""},
    {"1", "5\" disk", "say \"hi\", then", "a<b"},
    {"\x1A" "x", "line\r\nbreak", "two<BR>lines, here", "x<i>y</i>z"},
    {"", "caf\xE9 latin-1", "\xE2\x80\x99 utf-8", ""},
};

std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("veltrane-cli-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace

TEST(TableOutputTest, CsvIsTheExportByteForByte) {
    StringTable table(4, static_cast<int>(kRows.size()));
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            table.SetCell(c, r, kRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    const auto exported = TempPath("export.csv");
    const auto streamed = TempPath("stream.csv");
    WriteCsvFile(table, exported.string(), CsvMarkup::Remove);
    {
        TableOutput out(streamed.string(), OutputFormat::Csv, kRows[0]);
        for (std::size_t r = 1; r < kRows.size(); ++r)
            out.WriteRow(kRows[r]);
        out.Finish();
    }
    EXPECT_EQ(Slurp(streamed), Slurp(exported));
    std::filesystem::remove(exported);
    std::filesystem::remove(streamed);
}

TEST(TableOutputTest, JsonHoldsOneObjectPerRowKeyedByTitle) {
    const auto path = TempPath("rows.json");
    {
        TableOutput out(path.string(), OutputFormat::Json, kRows[0]);
        for (std::size_t r = 1; r < kRows.size(); ++r)
            out.WriteRow(kRows[r]);
        out.Finish();
    }
    const auto json = nlohmann::json::parse(Slurp(path));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), kRows.size() - 1);
    EXPECT_EQ(json[0][""], "");
    EXPECT_EQ(json[0]["Page Title"], "garden tools");
    EXPECT_EQ(json[0]["URL"], "About 1,230 results");
    EXPECT_EQ(json[1]["URL"], "say \"hi\", then");
    EXPECT_EQ(json[2]["URL"], "two\r\nlines, here");
    EXPECT_EQ(json[2]["PageRank"], "xyz");
    EXPECT_EQ(json[3]["Page Title"], "caf\xEF\xBF\xBD latin-1") << "a byte that is not UTF-8 becomes U+FFFD";
    EXPECT_EQ(json[3]["URL"], "\xE2\x80\x99 utf-8");
    std::filesystem::remove(path);

    const auto empty = TempPath("empty.json");
    TableOutput none(empty.string(), OutputFormat::Json, kRows[0]);
    none.Finish();
    EXPECT_EQ(nlohmann::json::parse(Slurp(empty)), nlohmann::json::array());
    std::filesystem::remove(empty);
}

TEST(TableOutputTest, UnwritablePlacesFailAtOnceAndUnfinishedFilesLeaveTheOldOne) {
    EXPECT_THROW(TableOutput("/nonexistent-folder/x.csv", OutputFormat::Csv, {"URL"}), OutputError);
    EXPECT_THROW(TableOutput(std::filesystem::temp_directory_path().string(), OutputFormat::Csv, {"URL"}),
                 OutputError);
    const auto path = TempPath("old.csv");
    std::ofstream(path) << "old";
    {
        TableOutput out(path.string(), OutputFormat::Csv, {"URL"});
        out.WriteRow({"http://x.test/"});
    } // dropped without Finish
    EXPECT_EQ(Slurp(path), "old");
    std::filesystem::remove(path);
}

TEST(CliOptionsTest, ParsesEachCommandAndRefusesWhatDoesNotFit) {
    auto o = ParseCliOptions("deeplink", {"http://site.test", "-o", "out.csv", "--workers=7", "--each-page",
                                          "--format", "json", "--per-host", "3", "-q"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.input, "http://site.test");
    EXPECT_EQ(o.output, "out.csv");
    EXPECT_EQ(o.workers, 7);
    EXPECT_EQ(o.perHost, 3);
    EXPECT_TRUE(o.eachPage && o.quiet);
    EXPECT_EQ(o.format, OutputFormat::Json);

    o = ParseCliOptions("keywords", {});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.input, "-");
    EXPECT_EQ(o.pauseMs, 500u);
    EXPECT_EQ(o.workers, 50);

    o = ParseCliOptions("backlinks", {"export.csv", "--site", "http://s.test", "--details"});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.details);
    EXPECT_EQ(o.site, "http://s.test");

    const struct {
        const char* command;
        std::vector<std::string> args;
    } refused[] = {
        {"deeplink", {}},
        {"deeplink", {"a", "b"}},
        {"deeplink", {"s", "--workers", "0"}},
        {"deeplink", {"s", "--workers", "1001"}},
        {"deeplink", {"s", "--workers", "ten"}},
        {"deeplink", {"s", "--workers"}},
        {"deeplink", {"s", "--details"}},
        {"deeplink", {"s", "--format", "xml"}},
        {"keywords", {"--each-page"}},
        {"keywords", {"a", "b"}},
        {"keywords", {"-o", ""}},
        {"backlinks", {}},
        {"backlinks", {"f", "--bogus"}},
    };
    for (const auto& c : refused)
        EXPECT_NE(ParseCliOptions(c.command, c.args).error, "") << c.command << " " << c.args.size();
}

} // namespace veltrane
