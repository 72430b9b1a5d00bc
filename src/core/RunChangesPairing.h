#pragma once

// How the rows of two link-check runs are paired, on small numbers instead of URLs: each URL is
// parsed once into its page, site and referring domain (RowKeys), however many runs repeat it,
// and a run becomes a list of those numbers with its rows' states (KeyedRun). A site's history
// reads every run and pairs each with its neighbours, so the parsing and the hashing of strings
// are done once per distinct URL, not once per row and pair.

#include "core/CheckedLink.h"
#include "core/ReferringDomains.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltrane {

// Numbers for the pages, sites (UrlKeyOf) and referring domains of the URLs seen. One object
// serves one thread; its numbers mean something only to it.
class RowKeys final {
public:
    struct Key {
        std::uint32_t page = 0;
        std::uint32_t site = 0;
        std::uint32_t domain = 0; // kNoDomain without a host, or without domainOf
    };
    static constexpr std::uint32_t kNoDomain = 0;
    using Entry = std::pair<const std::string, Key>; // a URL as kept here, and its key

    explicit RowKeys(DomainOf domainOf = {});
    const Key& Of(std::string_view url) { return EntryOf(url).second; }
    const Entry& EntryOf(std::string_view url);

    std::size_t PageCount() const { return pages_.size(); }
    std::size_t SiteCount() const { return sites_.size(); }
    // Domains are numbered from 1 up to DomainCount().
    std::size_t DomainCount() const { return domainNames_.size(); }
    const std::string& DomainName(std::uint32_t domain) const { return domainNames_[domain - 1]; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Numbers = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;
    std::unordered_map<std::string, Key, TextHash, std::equal_to<>> byUrl_;
    Numbers pages_;
    Numbers sites_;
    Numbers domains_;
    std::vector<std::string> domainNames_;
    DomainOf domainOf_;
};

// A run's rows as the pairing sees them, in list order.
struct KeyedRun {
    static constexpr std::int8_t kUnchecked = -1;
    std::vector<RowKeys::Key> keys;
    std::vector<std::int8_t> states;      // kUnchecked, or the LinkStatus
    std::vector<const std::string*> urls; // as RowKeys keeps them; only for keying the run after

    bool IsOk(std::size_t row) const { return states[row] == static_cast<std::int8_t>(LinkStatus::OK); }
};
KeyedRun KeyedRunOf(const std::vector<CheckedLink>& rows, RowKeys& keys);

// A run keyed row by row as it is read, after before: a site's list is mostly checked again in
// the same order, so a row whose URL is the one at its place in before takes that row's key
// without a lookup. before must outlive the builder.
class KeyedRunBuilder final {
public:
    KeyedRunBuilder(RowKeys& keys, const KeyedRun& before) : keys_(keys), before_(before) {}
    // status: none for a row never checked.
    void Add(std::string_view url, std::optional<LinkStatus> status);
    KeyedRun Take() { return std::move(run_); }

private:
    RowKeys& keys_;
    const KeyedRun& before_;
    KeyedRun run_;
};
KeyedRun KeyedRunAfter(const std::vector<CheckedLink>& rows, RowKeys& keys, const KeyedRun& before);

// Each new row's partner in the old run: rows of the same page pair in their order of appearance.
struct Pairing {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> oldOf; // by new row: kNone when unpaired
    std::vector<char> paired;         // by old row
};
Pairing PairRows(const KeyedRun& oldRun, const KeyedRun& newRun, const RowKeys& keys);

// Lost and recovered of each pair, by new row (LinkChanges tells the rules).
enum class Turn : std::uint8_t { None, Lost, Recovered };
std::vector<Turn> Turns(const KeyedRun& oldRun, const KeyedRun& newRun, const Pairing& pairing, const RowKeys& keys);

// The OK rows of each referring domain, by domain number (index 0, no domain, stays 0).
std::vector<std::uint32_t> OkRowsByDomain(const KeyedRun& run, const RowKeys& keys);

} // namespace veltrane
