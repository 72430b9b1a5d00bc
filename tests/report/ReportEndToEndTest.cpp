// veltrane report as a user meets it: three backlinks runs of one site against
// veltrane-standin (a domain losing its only link, then a page leaving and a new domain
// coming) and two rank runs of the site's domain against stand-ins whose results differ, and
// the report's figures are those history velocity, changes, domains and show and the rank
// summary print. Each test runs on an SQLite file and on a throwaway PostgreSQL cluster.

#include "ChildProcess.h"
#include "DistinctDomainPages.h"
#include "HistoryBackends.h"
#include "HtmlScan.h"
#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "core/CsvFile.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "net/RegistrableDomain.h"
#include "standin/Content.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>
#include <set>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;
using Json = nlohmann::json;

// Runs the veltrane program with its configuration and data folders inside the test's own folder,
// so the settings of whoever runs the tests stay out of it.
struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name)
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_DATA_HOME=" + (folder / "data").string(),
                        "VELTRANE_DB", "VELTRANE_SERPAPI_KEY=veltrane-demo-key"}) {}
};

// Each call of Check or Rank stores one run in the same history, and the tests rely on the numbers
// these runs get: three calls of Check are runs 1 to 3, and two calls of Rank after them are 4 and
// 5. Another call in between would shift the numbers written into the expectations.
class ReportEndToEndTest : public HistoryBackendTest {
protected:
    // Stores one link-check run of the given pages, written to a list file with one address per
    // line.
    void Check(const std::string& name, const std::vector<std::string>& pages) {
        const auto list = folder_ / (name + ".txt");
        std::ofstream out(list);
        for (const std::string& page : pages) out << page << "\n";
        // Closed before the program starts, so that it reads the complete list and not what the
        // buffer has let through.
        out.close();
        Program run(folder_,
                    {"backlinks", list.string(), "--site", site_, "--db", location_, "-q", "--pagerank-host",
                     standin_.hostPort(), "--each-page", "--details", "-o", (folder_ / (name + ".csv")).string()},
                    name);
        EXPECT_EQ(run.Wait(), 0) << Slurp(run.err);
    }
    // Callers give the subcommand and its own arguments; the command word, the store and the JSON
    // format are added here. Output that is not JSON makes parse throw, which fails the test.
    Json HistoryJson(std::vector<std::string> args, const std::string& name) {
        args.insert(args.begin(), "history");
        args.insert(args.end(), {"--db", location_, "--format", "json"});
        Program history(folder_, args, name);
        EXPECT_EQ(history.Wait(), 0) << Slurp(history.err);
        return Json::parse(history.Stdout());
    }
    // A rank run of the site's domain and two competitors against a stand-in of its own seed;
    // returns its summary as the report's JSON writes a rank summary.
    Json Rank(unsigned seed, const std::string& name) {
        // Lives until the function returns, which is after the run has been waited for. The two
        // calls use different seeds, and that is what makes positions move between the runs.
        StandinProcess standin(seed);
        const auto summary = folder_ / (name + "-summary.csv");
        // The tracked domain is given first and the competitors after it. CheckRankings compares
        // the summary rows with the report by index, so both must list the domains in one order.
        Program run(folder_,
                    {"rank", phrases_.string(), "--domain", site_, "--competitor", "easy-garden-tools.localhost",
                     "--competitor", "garden-tools-pro.localhost", "--depth", "30", "--market", "us:en", "--market",
                     "gb:en", "--search", "serpapi", "--serpapi-url", "http://" + standin.hostPort(), "--db", location_,
                     "-q", "--summary", summary.string(), "-o", (folder_ / (name + ".csv")).string()},
                    name);
        EXPECT_EQ(run.Wait(), 0) << Slurp(run.err);
        Json rows = Json::array();
        const auto table = CsvRows(summary);
        EXPECT_EQ(table.size(), 4u); // the titles and three domains
        // An empty cell becomes null and not 0, so a figure that does not exist stays apart from a
        // real zero.
        const auto number = [](const std::string& cell) { return cell.empty() ? Json() : Json(std::stod(cell)); };
        // Row 0 holds the titles.
        for (std::size_t i = 1; i < table.size(); ++i) {
            const auto& r = table[i];
            // The cells are taken by column number, so this list of keys follows the column order
            // of the summary CSV. The three counts go through stoi, which throws on an empty cell,
            // while the other figures may be empty.
            rows.push_back({{"domain", r[0]}, {"visibility", number(r[1])}, {"share_of_voice", number(r[2])},
                            {"top3", std::stoi(r[3])}, {"top10", std::stoi(r[4])}, {"found", std::stoi(r[5])},
                            {"average_position", number(r[6])}});
        }
        return rows;
    }
    // Writes an HTML report and returns the JSON embedded in it. Reports read through here are
    // also checked for addresses that lead outside the file.
    Json ReportJsonOf(const std::vector<std::string>& args, const std::string& name) {
        const auto html = folder_ / (name + ".html");
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-o", html.string()});
        std::string err;
        EXPECT_EQ(Report(all, name, &err), 0) << err;
        const HtmlScan scan = ScanHtml(Slurp(html));
        for (const std::string& address : scan.loads) EXPECT_TRUE(StaysInside(address)) << address;
        return Json::parse(scan.reportJson);
    }
    // The rankings are the rank summaries of the period's two rank runs, the tracked domain's
    // moves of history changes between them, and the positions history show gives of each.
    void CheckRankings(const Json& report, const Json& rankStart, const Json& rankEnd) {
        const Json& summary = report["summary"];
        EXPECT_EQ(summary["tracked_domain"], site_);
        // The three link-check runs took numbers 1 to 3, so the first rank run is 4.
        EXPECT_EQ(summary["first_rank_run"], 4);
        EXPECT_EQ(summary["last_rank_run"], 5);
        EXPECT_EQ(summary["rank_summary_start"], rankStart);
        EXPECT_EQ(summary["rank_summary_end"], rankEnd);

        Json moves = Json::array();
        // Of the moves kept below, "up" and "entered" count as up and everything else as down, so
        // the two counts add up to the number of moves.
        int up = 0, down = 0;
        for (const Json& change : HistoryJson({"changes", "4", "5"}, "rank-changes")) {
            const std::string kind = change["change"];
            // history changes also lists the competitors and the changes of page features, which
            // the report's table leaves out.
            if (change["domain"] != site_ || kind.starts_with("feature-")) continue;
            moves.push_back(change);
            (kind == "up" || kind == "entered" ? up : down)++;
        }
        // With no moves the comparisons below would hold for an empty report as well.
        ASSERT_FALSE(moves.empty()) << "the stand-ins' seeds move nothing of the site, or this shows nothing";
        // JSON arrays are compared in order, so the report must also keep the order of history
        // changes.
        EXPECT_EQ(report["tables"]["rank_changes"], moves);
        EXPECT_EQ(summary["phrases_up"], up);
        EXPECT_EQ(summary["phrases_down"], down);
        // Higher than a move can be: within a depth of 30 the largest is 29, from 30 to 1.
        int previousSize = 1000;
        for (const Json& mover : summary["biggest_movers"]) {
            EXPECT_NE(std::find(moves.begin(), moves.end(), mover), moves.end()) << mover;
            // A move from 7 to 2 has size 5, as has one from 2 to 7. get<int> throws on null, so a
            // mover needs a position at both ends.
            const int size = std::abs(mover["old"].get<int>() - mover["new"].get<int>());
            EXPECT_LE(size, previousSize) << "largest first";
            previousSize = size;
        }
        EXPECT_LE(summary["biggest_movers"].size(), 5u);

        // Each series' first and last positions are those of the two runs as history show reads them.
        std::map<std::tuple<std::string, std::string, std::string>, Json> shown[2];
        // shown[0] holds the rows of run 4 and shown[1] those of run 5, matching the order of the
        // positions in each series.
        for (int i = 0; i < 2; ++i)
            for (const Json& row : HistoryJson({"show", std::to_string(4 + i)}, "show" + std::to_string(4 + i)))
                shown[i][{row["phrase"], row["market"], row["domain"]}] = row["position"];
        const Json& series = report["charts"]["rank_positions"];
        EXPECT_EQ(series.size(), 6u); // three phrases in two markets
        std::size_t compared = 0;
        for (const Json& slot : series)
            for (const Json& domain : slot["domains"]) {
                ASSERT_EQ(domain["positions"].size(), 2u);
                for (int i = 0; i < 2; ++i) {
                    // at() throws when history show has no such row, so a phrase, market or domain
                    // that only the report knows fails the test too.
                    EXPECT_EQ(domain["positions"][i], shown[i].at({slot["phrase"], slot["market"], domain["domain"]}))
                        << slot["phrase"] << " " << domain["domain"];
                    ++compared;
                }
            }
        // 6 series * 3 domains * 2 runs = 36. The loops check only what is there, so this total is
        // what catches a domain missing from a series.
        EXPECT_EQ(compared, 36u);
        const Json& visibility = report["charts"]["visibility_over_time"];
        ASSERT_EQ(visibility.size(), 2u);
        // Goes by index, in the order of the rank summary. The first run is checked by its
        // visibility and the second by its share of voice, so both figures are covered.
        for (std::size_t d = 0; d < 3; ++d) {
            EXPECT_EQ(visibility[0]["domains"][d]["visibility"], rankStart[d]["visibility"]);
            EXPECT_EQ(visibility[1]["domains"][d]["share_of_voice"], rankEnd[d]["share_of_voice"]);
        }
    }
    // Returns the exit status instead of expecting 0, because the failing cases come through here
    // as well. The error text is copied out only for a caller that passes err.
    int Report(std::vector<std::string> args, const std::string& name, std::string* err = nullptr) {
        args.insert(args.begin(), "report");
        args.insert(args.end(), {"--db", location_});
        Program report(folder_, args, name);
        const int status = report.Wait();
        if (err) *err = Slurp(report.err);
        return status;
    }

