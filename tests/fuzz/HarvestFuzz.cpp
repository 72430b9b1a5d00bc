// Any page as a search result page. Either nothing is emitted (false), or the rows are: the
// phrase's header row, up to 10 result rows numbered from 1 with absolute links taken from
// the page and titles without tags, the averages row and an empty row. The PageRank lookup
// is asked once per result row, for that row's link.

#include "FuzzCheck.h"

#include "core/Text.h"
#include "keywords/Harvest.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string phrase = input.ConsumeRandomLengthString(20);
    const std::string page = input.ConsumeRemainingBytesAsString();

    std::vector<std::string> asked;
    std::vector<GridRow> rows;
    const bool harvested = HarvestSearchPage(
        page, phrase,
        [&asked](std::string_view url) {
            asked.emplace_back(url);
            return AuthorityFigureOf(std::to_string(asked.size()));
        },
        [&rows](const GridRow& row) { rows.push_back(row); });

    if (!harvested) {
        FUZZ_CHECK(rows.empty() && asked.empty());
        return 0;
    }
    FUZZ_CHECK(rows.size() >= 3);
    FUZZ_CHECK(rows.size() - 3 <= static_cast<std::size_t>(kMaxResultsPerPhrase));
    for (const GridRow& row : rows)
        FUZZ_CHECK(row.size() == 6);
    FUZZ_CHECK(rows.front()[1] == "<b>" + phrase + "</b>");
    FUZZ_CHECK(rows[rows.size() - 2] == (GridRow{"", "", std::string(kAveragesLabel), "", "", ""}));
    FUZZ_CHECK(rows.back() == GridRow(6, ""));

    const std::size_t results = rows.size() - 3;
    FUZZ_CHECK(asked.size() == results);
    for (std::size_t i = 0; i < results; ++i) {
        const GridRow& row = rows[i + 1];
        FUZZ_CHECK(row[0] == std::to_string(i + 1));
        const std::string& url = row[2];
        FUZZ_CHECK(EqualsNoCase(url.substr(0, 4), "http"));
        FUZZ_CHECK(fuzz::Contains(page, url));
        FUZZ_CHECK(StripTags(row[1]) == row[1]);
        FUZZ_CHECK(asked[i] == url);
        FUZZ_CHECK(row[5] == std::to_string(i + 1));
    }
    return 0;
}
