// Any body as a search service's or Open PageRank's answer; the first byte picks the
// service and the HTTP status. A failed search answer names its service and carries no
// results and no total, and its harvest writes nothing. Otherwise the harvest writes the
// header row, at most 10 results numbered 1, 2, ... in position order, all of them http or
// https links the answer listed, then the two closing rows. Open PageRank gives each asked
// domain "0" to "10" or nothing; a domain goes without exactly when the batch reports a
// failure, and an answer that is not a list of figures gives none at all.

#include "FuzzCheck.h"

#include "core/Text.h"
#include "keywords/Harvest.h"
#include "net/OpenPageRank.h"
#include "net/SearchApi.h"

#include <array>
#include <cstdint>
#include <vector>

using namespace veltrane;

namespace {

constexpr std::array<long, 4> kStatuses = {200, 201, 404, 500};

bool IsWebLink(std::string_view link) {
    return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

bool IsFigure(const std::string& text) {
    for (int k = 0; k <= 10; ++k)
        if (text == std::to_string(k)) return true;
    return false;
}

void CheckSearch(const SearchAnswer& answer, std::string_view service) {
    std::vector<GridRow> rows;
    std::vector<std::string> looked;
    const bool harvested = HarvestSearchAnswer(
        answer, "phrase",
        [&](std::string_view url) {
            looked.emplace_back(url);
            return AuthorityFigureOf("7");
        },
        [&](const GridRow& row) { rows.push_back(row); });

    if (answer.Failed()) {
        FUZZ_CHECK(answer.failure.starts_with(std::string(service) + ": "));
        FUZZ_CHECK(answer.results.empty() && !answer.total);
        FUZZ_CHECK(!harvested && rows.empty() && looked.empty());
        return;
    }
    FUZZ_CHECK(harvested);
    std::size_t webLinks = 0;
    for (const OrganicResult& result : answer.results)
        webLinks += IsWebLink(result.link);
    const std::size_t shown = webLinks < 10 ? webLinks : 10;
    FUZZ_CHECK(rows.size() == shown + 3 && looked.size() == shown);
    FUZZ_CHECK(rows.front()[1] == "<b>phrase</b>" && rows.front()[2] == "<b>" + ResultsStatistics(answer.total) + "</b>");

    const std::vector<OrganicResult> selected = SelectOrganicResults(answer);
    FUZZ_CHECK(selected.size() == shown);
    for (std::size_t k = 0; k < shown; ++k) {
        const GridRow& row = rows[k + 1];
        FUZZ_CHECK(row[0] == std::to_string(k + 1));
        FUZZ_CHECK(IsWebLink(row[2]) && row[2] == looked[k] && row[5] == "7");
        FUZZ_CHECK(row[1] == selected[k].title && row[2] == selected[k].link);
        if (k > 0) FUZZ_CHECK(selected[k - 1].position <= selected[k].position);
        bool listed = false;
        for (const OrganicResult& result : answer.results)
            listed |= result.link == selected[k].link && result.title == selected[k].title &&
                      result.position == selected[k].position;
        FUZZ_CHECK(listed);
    }
    FUZZ_CHECK(rows[shown + 1][2] == kAveragesLabel && rows[shown + 2] == GridRow(6));
}

void CheckOpenPageRank(const std::string& body) {
    const std::vector<std::string> asked = {"example.com", "site.test", "b.org"};
    const OpenPageRankBatch batch = ParseOpenPageRankAnswer(body, asked);
    FUZZ_CHECK(!batch.keyRefused);
    for (const auto& [domain, figure] : batch.figures) {
        FUZZ_CHECK(IsFigure(figure));
        FUZZ_CHECK(LowerAscii(domain) == domain);
    }
    bool allKnown = true;
    for (const std::string& domain : asked)
        allKnown &= batch.figures.count(domain) == 1;
    FUZZ_CHECK(allKnown == batch.failure.empty());
    // A response list takes a bracket; no escape writes one.
    if (!fuzz::Contains(body, "[")) FUZZ_CHECK(batch.figures.empty() && !batch.failure.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const long status = kStatuses[(pick >> 2) % kStatuses.size()];
    const std::string body(fuzz::AsText(data + 1, size - 1));
    switch (pick % 3) {
    case 0: CheckSearch(ParseSerpApiAnswer(status, body), "SerpApi"); break;
    case 1: CheckSearch(ParseSerperAnswer(status, body), "Serper"); break;
    default: CheckOpenPageRank(body); break;
    }
    return 0;
}