    void SetUp() override {
        // The base class goes first, since the phrases file is put into its folder_.
        HistoryBackendTest::SetUp();
        phrases_ = folder_ / "phrases.txt";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a program reads it. Three phrases in two markets give the six series
        // CheckRankings expects.
        std::ofstream(phrases_) << "garden tools\nbest pizza\ngarden tools pro\n";
    }

    // A domain the stand-in's results hold for these phrases, so that it ranks, and a site
    // whose export has linking pages.
    const std::string site_ = "garden-tools.localhost";
    std::filesystem::path phrases_;
    StandinProcess standin_{kSeed, {"--latency-ms", "5"}};
};

// What the report lists of a run's changes: the lost links (lost, and gone while OK, as
// velocity counts them) and the new domains.
void AddRunChanges(const Json& changes, Json& lost, Json& domains) {
    // Appends to both lists, so calling it for runs 1 to 2 and then 2 to 3 gives the rows of the
    // period oldest first. A page that disappears after its link was already lost has an old
    // status other than OK and is not counted a second time.
    for (const Json& change : changes) {
        if (change["change"] == "lost" || (change["change"] == "gone" && change["old"] == "OK"))
            lost.push_back(change);
        if (change["change"] == "domain-new") domains.push_back(change);
    }
}

TEST_P(ReportEndToEndTest, FiguresAreTheHistoryCommandsOwn) {
    const std::vector<std::string> pages = LinkingPagesOfDistinctDomains(kSeed, site_, standin_.hostPort());
    // Fatal, because pages[3] is used below.
    ASSERT_GE(pages.size(), 4u);
    Check("1", {pages[0], pages[1], pages[2]});
    // Takes the link off pages[0] between the runs while the page stays in the list, so run 2 sees
    // a lost link and not a missing page. The page's address is encoded because it is itself a
    // value inside a query.
    const std::string answer = DownloadPage(standin_.url("/standin/change?page=" + UrlEncode(pages[0]) + "&to=nolink"));
    ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    Check("2", {pages[0], pages[1], pages[2]});
    // pages[2] leaves while its link is OK, which makes a "gone" row, and pages[3] brings a new
    // domain.
    Check("3", {pages[0], pages[1], pages[3]});
    // Without a rank run the rankings are named as left out, and their keys stand empty.
    const Json linksOnly = ReportJsonOf({"--site", site_}, "links-only");
    ASSERT_EQ(linksOnly["missing"].size(), 1u);
    EXPECT_EQ(linksOnly["missing"][0]["section"], "Rankings");
    EXPECT_NE(linksOnly["missing"][0]["reason"].get<std::string>().find("no complete rank run tracking " + site_),
              std::string::npos);
    EXPECT_EQ(linksOnly["tables"]["rank_changes"], Json::array());
    EXPECT_FALSE(linksOnly["summary"].contains("rank_summary_end"));

    // The rank runs wait until the links-only report is written, as that one needs a history
    // without them.
    const Json rankStart = Rank(1, "rank4");
    const Json rankEnd = Rank(2, "rank5");
    std::string err;
    const Json report = ReportJsonOf({"--site", "http://www." + site_ + "/"}, "report");

    const Json velocity = HistoryJson({"velocity", "--site", site_}, "velocity");
    ASSERT_EQ(velocity.size(), 3u);
    EXPECT_EQ(report["charts"]["links_over_time"], velocity);
    Json lost = Json::array(), domains = Json::array();
    AddRunChanges(HistoryJson({"changes", "1", "2"}, "changes12"), lost, domains);
    AddRunChanges(HistoryJson({"changes", "2", "3"}, "changes23"), lost, domains);
    // A report row wraps the change together with fields of its own, so just the "change" part is
    // compared with the history's row.
    Json reportLost = Json::array(), reportDomains = Json::array();
    for (const Json& row : report["tables"]["lost_links"]) reportLost.push_back(row["change"]);
    for (const Json& row : report["tables"]["new_domains"]) reportDomains.push_back(row["change"]);
    EXPECT_EQ(reportLost, lost);
    EXPECT_EQ(reportDomains, domains);
    // Two empty lists would be equal as well, so both kinds must occur.
    EXPECT_FALSE(lost.empty());
    EXPECT_FALSE(domains.empty());

    std::size_t domainsNow = 0;
    // Adds 1 for a domain with at least one OK link. A domain that history still lists with 0 OK
    // links is not a referring domain.
    for (const Json& domain : HistoryJson({"domains", "3"}, "domains")) domainsNow += domain["ok"].get<int>() > 0;
    const Json& summary = report["summary"];
    EXPECT_EQ(summary["ok_links_start"], velocity[0]["ok"]);
    EXPECT_EQ(summary["ok_links_end"], velocity[2]["ok"]);
    EXPECT_EQ(summary["referring_domains_start"], velocity[0]["domains"]);
    EXPECT_EQ(summary["referring_domains_end"], domainsNow);
    // velocity[0] is left out of the sums because the first run has no earlier one to differ from.
    // The same total must also equal the number of rows gathered from history changes.
    EXPECT_EQ(summary["links_lost"], velocity[1]["lost_links"].get<int>() + velocity[2]["lost_links"].get<int>());
    EXPECT_EQ(summary["links_new"], velocity[1]["new_links"].get<int>() + velocity[2]["new_links"].get<int>());
    EXPECT_EQ(summary["links_lost"], lost.size());
    EXPECT_EQ(report["period"]["first_run"], 1);
    EXPECT_EQ(report["period"]["last_run"], 3);
    EXPECT_EQ(report["missing"], Json::array());
    CheckRankings(report, rankStart, rankEnd);

    // A period from run 2 on holds runs 2 and 3 only: run 2's changes are the period's no more.
    const auto later = folder_ / "later.html";
    // The starting figures now come from run 2, velocity[1], and the losses are those of run 3
    // alone, velocity[2].
    ASSERT_EQ(Report({"--site", site_, "--from", "2", "-o", later.string()}, "later", &err), 0) << err;
    const Json laterReport = Json::parse(ScanHtml(Slurp(later)).reportJson);
    EXPECT_EQ(laterReport["summary"]["ok_links_start"], velocity[1]["ok"]);
    EXPECT_EQ(laterReport["summary"]["links_lost"], velocity[2]["lost_links"]);

    // The PDF holds the same figures as text.
    const auto pdf = folder_ / "report.pdf";
    ASSERT_EQ(Report({"--site", site_, "-o", pdf.string(), "--page", "letter", "--title", "Garden tools"}, "pdf", &err),
              0)
        << err;
    const auto text = folder_ / "report.txt";
    // Needs pdftotext on the machine. -layout keeps text that shares a line on the page on one
    // line, so a label and its figure can be searched for as one string.
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf.string() + " " + text.string()).c_str()), 0);
    const std::string words = Slurp(text);
    for (const auto& [label, key] : std::vector<std::pair<std::string, std::string>>{
             {"OK links at the start: ", "ok_links_start"}, {"OK links at the end: ", "ok_links_end"},
             {"Links lost: ", "links_lost"}, {"Links new: ", "links_new"},
             {"Referring domains at the start: ", "referring_domains_start"},
             {"Referring domains at the end: ", "referring_domains_end"}})
        EXPECT_NE(words.find(label + std::to_string(summary[key].get<int>())), std::string::npos) << label << words;
    // The rank summary's figures of both ends, as rank --summary wrote them.
    for (const auto& [end, csv] : std::vector<std::pair<std::string, std::string>>{{"start", "rank4-summary.csv"},
                                                                                   {"end", "rank5-summary.csv"}}) {
        // The files Rank wrote for "rank4" and "rank5", so these names go together. Cells are
        // compared as text, which means the PDF must round and print the figures just as the CSV
        // does.
        const auto table = CsvRows(folder_ / csv);
        for (std::size_t i = 1; i < table.size(); ++i) {
            const auto& r = table[i];
            EXPECT_NE(words.find("Visibility of " + r[0] + " at the " + end + ": " + r[1]), std::string::npos)
                << r[0] << " " << end;
            EXPECT_NE(words.find("Share of voice of " + r[0] + " at the " + end + ": " + r[2]), std::string::npos)
                << r[0] << " " << end;
        }
    }
    for (const char* key : {"phrases_up", "phrases_down"}) {
        const std::string label = std::string(key) == "phrases_up" ? "Phrases up: " : "Phrases down: ";
        EXPECT_NE(words.find(label + std::to_string(summary[key].get<int>())), std::string::npos) << label;
    }
    EXPECT_NE(words.find("Rank changes of " + site_), std::string::npos);
    EXPECT_NE(words.find("Garden tools"), std::string::npos);
    EXPECT_NE(words.find("Page 1"), std::string::npos);
}

