/*
 * Compares result pages by domain: where a domain ranks, which features it holds, and what changed
 * between two runs. Lookups rest on UrlOnDomain, through FirstOnDomain for positions and Holds for
 * features. RankChanges pairs the pages of two runs by phrase and market and collects changes,
 * which the last functions write as table cells or JSON. An empty optional or text means "not
 * ranked" or "not held" throughout.
 */
#include "rank/RankHistory.h"

#include "core/JsonText.h"
#include "rank/TrackedDomains.h"

#include <algorithm>
#include <array>

namespace veltrane {

namespace {

// Takes the first match in list order, not the smallest position. The pointer leads into serp and
// is valid only as long as that page is.
const RankOrganicResult* FirstOnDomain(const RankSerp& serp, const std::string& domain) {
    for (const RankOrganicResult& result : serp.organic)
        if (UrlOnDomain(result.url, domain)) return &result;
    return nullptr;
}

bool Holds(const RankFeatureHolders& feature, const std::string& domain) {
    return std::any_of(feature.holders.begin(), feature.holders.end(),
                       [&](const std::string& url) { return UrlOnDomain(url, domain); });
}

std::string PositionText(std::optional<int> position) {
    return position ? std::to_string(*position) : std::string();
}

bool IsMove(RankChangeKind kind) {
    return kind != RankChangeKind::FeatureWon && kind != RankChangeKind::FeatureLost;
}

// A smaller number is a better rank: from 8 to 3 is Up, from 3 to 8 is Down. An equal position, or
// none on both sides, is no change.
std::optional<RankChangeKind> MoveOf(std::optional<int> before, std::optional<int> after) {
    if (before && after) {
        if (*after < *before) return RankChangeKind::Up;
        if (*after > *before) return RankChangeKind::Down;
        return std::nullopt;
    }
    if (after) return RankChangeKind::Entered;
    if (before) return RankChangeKind::Left;
    return std::nullopt;
}

// Whether the domain holds the feature on that page; absent features are held by no one.
bool HeldOn(const RankSerp& serp, SerpFeature feature, const std::string& domain) {
    for (const RankFeatureHolders& present : serp.features)
        if (present.feature == feature) return Holds(present, domain);
    return false;
}

// Adds at most one move and one entry per feature for the domain. Moves carry positions as text,
// and features carry their name on the side that held it, so a won feature has an empty old value.
void AddChanges(const RankSerp& before, const RankSerp& after, const std::string& domain,
                std::vector<RankChange>& changes) {
    const std::string market = after.market.Text();
    const auto oldPosition = PositionOnDomain(before, domain);
    const auto newPosition = PositionOnDomain(after, domain);
    if (const auto move = MoveOf(oldPosition, newPosition))
        changes.push_back({*move, after.phrase, market, domain, PositionText(oldPosition), PositionText(newPosition)});
    for (SerpFeature feature : kSerpFeatures) {
        const bool had = HeldOn(before, feature, domain);
        const bool has = HeldOn(after, feature, domain);
        // Holding the feature on both pages or on neither is no change, even if the holding
        // address differs.
        if (had == has) continue;
        const std::string name(FeatureName(feature));
        changes.push_back({has ? RankChangeKind::FeatureWon : RankChangeKind::FeatureLost, after.phrase, market,
                           domain, had ? name : std::string(), has ? name : std::string()});
    }
}

} // namespace

std::optional<int> PositionOnDomain(const RankSerp& serp, const std::string& domain) {
    const RankOrganicResult* result = FirstOnDomain(serp, domain);
    return result ? std::optional<int>(result->position) : std::nullopt;
}

// Gives one row per domain in the order asked, including domains that do not rank; their position
// stays empty. Best and previous are left for the caller to fill.
std::vector<RankRow> RankRowsOfSerp(const RankSerp& serp, const std::vector<std::string>& domains) {
    std::vector<RankRow> rows;
    for (const std::string& domain : domains) {
        RankRow row;
        row.phrase = serp.phrase;
        row.market = serp.market;
        row.domain = domain;
        if (const RankOrganicResult* result = FirstOnDomain(serp, domain)) {
            row.position = result->position;
            row.url = result->url;
        }
        // Only features present on the page are listed, each with whether this domain holds it. A
        // feature the page lacks is therefore missing from the row, not marked false.
        for (const RankFeatureHolders& feature : serp.features)
            row.features.push_back({feature.feature, Holds(feature, domain)});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Joins the domains with line breaks into one text, which RankTargetDomains splits again. A domain
// must not contain a line break, and empty ones do not survive the round trip.
std::string RankRunTarget(const std::vector<std::string>& domains) {
    std::string target;
    for (const std::string& domain : domains)
        target += (target.empty() ? "" : "\n") + domain;
    return target;
}

std::vector<std::string> RankTargetDomains(const std::string& target) {
    std::vector<std::string> domains;
    std::size_t start = 0;
    while (start < target.size()) {
        std::size_t end = target.find('\n', start);
        if (end == std::string::npos) end = target.size();
        // Skips empty lines, so "a\n\nb\n" gives just a and b.
        if (end > start) domains.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    return domains;
}

// Expects earlier newest first. With a current position of 5 and earlier ones of 8, none and 3,
// previous is 8 and best is 3.
PastRank PastRankOf(const std::vector<StoredRankSerp>& earlier, const std::string& domain,
                    std::optional<int> current) {
    PastRank past;
    past.best = current;
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        const auto position = PositionOnDomain(earlier[i].serp, domain);
        // Only the newest earlier page sets this. If the domain did not rank there, previous stays
        // empty even when older pages have a position.
        if (i == 0) past.previous = position;
        if (position && (!past.best || *position < *past.best)) past.best = position;
    }
    return past;
}

std::string_view RankChangeName(RankChangeKind kind) {
    // Indexed by the enum's value, so the names must stand in the order of RankChangeKind's
    // enumerators and grow with them.
    static constexpr std::array<std::string_view, 6> kNames = {"up",   "down",        "entered",
                                                               "left", "feature-won", "feature-lost"};
    return kNames[static_cast<std::size_t>(kind)];
}

// Changes follow the order of after, then of domains. If before holds a phrase and market twice,
// the first page is the one compared.
std::vector<RankChange> RankChanges(const std::vector<RankSerp>& before, const std::vector<RankSerp>& after,
                                    const std::vector<std::string>& domains) {
    std::vector<RankChange> changes;
    for (const RankSerp& now : after) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const RankSerp& serp) {
            return serp.phrase == now.phrase && serp.market == now.market;
        });
        // A phrase or market only one run asked has no change to tell.
        if (old == before.end()) continue;
        for (const std::string& domain : domains)
            AddChanges(*old, now, domain, changes);
    }
    return changes;
}

std::vector<std::string> RankChangeTitles() {
    return {"change", "phrase", "market", "domain", "old", "new"};
}

// The cells must keep the column order of RankChangeTitles.
std::vector<std::string> RankChangeCells(const RankChange& c) {
    return {std::string(RankChangeName(c.kind)), c.phrase, c.market, c.domain, c.oldValue, c.newValue};
}

std::string RankChangeJson(const RankChange& c) {
    // A move's sides are positions; a feature's its name.
    const auto side = [&](const std::string& value) {
        if (value.empty()) return std::string("null");
        // Positions are already digits and go out unquoted as JSON numbers, while feature names
        // are quoted. A move from 8 to 3 ends in "old":8,"new":3, and an entered domain has
        // "old":null.
        return IsMove(c.kind) ? value : JsonString(value);
    };
    return "{\"change\":" + JsonString(std::string(RankChangeName(c.kind))) + ",\"phrase\":" + JsonString(c.phrase) +
           ",\"market\":" + JsonString(c.market) + ",\"domain\":" + JsonString(c.domain) + ",\"old\":" +
           side(c.oldValue) + ",\"new\":" + side(c.newValue) + "}";
}

} // namespace veltrane
