#include "core/KeywordResult.h"

#include "core/CsvFile.h"
#include "core/JsonText.h"
#include "core/Text.h"


namespace veltrane {

namespace {

std::string Bold(const std::string& text) {
    return "<b>" + text + "</b>";
}

std::string CountJson(const CountCell& cell) {
    return cell.value ? std::to_string(*cell.value) : "null";
}

std::string TextJson(const std::string& text) {
    // The markup goes first, while the text is still plain; JsonString then escapes what is left.
    return JsonString(RemoveCsvMarkup(text));
}

} // namespace

KeywordResult& PhraseResults::AddResult(int position, std::string title, std::string url, CountCell pageRank) {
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
        return {"", Bold(phrase.phrase), Bold(phrase.statistics.shown), "", "", ""};
    case KeywordRowKind::Result: {
        const KeywordResult& r = phrase.results.at(row.result);
        return {std::to_string(r.position), r.title, r.url, r.backlinks.shown, r.siteLinks.shown, r.pageRank.shown};
    }
    case KeywordRowKind::Averages:
        return {"",
                "",
                std::string(kAveragesLabel),
                AverageCountCell(phrase.averageBacklinks),
                AverageCountCell(phrase.averageSiteLinks),
                AveragePageRankCell(phrase.averagePageRank)};
    case KeywordRowKind::Separator:
        break;
    }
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

std::string AverageCountCell(const std::optional<std::int64_t>& average) {
    return average ? Bold(FormatGrouped(*average)) : std::string();
}

std::string AveragePageRankCell(const std::optional<std::int64_t>& average) {
    return average ? Bold(std::to_string(*average)) : std::string();
}

std::string KeywordResultJson(const KeywordResult& result) {
    std::string json = "{\"phrase\":" + TextJson(result.phrase);
    json += ",\"results\":" + CountJson(result.statistics);
    json += ",\"position\":" + std::to_string(result.position);
    json += ",\"title\":" + TextJson(result.title);
    json += ",\"url\":" + TextJson(result.url);
    json += ",\"backlinks\":" + CountJson(result.backlinks);
    json += ",\"siteLinks\":" + CountJson(result.siteLinks);
    json += ",\"pageRank\":" + CountJson(result.pageRank);
    return json + "}";
}

std::vector<std::string> KeywordTableTitles() {
    // Same order and number as the cells of KeywordRowCells; the untitled first column holds the
    // position.
    return {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
}

} // namespace veltrane