TEST_P(ReportEndToEndTest, NoRunInThePeriodWritesNoFile) {
    const std::vector<std::string> pages = LinkingPagesOfDistinctDomains(kSeed, site_, standin_.hostPort());
    // One good run is stored first, so the refusals below come from the arguments and not from an
    // empty history.
    Check("1", {pages[0], pages[1]});
    std::string err;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The cases share one output name, so a file left behind by one would also fail those after
    // it.
    const auto out = folder_ / "none.pdf";
    // Arguments that are well formed but match nothing end with kExitCannotRun; arguments that are
    // themselves wrong end with kExitUsage. The message must name the reason in both.
    for (const Case& c : std::vector<Case>{
             {{"--site", site_, "--from", "2000-01-01", "--to", "2000-01-31"}, kExitCannotRun, "no complete link-check run"},
             {{"--site", "other-site.test"}, kExitCannotRun, "no complete link-check run of other-site.test"},
             {{"--site", site_, "--to", "99"}, kExitCannotRun, "no complete link-check run"},
             {{"--project", "nobody"}, kExitCannotRun, "no project called nobody"},
             {{"--site", site_, "--from", "yesterday"}, kExitUsage, "--from takes a date"},
             {{"--site", site_, "--page", "a3"}, kExitUsage, "--page takes a4 or letter"},
             {{"--site", site_, "--project", "p"}, kExitUsage, "--project NAME or --site SITE"}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string()});
        EXPECT_EQ(Report(args, "case", &err), c.status) << args[1];
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out)) << args[1];
    }
    // Kept out of the table because the loop adds its own -o, and here the extension is what is
    // refused.
    EXPECT_EQ(Report({"--site", site_, "-o", (folder_ / "r.txt").string()}, "txt", &err), kExitUsage);
    EXPECT_NE(err.find("-o takes a file ending .html or .pdf"), std::string::npos) << err;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, ReportEndToEndTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace veltrane
