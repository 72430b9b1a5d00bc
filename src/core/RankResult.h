#pragma once

// The typed row of a rank run: where a tracked domain stands for a phrase in a market, with
// the search page's features, and the cells and JSON it is written as.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A country (gl), a language (hl), a device and, optionally, a location the search is made
// from.
struct RankMarket final {
    std::string country = "us";
    std::string language = "en";
    std::string device = "desktop"; // desktop, mobile or tablet
    std::string location;           // empty: none

    // "us:en:desktop", with ":LOCATION" when there is one.
    std::string Text() const;
    bool operator==(const RankMarket&) const = default;
};

// The search page features, in the order the rows list them.
enum class SerpFeature { AnswerBox, PeopleAlsoAsk, LocalPack, KnowledgePanel, TopStories, Images, Videos, Shopping };
inline constexpr std::array<SerpFeature, 8> kSerpFeatures = {
    SerpFeature::AnswerBox,  SerpFeature::PeopleAlsoAsk, SerpFeature::LocalPack, SerpFeature::KnowledgePanel,
    SerpFeature::TopStories, SerpFeature::Images,        SerpFeature::Videos,    SerpFeature::Shopping};
std::string_view FeatureName(SerpFeature feature);

struct FeatureMark final {
    SerpFeature feature = SerpFeature::AnswerBox;
    bool held = false; // the row's domain holds it (the answer box's link, a place's or the panel's website)
    bool operator==(const FeatureMark&) const = default;
};

struct RankRow final {
    std::string phrase;
    RankMarket market;
    std::string domain;
    std::optional<int> position; // the domain's first organic result; none when not within the depth
    std::string url;             // that result's address
    std::optional<int> best;     // the best position the history holds
    std::optional<int> previous; // the position in the last complete run before this one
    std::vector<FeatureMark> features; // in kSerpFeatures order

    // previous - position: positive when the domain moved up; none when either is missing.
    std::optional<int> Change() const;
};

std::vector<std::string> RankTableTitles();
// "answer_box*;images": the features present, "*" on those the domain holds.
std::string FeaturesText(const std::vector<FeatureMark>& features);
std::vector<std::string> RankRowCells(const RankRow& row);
std::string RankRowJson(const RankRow& row);

} // namespace veltrane
