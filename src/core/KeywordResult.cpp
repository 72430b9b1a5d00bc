/*
 * Turns phrases and their results into table rows and JSON objects. A phrase becomes a block of
 * typed rows through PhraseRowsInOrder, KeywordRowCells gives each row its cells, and
 * KeywordTableRows joins the blocks of all phrases. KeywordResultJson takes the other path, from
 * one result straight to JSON, where cells that hold no usable number become null. PhraseRowOffset
 * repeats the block's layout as arithmetic, so it must change together with PhraseRowsInOrder.
 */
#include "core/KeywordResult.h"

#include "core/CountText.h"
#include "core/CsvFile.h"
#include "core/JsonText.h"
#include "core/Text.h"

#include <limits>

namespace veltrane {

namespace {

std::string Bold(const std::string& text) {
    return "<b>" + text + "</b>";
}

// A JSON number for the count when the averages would take it, else null.
std::string CountJson(const std::string& cell) {
    const long long count = ParseCount(cell);
    return count >= 0 ? std::to_string(count) : "null";
}

std::string PageRankJson(const std::string& cell) {
    // Zero is a real rank and stays a number; a cell without an integer or with a negative one
    // becomes null.
    const auto rank = CellToInt(cell);
    return rank && *rank >= 0 ? std::to_string(*rank) : "null";
}

std::string TextJson(const std::string& text) {
    // The markup goes first, while the text is still plain; JsonString then escapes what is left.
    return JsonString(RemoveCsvMarkup(text));
}

} // namespace

// The returned reference points into results, so a later AddResult may invalidate it when the
// vector grows.
KeywordResult& PhraseResults::AddResult(int position, std::string title, std::string url, std::string pageRank) {
    KeywordResult& result = results.emplace_back();
    result.phrase = phrase;
    result.statistics = statistics;
    result.position = position;
    result.title = std::move(title);
    result.url = std::move(url);
    result.pageRank = std::move(pageRank);
    return result;
}

GridRow KeywordRowCells(const PhraseResults& phrase, PhraseRow row) {
    switch (row.kind) {
    case KeywordRowKind::Header:
        return {"", Bold(phrase.phrase), Bold(phrase.statistics), "", "", ""};
    case KeywordRowKind::Result: {
        // An index past the results throws std::out_of_range.
        const KeywordResult& r = phrase.results.at(row.result);
        return {std::to_string(r.position), r.title, r.url, r.backlinks, r.siteLinks, r.pageRank};
    }
    case KeywordRowKind::Averages:
        return {"",
                "",
                std::string(kAveragesLabel),
                phrase.averageBacklinks.value_or(""),
                phrase.averageSiteLinks.value_or(""),
                phrase.averagePageRank.value_or("")};
    case KeywordRowKind::Separator:
        break;
    }
    // The separator has six empty cells, as many as the other rows, so a reader may index its
    // columns alike.
    return GridRow(6);
}

std::vector<PhraseRow> PhraseRowsInOrder(const PhraseResults& phrase) {
    std::vector<PhraseRow> rows{{KeywordRowKind::Header}};
    for (std::size_t i = 0; i < phrase.results.size(); ++i)
        rows.push_back({KeywordRowKind::Result, i});
    rows.push_back({KeywordRowKind::Averages});
    rows.push_back({KeywordRowKind::Separator});
    return rows;
}

std::size_t PhraseRowOffset(const PhraseResults& phrase, PhraseRow row) {
    switch (row.kind) {
    case KeywordRowKind::Header:
        return 0;
    case KeywordRowKind::Result:
        // With three results the header is 0, the results are 1 to 3, the averages 4 and the
        // separator 5.
        return 1 + row.result;
    case KeywordRowKind::Averages:
        return 1 + phrase.results.size();
    case KeywordRowKind::Separator:
        break;
    }
    return 2 + phrase.results.size();
}

std::vector<KeywordTableRow> KeywordTableRows(const std::vector<PhraseResults>& phrases) {
    std::vector<KeywordTableRow> rows;
    for (const PhraseResults& phrase : phrases)
        for (const PhraseRow& row : PhraseRowsInOrder(phrase)) {
            KeywordTableRow& out = rows.emplace_back();
            out.cells = KeywordRowCells(phrase, row);
            // The result is copied, so the row stays valid after phrases is gone.
            if (row.kind == KeywordRowKind::Result) out.result = phrase.results[row.result];
        }
    return rows;
}

std::optional<unsigned long long> ResultsTotal(std::string_view statistics) {
    const std::string text = Trim(statistics);
    unsigned long long total = 0;
    // Tells a real 0 from a text without digits, such as ",".
    bool digits = false;
    std::size_t i = 0;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ','); ++i) {
        if (text[i] == ',') continue;
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With a total of
        // 1844674407370955161 a next digit 5 just fits the 64-bit maximum, while 6 gives nothing.
        if (total > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return std::nullopt;
        total = total * 10 + digit;
        digits = true;
    }
    // The count ends at a blank or an entity ("1,230&nbsp;results"); "32,81k" is no count.
    const bool ended = i == text.size() || static_cast<unsigned char>(text[i]) <= ' ' || text[i] == '&';
    if (!digits || !ended) return std::nullopt;
    return total;
}

std::string KeywordResultJson(const KeywordResult& result) {
    // Markup is removed first because ResultsTotal needs a digit or comma at the start.
    const auto total = ResultsTotal(RemoveCsvMarkup(result.statistics));
    std::string json = "{\"phrase\":" + TextJson(result.phrase);
    json += ",\"results\":" + (total ? std::to_string(*total) : std::string("null"));
    json += ",\"position\":" + std::to_string(result.position);
    json += ",\"title\":" + TextJson(result.title);
    json += ",\"url\":" + TextJson(result.url);
    json += ",\"backlinks\":" + CountJson(result.backlinks);
    json += ",\"siteLinks\":" + CountJson(result.siteLinks);
    json += ",\"pageRank\":" + PageRankJson(result.pageRank);
    return json + "}";
}

std::vector<std::string> KeywordTableTitles() {
    // Same order and number as the cells of KeywordRowCells; the untitled first column holds the
    // position.
    return {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
}

} // namespace veltrane
