// veltrane report as a user meets it: three backlinks runs of one site against
// veltrane-standin (a domain losing its only link, then a page leaving and a new domain
// coming), and the report's figures are those history velocity, changes and domains print.

#include "ChildProcess.h"
#include "DistinctDomainPages.h"
#include "HistoryBackends.h"
#include "HtmlScan.h"
#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "core/UrlHelpers.h"
#include "net/Download.h"
#include "net/RegistrableDomain.h"
#include "standin/Content.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;
using Json = nlohmann::json;

struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name)
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name,
                       {"XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_DATA_HOME=" + (folder / "data").string(),
                        "VELTRANE_DB"}) {}
};

class ReportEndToEndTest : public HistoryBackendTest {
protected:
    void Check(const std::string& name, const std::vector<std::string>& pages) {
        const auto list = folder_ / (name + ".txt");
        std::ofstream out(list);
        for (const std::string& page : pages) out << page << "\n";
        out.close();
        Program run(folder_,
                    {"backlinks", list.string(), "--site", site_, "--db", location_, "-q", "--pagerank-host",
                     standin_.hostPort(), "--each-page", "--details", "-o", (folder_ / (name + ".csv")).string()},
                    name);
        EXPECT_EQ(run.Wait(), 0) << Slurp(run.err);
    }
    Json HistoryJson(std::vector<std::string> args, const std::string& name) {
        args.insert(args.begin(), "history");
        args.insert(args.end(), {"--db", location_, "--format", "json"});
        Program history(folder_, args, name);
        EXPECT_EQ(history.Wait(), 0) << Slurp(history.err);
        return Json::parse(history.Stdout());
    }
    int Report(std::vector<std::string> args, const std::string& name, std::string* err = nullptr) {
        args.insert(args.begin(), "report");
        args.insert(args.end(), {"--db", location_});
        Program report(folder_, args, name);
        const int status = report.Wait();
        if (err) *err = Slurp(report.err);
        return status;
    }

    const std::string site_ = "garden-tools-3.com";
    StandinProcess standin_{kSeed, {"--latency-ms", "5"}};
};

// What the report lists of a run's changes: the lost links (lost, and gone while OK, as
// velocity counts them) and the new domains.
void AddRunChanges(const Json& changes, Json& lost, Json& domains) {
    for (const Json& change : changes) {
        if (change["change"] == "lost" || (change["change"] == "gone" && change["old"] == "OK"))
            lost.push_back(change);
        if (change["change"] == "domain-new") domains.push_back(change);
    }
}

TEST_P(ReportEndToEndTest, FiguresAreTheHistoryCommandsOwn) {
    const std::vector<std::string> pages = LinkingPagesOfDistinctDomains(kSeed, site_, standin_.hostPort());
    ASSERT_GE(pages.size(), 4u);
    Check("1", {pages[0], pages[1], pages[2]});
    const std::string answer = DownloadPage(standin_.url("/standin/change?page=" + UrlEncode(pages[0]) + "&to=nolink"));
    ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    Check("2", {pages[0], pages[1], pages[2]});
    Check("3", {pages[0], pages[1], pages[3]});

    const auto html = folder_ / "report.html";
    std::string err;
    ASSERT_EQ(Report({"--site", "http://www." + site_ + "/", "-o", html.string()}, "html", &err), 0) << err;
    const HtmlScan scan = ScanHtml(Slurp(html));
    for (const std::string& address : scan.loads) EXPECT_TRUE(StaysInside(address)) << address;
    const Json report = Json::parse(scan.reportJson);

    const Json velocity = HistoryJson({"velocity", "--site", site_}, "velocity");
    ASSERT_EQ(velocity.size(), 3u);
    EXPECT_EQ(report["charts"]["links_over_time"], velocity);
    Json lost = Json::array(), domains = Json::array();
    AddRunChanges(HistoryJson({"changes", "1", "2"}, "changes12"), lost, domains);
    AddRunChanges(HistoryJson({"changes", "2", "3"}, "changes23"), lost, domains);
    Json reportLost = Json::array(), reportDomains = Json::array();
    for (const Json& row : report["tables"]["lost_links"]) reportLost.push_back(row["change"]);
    for (const Json& row : report["tables"]["new_domains"]) reportDomains.push_back(row["change"]);
    EXPECT_EQ(reportLost, lost);
    EXPECT_EQ(reportDomains, domains);
    EXPECT_FALSE(lost.empty());
    EXPECT_FALSE(domains.empty());

    std::size_t domainsNow = 0;
    for (const Json& domain : HistoryJson({"domains", "3"}, "domains")) domainsNow += domain["ok"].get<int>() > 0;
    const Json& summary = report["summary"];
    EXPECT_EQ(summary["ok_links_start"], velocity[0]["ok"]);
    EXPECT_EQ(summary["ok_links_end"], velocity[2]["ok"]);
    EXPECT_EQ(summary["referring_domains_start"], velocity[0]["domains"]);
    EXPECT_EQ(summary["referring_domains_end"], domainsNow);
    EXPECT_EQ(summary["links_lost"], velocity[1]["lost_links"].get<int>() + velocity[2]["lost_links"].get<int>());
    EXPECT_EQ(summary["links_new"], velocity[1]["new_links"].get<int>() + velocity[2]["new_links"].get<int>());
    EXPECT_EQ(summary["links_lost"], lost.size());
    EXPECT_EQ(report["period"]["first_run"], 1);
    EXPECT_EQ(report["period"]["last_run"], 3);
    EXPECT_EQ(report["missing"][0]["section"], "Rankings");

    // A period from run 2 on holds runs 2 and 3 only: run 2's changes are the period's no more.
    const auto later = folder_ / "later.html";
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
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf.string() + " " + text.string()).c_str()), 0);
    const std::string words = Slurp(text);
    for (const auto& [label, key] : std::vector<std::pair<std::string, std::string>>{
             {"OK links at the start: ", "ok_links_start"}, {"OK links at the end: ", "ok_links_end"},
             {"Links lost: ", "links_lost"}, {"Links new: ", "links_new"},
             {"Referring domains at the start: ", "referring_domains_start"},
             {"Referring domains at the end: ", "referring_domains_end"}})
        EXPECT_NE(words.find(label + std::to_string(summary[key].get<int>())), std::string::npos) << label << words;
    EXPECT_NE(words.find("Garden tools"), std::string::npos);
    EXPECT_NE(words.find("Page 1"), std::string::npos);
}

TEST_P(ReportEndToEndTest, NoRunInThePeriodWritesNoFile) {
    const std::vector<std::string> pages = LinkingPagesOfDistinctDomains(kSeed, site_, standin_.hostPort());
    Check("1", {pages[0], pages[1]});
    std::string err;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const auto out = folder_ / "none.pdf";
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
    EXPECT_EQ(Report({"--site", site_, "-o", (folder_ / "r.txt").string()}, "txt", &err), kExitUsage);
    EXPECT_NE(err.find("-o takes a file ending .html or .pdf"), std::string::npos) << err;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, ReportEndToEndTest, testing::Values(Backend::Sqlite), BackendName);

} // namespace veltrane
