#include "core/RunChangesPairing.h"

#include "core/Url.h"

#include <utility>

namespace veltrane {

namespace {

template <typename Numbers> std::uint32_t Number(Numbers& numbers, std::string name, std::uint32_t first = 0) {
    const auto next = static_cast<std::uint32_t>(numbers.size()) + first;
    return numbers.try_emplace(std::move(name), next).first->second;
}

// A site's checked pages in the two runs.
struct SiteGroup {
    bool duplicate = false; // a page was left to another of the site in either run
    bool wasOk = false;     // a page was OK before
    bool isOk = false;      // a page is OK now
    bool lostShown = false;
    bool recoveredShown = false;
};

constexpr auto kDuplicate = static_cast<std::int8_t>(LinkStatus::Duplicate);

} // namespace

RowKeys::RowKeys(DomainOf domainOf) : domainOf_(std::move(domainOf)) {}

const RowKeys::Entry& RowKeys::EntryOf(std::string_view url) {
    if (const auto found = byUrl_.find(url); found != byUrl_.end()) return *found;
    auto& entry = *byUrl_.emplace(std::string(url), Key{}).first;
    UrlKey parsed = UrlKeyOf(url);
    Key& key = entry.second;
    key.page = Number(pages_, std::move(parsed.page));
    key.site = Number(sites_, std::move(parsed.site));
    if (domainOf_) {
        std::string domain = domainOf_(entry.first);
        if (!domain.empty()) {
            key.domain = Number(domains_, domain, 1);
            if (key.domain > domainNames_.size()) domainNames_.push_back(std::move(domain));
        }
    }
    return entry;
}

KeyedRun KeyedRunOf(const std::vector<CheckedLink>& rows, RowKeys& keys) {
    KeyedRun run;
    run.keys.reserve(rows.size());
    run.states.reserve(rows.size());
    for (const CheckedLink& row : rows) {
        run.keys.push_back(keys.Of(row.url));
        run.states.push_back(row.checked ? static_cast<std::int8_t>(row.status) : KeyedRun::kUnchecked);
    }
    return run;
}

void KeyedRunBuilder::Add(std::string_view url, std::optional<LinkStatus> status) {
    const std::size_t at = run_.keys.size();
    if (at < before_.urls.size() && *before_.urls[at] == url) {
        run_.keys.push_back(before_.keys[at]);
        run_.urls.push_back(before_.urls[at]);
    } else {
        const RowKeys::Entry& entry = keys_.EntryOf(url);
        run_.keys.push_back(entry.second);
        run_.urls.push_back(&entry.first);
    }
    run_.states.push_back(status ? static_cast<std::int8_t>(*status) : KeyedRun::kUnchecked);
}

KeyedRun KeyedRunAfter(const std::vector<CheckedLink>& rows, RowKeys& keys, const KeyedRun& before) {
    KeyedRunBuilder builder(keys, before);
    for (const CheckedLink& row : rows)
        builder.Add(row.url, row.checked ? std::optional<LinkStatus>(row.status) : std::nullopt);
    return builder.Take();
}

Pairing PairRows(const KeyedRun& oldRun, const KeyedRun& newRun, const RowKeys& keys) {
    // The old rows of each page as a chain in list order: first[page], then nextOf[row].
    std::vector<std::uint32_t> first(keys.PageCount(), Pairing::kNone);
    std::vector<std::uint32_t> nextOf(oldRun.keys.size(), Pairing::kNone);
    for (std::size_t i = oldRun.keys.size(); i-- > 0;) {
        std::uint32_t& head = first[oldRun.keys[i].page];
        nextOf[i] = head;
        head = static_cast<std::uint32_t>(i);
    }
    Pairing pairing{std::vector<std::uint32_t>(newRun.keys.size(), Pairing::kNone),
                    std::vector<char>(oldRun.keys.size(), 0)};
    for (std::size_t i = 0; i < newRun.keys.size(); ++i) {
        std::uint32_t& head = first[newRun.keys[i].page];
        if (head == Pairing::kNone) continue;
        pairing.oldOf[i] = head;
        pairing.paired[head] = 1;
        head = nextOf[head];
    }
    return pairing;
}

// Only a page checked in both runs tells: it was OK and is now not found or failed (lost), or
// the reverse (recovered); a Duplicate says nothing of its own page. Where a site's pages were
// checked one for all (a Duplicate among them in either run), the site is what is lost: only
// when none of its pages is OK now, and once. Recovered likewise, when none was OK before.
// Elsewhere each page counts alone.
std::vector<Turn> Turns(const KeyedRun& oldRun, const KeyedRun& newRun, const Pairing& pairing, const RowKeys& keys) {
    std::vector<SiteGroup> sites(keys.SiteCount());
    const auto note = [&sites](const KeyedRun& run, bool now) {
        for (std::size_t i = 0; i < run.keys.size(); ++i) {
            if (run.states[i] == KeyedRun::kUnchecked) continue;
            SiteGroup& site = sites[run.keys[i].site];
            site.duplicate = site.duplicate || run.states[i] == kDuplicate;
            if (run.IsOk(i)) (now ? site.isOk : site.wasOk) = true;
        }
    };
    note(oldRun, false);
    note(newRun, true);
    std::vector<Turn> turns(newRun.keys.size(), Turn::None);
    for (std::size_t i = 0; i < newRun.keys.size(); ++i) {
        const std::uint32_t old = pairing.oldOf[i];
        if (old == Pairing::kNone) continue;
        const std::int8_t before = oldRun.states[old];
        const std::int8_t now = newRun.states[i];
        if (before == KeyedRun::kUnchecked || now == KeyedRun::kUnchecked || before == kDuplicate ||
            now == kDuplicate || oldRun.IsOk(old) == newRun.IsOk(i))
            continue;
        SiteGroup& site = sites[newRun.keys[i].site];
        const bool lost = oldRun.IsOk(old);
        bool& shown = lost ? site.lostShown : site.recoveredShown;
        if (site.duplicate && (shown || (lost ? site.isOk : site.wasOk))) continue;
        shown = true;
        turns[i] = lost ? Turn::Lost : Turn::Recovered;
    }
    return turns;
}

std::vector<std::uint32_t> OkRowsByDomain(const KeyedRun& run, const RowKeys& keys) {
    std::vector<std::uint32_t> counts(keys.DomainCount() + 1, 0);
    for (std::size_t i = 0; i < run.keys.size(); ++i)
        if (run.IsOk(i)) ++counts[run.keys[i].domain];
    counts[RowKeys::kNoDomain] = 0;
    return counts;
}

} // namespace veltrane
