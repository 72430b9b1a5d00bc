// The HTML form against hostile web text: nothing in it loads from outside the file, the
// texts read back as they were, and its JSON holds the figures and rows.

#include "HtmlScan.h"

#include "report/ReportWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <tuple>

namespace veltrane {

namespace {

// Each of the three strings aims at another place: this one at plain text, kBreakOut at a quoted
// attribute, which it closes first, and kStyleBreak at a style element.
const std::string kScript = "<script>alert(1)</script>";
const std::string kBreakOut = "\"><img src=x onerror=alert(2)>";
const std::string kStyleBreak = "</style><link rel=stylesheet href=http://evil.test/x.css>";

// Builds the same content at each call, so a test can call it again to get the rows it expects.
ReportContent HostileContent() {
    ReportContent content;
    content.site = "example.com";
    content.from = "2026-12-01";
    content.to = "2026-12-31";
    // The first run has no earlier one to compare with, so its four change figures are empty and
    // not 0.
    VelocityPoint first{1, "2026-12-01T09:00:00Z", 0, 3, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The figures agree with the first run: 3 OK links, 1 new and 2 lost leave 2.
    VelocityPoint second{2, "2026-12-08T09:00:00Z", 0, 2, 2, 1, 2, 0, 1};
    content.runs = {first, second};
    // The hostile strings stand in for the page address and the new status, and below for a domain
    // and the link texts, so tables and charts both have to escape them.
    content.lostLinks.push_back({2, "2026-12-08", {LinkChangeKind::Lost, "http://a.test/" + kBreakOut, "OK", kScript}});
    content.newDomains.push_back({2, "2026-12-08", {LinkChangeKind::DomainNew, kStyleBreak, "0", "1"}});
    content.linkTexts = {{kScript, 2}, {kBreakOut, 1}};
    content.statuses = {{"OK", 2}, {"Link Not Found", 1}};
    content.missing.push_back({"Rankings", "none recorded"});
    return content;
}

TEST(ReportHtml, HostileTextStaysTextAndNothingLoadsFromOutside) {
    const std::filesystem::path logo = std::filesystem::temp_directory_path() / "veltrane-report-logo.svg";
    // A real file, because the report has to read the logo to put it inline. It is closed at the
    // end of the statement and removed once the HTML is built.
    std::ofstream(logo) << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' "
                           "height='10'/></svg>";
    const ReportLook look{"Report for " + kScript, logo.string(), PageSize::A4};
    const std::string html = ReportHtml(HostileContent(), look);
    std::filesystem::remove(logo);

    const HtmlScan scan = ScanHtml(html);
    for (const std::string& address : scan.loads) EXPECT_TRUE(StaysInside(address)) << address;
    // One image (the logo, inline) and one script (the data, which no browser runs).
    ASSERT_EQ(scan.imgSources.size(), 1u);
    // The single image is the logo, so the img tag in kBreakOut has not become an element.
    EXPECT_EQ(scan.imgSources[0].rfind("data:image/svg+xml;base64,", 0), 0u);
    // A script from kScript that became an element would add a second entry, "".
    EXPECT_EQ(scan.scriptTypes, std::vector<std::string>{"application/json"});
    EXPECT_EQ(scan.styleText.find("evil"), std::string::npos);
    // The texts read back as they were, in the tables and the charts' SVG alike.
    for (const std::string& hostile : {kScript, "http://a.test/" + kBreakOut, kStyleBreak, "Report for " + kScript})
        EXPECT_NE(scan.text.find(hostile + "\n"), std::string::npos) << hostile;
    EXPECT_NE(scan.text.find("Rankings left out: none recorded."), std::string::npos);

    // Parsing also shows that the "</script>" inside kScript did not end the data element early:
    // the JSON would be cut off there and parse would throw.
    const nlohmann::json json = nlohmann::json::parse(scan.reportJson);
    EXPECT_EQ(json["period"]["from"], "2026-12-01");
    EXPECT_EQ(json["period"]["to"], "2026-12-31");
    EXPECT_EQ(json["summary"]["ok_links_start"], 3);
    EXPECT_EQ(json["summary"]["ok_links_end"], 2);
    // Comes from the second run's figures and not from the table, which has a single lost row
    // here.
    EXPECT_EQ(json["summary"]["links_lost"], 2);
    EXPECT_EQ(json["summary"]["links_new"], 1);
    // The rows as history changes writes them in JSON.
    const ReportContent content = HostileContent();
    EXPECT_EQ(json["tables"]["lost_links"][0]["change"], nlohmann::json::parse(LinkChangeJson(content.lostLinks[0].change)));
    EXPECT_EQ(json["tables"]["new_domains"][0]["change"],
              nlohmann::json::parse(LinkChangeJson(content.newDomains[0].change)));
    EXPECT_EQ(json["tables"]["lost_links"][0]["date"], "2026-12-08");
    // Escaping inside the JSON must not alter the text once it is parsed.
    EXPECT_EQ(json["charts"]["link_texts"][0]["text"], kScript);
    EXPECT_EQ(json["missing"][0]["section"], "Rankings");
}

// Two rank runs of a phrase written as hostile text; the tracked domain went from 7 to 2.
ReportRankings HostileRankings() {
    ReportRankings rankings;
    rankings.domains = {"a.test", "b.test"};
    // One pass for each run: a.test moves from 7 to 2 while b.test stays at 1. The series and the
    // change below repeat these numbers by hand and have to be altered with them.
    for (const auto& [run, date, ours] : {std::tuple{3LL, "2026-12-01", 7}, std::tuple{4LL, "2026-12-08", 2}}) {
        RankRow row{kScript, {}, "a.test", ours, "https://a.test/", {}, {}, {}};
        RankRow rival{kScript, {}, "b.test", 1, "https://b.test/", {}, {}, {}};
        rankings.runs.push_back({run, date, SummariseRanks({row, rival}, rankings.domains, 1)});
    }
    // One list of positions per domain, in the order of rankings.domains, with one entry per run:
    // a.test has 7 and 2, b.test has 1 and 1.
    rankings.series.push_back({kScript, {}, {{7, 2}, {1, 1}}});
    // A smaller position is better, so 7 to 2 is an Up.
    rankings.changes.push_back({RankChangeKind::Up, kScript, "us:en:desktop", "a.test", "7", "2"});
    return rankings;
}

TEST(ReportHtml, RankingsEscapeTheirPhrasesAndRepeatAsJson) {
    ReportContent content = HostileContent();
    // The shared content names the rankings as left out, which would contradict the rankings set
    // next.
    content.missing.clear();
    content.rankings = HostileRankings();
    const HtmlScan scan = ScanHtml(ReportHtml(content, {"Ranks", "", PageSize::A4}));
    for (const std::string& address : scan.loads) EXPECT_TRUE(StaysInside(address)) << address;
    EXPECT_EQ(scan.scriptTypes, std::vector<std::string>{"application/json"});
    EXPECT_NE(scan.text.find("Rank changes of a.test"), std::string::npos);
    // The phrase is looked for twice: alone as a complete text, and with its market behind it in
    // the chart.
    EXPECT_NE(scan.text.find(kScript + "\n"), std::string::npos);
    EXPECT_NE(scan.text.find(kScript + " (us:en:desktop)"), std::string::npos) << "the chart's cell title";
    // Each domain's visibility and share of voice at both ends, a row of the domains' table.
    EXPECT_NE(scan.text.find("a.test\n15.0\n60.0\n"), std::string::npos) << scan.text;

    const nlohmann::json json = nlohmann::json::parse(scan.reportJson);
    const nlohmann::json& summary = json["summary"];
    EXPECT_EQ(summary["tracked_domain"], "a.test");
    // Index 0 is a.test and index 1 is b.test. Position 7 gives a visibility of 15.0, and position
    // 2 gives the 60.0 checked below for the second run.
    EXPECT_EQ(summary["rank_summary_start"][0]["visibility"], 15.0);
    EXPECT_EQ(summary["rank_summary_end"][1]["share_of_voice"], 62.5);
    EXPECT_EQ(summary["phrases_up"], 1);
    EXPECT_EQ(summary["biggest_movers"][0]["phrase"], kScript);
    EXPECT_EQ(json["tables"]["rank_changes"][0], nlohmann::json::parse(RankChangeJson(content.rankings->changes[0])));
    // Positions run from the first run to the last.
    EXPECT_EQ(json["charts"]["rank_positions"][0]["domains"][0]["positions"], nlohmann::json::parse("[7,2]"));
    EXPECT_EQ(json["charts"]["visibility_over_time"][1]["domains"][0]["visibility"], 60.0);
    EXPECT_EQ(json["charts"]["rank_runs"][1]["date"], "2026-12-08");
}

// Case does not matter and .htm counts as HTML. An unknown extension gives no format, and neither
// does "pdf", which is a name without an extension.
TEST(ReportHtml, FormatFollowsTheExtension) {
    EXPECT_EQ(ReportFormatOf("a.html"), ReportFormat::Html);
    EXPECT_EQ(ReportFormatOf("A.HTM"), ReportFormat::Html);
    EXPECT_EQ(ReportFormatOf("b.Pdf"), ReportFormat::Pdf);
    EXPECT_EQ(ReportFormatOf("c.txt"), std::nullopt);
    EXPECT_EQ(ReportFormatOf("pdf"), std::nullopt);
}

} // namespace

} // namespace veltrane
