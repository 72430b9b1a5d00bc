#pragma once

// KeywordRunSteps over an in-memory grid, canned pages and a virtual clock, so a whole run
// can be driven without a window, a browser or a network.

#include "keywords/KeywordRun.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace veltrane {

class FakeSteps final : public KeywordRunSteps {
public:
    std::vector<GridRow> grid{{"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"}, {}};
    std::map<std::string, std::string> downloads; // URL -> page; missing = failed download
    std::vector<std::string> downloaded;
    std::vector<int> progress;
    std::vector<std::uint32_t> sleeps;
    std::int64_t nowMs = 0;
    // Serves a posted request: the search page text, or empty for "never served".
    std::function<std::string(const std::string& url)> searchPages = [](const std::string&) { return std::string(); };
    std::function<std::string(std::string_view url)> pageRanks = [](std::string_view) { return std::string("0"); };
    // Asked at every stop check.
    std::function<bool()> stop = [] { return false; };
    int polls = 0;

    int ReadRowCount() override { return static_cast<int>(grid.size()); }
    // The rows as the window's table shows them.
    void AddPhraseRow(const PhraseResults& phrase, PhraseRow row) override {
        grid.push_back(KeywordRowCells(phrase, row));
    }
    void UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) override {
        grid.at(static_cast<std::size_t>(tableRow)) = KeywordRowCells(phrase, row);
    }
    void PostPageRequest(const PageRequest& request) override {
        posted.push_back(request);
        served = searchPages(request.pendingURL);
    }
    PageRequest PollPageRequest() override {
        ++polls;
        return {"", served, served.empty() ? "foot" : ""};
    }
    void ShowProgress(int position) override { progress.push_back(position); }
    AuthorityFigure PageRankOf(std::string_view url) override { return AuthorityFigureOf(pageRanks(url)); }
    std::string DownloadWithTimeout(std::string_view url, std::uint32_t) override {
        downloaded.emplace_back(url);
        auto it = downloads.find(std::string(url));
        return it == downloads.end() ? std::string() : it->second;
    }
    void Sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        nowMs += ms;
    }
    bool StopRequested() override { return stop(); }

    std::vector<PageRequest> posted;

private:
    std::string served;
};

// A link-index page in the form the count parser reads.
inline std::string CountPage(const std::string& count) {
    return "<HTML><body><ol id=\"results-tab\" class=\"btn-list\"><li><a href=\"#\">Pages (9)</a></li>"
           "<li class=\"on\">Inlinks (" +
           count + ")</li></ol><div id=\"foot\"></div></body>";
}

} // namespace veltrane
