#include "cli/KeywordCommand.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "keywords/Harvest.h"
#include "keywords/KeywordRun.h"
#include "keywords/Metrics.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace veltrane {

namespace {

// Runs task(i) for i in [0, count) on up to threads threads; a stop leaves the rest undone.
// Returns which of them ran.
std::vector<char> RunConcurrently(std::size_t count, int threads, const std::atomic<bool>& stop,
                                  const std::function<void(std::size_t)>& task) {
    std::vector<char> ran(count, 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            if (stop.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            task(i);
            ran[i] = 1;
        }
    };
    std::vector<std::thread> pool;
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, threads)));
    for (std::size_t k = 0; k < n; ++k)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();
    return ran;
}

// The second phase's steps over the table, with every count page already downloaded.
class PrefetchedSteps final : public KeywordRunSteps {
public:
    PrefetchedSteps(StringTable& table, const std::map<std::string, std::string>& pages, int stopAfterRow)
        : table_(table), pages_(pages), stopAfterRow_(stopAfterRow) {}

    int ReadRowCount() override { return table_.RowCount(); }
    GridRow ReadRow(int row) override {
        lastRow_ = row;
        return table_.Row(row);
    }
    void WriteCell(int col, int row, const std::string& text) override { table_.SetCell(col, row, text); }
    void AddResultRow(const GridRow& row) override {
        table_.AppendRow();
        for (std::size_t c = 0; c < row.size(); ++c)
            table_.SetCell(static_cast<int>(c), table_.RowCount() - 1, row[c]);
    }
    void PostPageRequest(const PageRequest&) override {}
    PageRequest PollPageRequest() override { return {}; }
    void ShowProgress(int) override {}
    std::string PageRankOf(std::string_view) override { return {}; }
    std::string DownloadWithTimeout(std::string_view url, std::uint32_t) override {
        const auto it = pages_.find(std::string(url));
        return it == pages_.end() ? std::string() : it->second;
    }
    void Sleep(std::uint32_t) override {}
    bool StopRequested() override { return stopAfterRow_ >= 0 && lastRow_ >= stopAfterRow_; }

private:
    StringTable& table_;
    const std::map<std::string, std::string>& pages_;
    int stopAfterRow_;
    int lastRow_ = -1;
};

bool IsHttpRow(const std::string& url) {
    return LowerAscii(Copy(url, 1, 7)) == "http://";
}

} // namespace

std::vector<std::string> PhrasesFromText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

StringTable KeywordTable() {
    StringTable table(6, 2);
    const char* titles[] = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int c = 0; c < 6; ++c)
        table.SetCell(c, 0, titles[c]);
    return table;
}

bool RunKeywordAnalysis(const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                        const KeywordServices& services, StringTable& table, std::uint32_t pauseMs, int fetchers,
                        InterruptFlags& interrupt, const std::function<void(int done, int total)>& progress) {
    const int firstRow = table.RowCount();
    const int phraseCount = static_cast<int>(phrases.size());
    // Work units for the progress: the phrases, then the http result rows.
    int total = phraseCount;

    // Phase 1: the harvest, one phrase after the other; each accepted result's PageRank is
    // asked for at once, beside the next page loads.
    std::mutex rankMutex;
    std::vector<std::pair<int, std::string>> rankJobs; // row, URL
    std::map<int, std::string> ranks;
    std::vector<std::thread> rankThreads;
    std::atomic<std::size_t> nextRank{0};
    std::atomic<bool> harvesting{true};
    const auto rankWorker = [&] {
        for (;;) {
            std::pair<int, std::string> job;
            {
                std::lock_guard lock(rankMutex);
                const std::size_t i = nextRank.load();
                if (i >= rankJobs.size()) {
                    if (!harvesting.load() || interrupt.cancel.load()) return;
                } else {
                    job = rankJobs[i];
                    nextRank.store(i + 1);
                }
            }
            if (job.second.empty() && job.first == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::string rank = services.pageRank(job.second);
            std::lock_guard lock(rankMutex);
            ranks[job.first] = std::move(rank);
        }
    };
    for (int k = 0; k < std::max(1, fetchers); ++k)
        rankThreads.emplace_back(rankWorker);

    int harvested = 0;
    for (int p = 0; p < phraseCount && !interrupt.stop.load(); ++p) {
        std::vector<std::pair<int, std::string>> found;
        const PageRankLookup noteRank = [&](std::string_view url) {
            if (services.batchedPageRank) return services.pageRank(std::string(url));
            found.emplace_back(table.RowCount(), std::string(url)); // the row about to be appended
            return std::string();
        };
        const RowSink addRow = [&](const GridRow& row) {
            table.AppendRow();
            for (std::size_t c = 0; c < row.size(); ++c)
                table.SetCell(static_cast<int>(c), table.RowCount() - 1, row[c]);
        };
        const bool yielded = HarvestPhrase(hosts, phrases[p], services.phrase, noteRank, addRow);
        {
            std::lock_guard lock(rankMutex);
            rankJobs.insert(rankJobs.end(), found.begin(), found.end());
        }
        ++harvested;
        if (progress) progress(harvested, total);
        if (yielded && p + 1 < phraseCount && !interrupt.stop.load()) services.sleep(pauseMs);
    }
    harvesting.store(false);
    for (auto& t : rankThreads)
        t.join();
    for (const auto& [row, rank] : ranks)
        table.SetCell(5, row, rank);
    if (interrupt.stop.load()) return false;

    // Phase 2: every count page at once (up to fetchers at a time), then the shared metrics
    // pass over the rows as the window's worker goes over them.
    const int endRow = table.RowCount();
    std::vector<std::string> countUrls;
    std::vector<int> httpRows;
    for (int row = firstRow; row < endRow; ++row) {
        const std::string& url = table.Cell(2, row);
        if (url.empty() || url == kAveragesLabel || !IsHttpRow(url)) continue;
        httpRows.push_back(row);
        countUrls.push_back(LinkIndexUrl(hosts.linkIndex, CountKind::Backlinks, url));
        countUrls.push_back(LinkIndexUrl(hosts.linkIndex, CountKind::SiteLinks, url));
    }
    total += static_cast<int>(httpRows.size());
    std::vector<std::string> bodies(countUrls.size());
    std::atomic<int> rowsFetched{0};
    const auto fetched = RunConcurrently(countUrls.size(), fetchers, interrupt.stop, [&](std::size_t i) {
        bodies[i] = services.download(countUrls[i], kCountPageTimeoutMs);
        if (i % 2 == 1 && progress) progress(harvested + (rowsFetched += 1), total);
    });
    std::map<std::string, std::string> pages;
    int stopAfterRow = -1;
    for (std::size_t k = 0; k < httpRows.size(); ++k) {
        if (!fetched[2 * k] || !fetched[2 * k + 1]) {
            // Interrupted: the metrics end after the last row whose pages all came.
            stopAfterRow = k == 0 ? httpRows[0] : httpRows[k - 1];
            break;
        }
        pages[countUrls[2 * k]] = std::move(bodies[2 * k]);
        pages[countUrls[2 * k + 1]] = std::move(bodies[2 * k + 1]);
    }
    PrefetchedSteps steps(table, pages, stopAfterRow);
    FillMetrics(steps, firstRow, endRow, hosts.linkIndex);
    return !interrupt.stop.load();
}

} // namespace veltrane
