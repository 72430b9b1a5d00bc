/*
 * Writes a rank row as table cells or as a JSON object, and gives the text forms of markets and
 * features that both outputs use. RankRowCells and RankRowJson take the same fields in the same
 * order and differ in how they show a missing number: an empty cell or a JSON null. The change is
 * worked out from the row at writing time, not stored.
 */
#include "core/RankResult.h"

#include "core/JsonText.h"

namespace veltrane {

namespace {

std::string NumberCell(std::optional<int> value) {
    return value ? std::to_string(*value) : std::string();
}

std::string NumberJson(std::optional<int> value) {
    return value ? std::to_string(*value) : std::string("null");
}

} // namespace

// RankAlerts compares this text with RankChange::market, so both sides must keep the same form.
std::string RankMarket::Text() const {
    std::string text = country + ":" + language + ":" + device;
    if (!location.empty()) text += ":" + location;
    return text;
}

std::string_view FeatureName(SerpFeature feature) {
    switch (feature) {
    case SerpFeature::AnswerBox: return "answer_box";
    case SerpFeature::PeopleAlsoAsk: return "people_also_ask";
    case SerpFeature::LocalPack: return "local_pack";
    case SerpFeature::KnowledgePanel: return "knowledge_panel";
    case SerpFeature::TopStories: return "top_stories";
    case SerpFeature::Images: return "images";
    case SerpFeature::Videos: return "videos";
    case SerpFeature::Shopping: return "shopping";
    }
    return "";
}

std::optional<int> RankRow::Change() const {
    // A move from 8 to 3 gives 5, and from 3 to 8 gives -5.
    if (!previous || !position) return std::nullopt;
    return *previous - *position;
}

std::vector<std::string> RankTableTitles() {
    // The order must match RankRowCells, which fills the columns by place.
    return {"phrase", "market", "domain", "position", "url", "best", "previous", "change", "features"};
}

std::string FeaturesText(const std::vector<FeatureMark>& features) {
    std::string text;
    for (const FeatureMark& mark : features) {
        // The separator goes before later marks, so no ';' trails and an empty list gives an empty
        // text.
        if (!text.empty()) text += ';';
        text += FeatureName(mark.feature);
        if (mark.held) text += '*';
    }
    return text;
}

std::vector<std::string> RankRowCells(const RankRow& row) {
    return {row.phrase,          row.market.Text(),         row.domain,
            NumberCell(row.position), row.url,              NumberCell(row.best),
            NumberCell(row.previous), NumberCell(row.Change()), FeaturesText(row.features)};
}

std::string RankRowJson(const RankRow& row) {
    std::string json = "{\"phrase\":" + JsonString(row.phrase);
    json += ",\"market\":" + JsonString(row.market.Text());
    json += ",\"domain\":" + JsonString(row.domain);
    json += ",\"position\":" + NumberJson(row.position);
    // Without a position the url is written as null, whatever row.url holds; the table cell shows
    // row.url as it is.
    json += ",\"url\":" + (row.position ? JsonString(row.url) : std::string("null"));
    json += ",\"best\":" + NumberJson(row.best);
    json += ",\"previous\":" + NumberJson(row.previous);
    json += ",\"change\":" + NumberJson(row.Change());
    json += ",\"features\":[";
    for (std::size_t i = 0; i < row.features.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"name\":" + JsonString(std::string(FeatureName(row.features[i].feature))) +
                ",\"held\":" + (row.features[i].held ? "true" : "false") + "}";
    }
    return json + "]}";
}

} // namespace veltrane
