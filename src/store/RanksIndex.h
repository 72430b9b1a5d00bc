#pragma once

// The domain ranks of a web graph release on disk: imported once from the release's
// gzip'd ranks file (TAB-separated: #harmonicc_pos #harmonicc_val #pr_pos #pr_val #host_rev
// #n_hosts) into a compact index, then memory-mapped for lookups.
//
// The index is a 128-byte header and one 12-byte record per domain, sorted by key: the
// 64-bit key of the reversed domain name, then the domain's place by PageRank (28 bits) and
// its figure (4 bits). Two names with one key are possible but about as likely as a
// meteorite; a name not in the file matches a record once in 2^64 / count lookups.

#include "core/DomainRanks.h"
#include "core/ServiceSources.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// $XDG_DATA_HOME/veltrane/ranks, by default ~/.local/share/veltrane/ranks.
std::string RanksDirectory();
// The index in that folder.
std::string RanksIndexPath(const std::string& directory);

// The release a ranks file belongs to, from its name: "cc-main-2024-feb-apr-may" for
// ".../cc-main-2024-feb-apr-may-domain-ranks.txt.gz"; the file name itself otherwise.
std::string ReleaseOfRanksFile(std::string_view path);

struct RanksInfo {
    std::string release;
    std::uint64_t domains = 0;
    std::int64_t importedAt = 0; // seconds since 1970, UTC
};

class RanksIndex final : public DomainRankTable {
public:
    // Nothing, with a reason, when the index is missing, unreadable or not an index.
    static std::unique_ptr<RanksIndex> Open(const std::string& path, std::string& error);
    ~RanksIndex() override;
    RanksIndex(const RanksIndex&) = delete;
    RanksIndex& operator=(const RanksIndex&) = delete;

    std::optional<DomainRank> Find(std::string_view reversedDomain) const override;
    const RanksInfo& Info() const { return info_; }

private:
    RanksIndex() = default;
    std::optional<DomainRank> FindKey(std::uint64_t key) const;

    const unsigned char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    const unsigned char* records_ = nullptr;
    RanksInfo info_;
};

// The ranks a run of these sources looks up: the index in RanksDirectory() when the
// authority is Common Crawl, else nothing. failure says why there are none for a Common
// Crawl run.
std::shared_ptr<const DomainRankTable> DomainRanksForRun(const ServiceSources& sources, std::string& failure);

struct RanksImportControl {
    // Compressed bytes read so far and the file's size.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// Reads a domain ranks file and puts its index at indexPath, replacing the one there only
// once the new one is complete and on disk. False, with a message naming the file and
// line, for a file that is not gzip, a truncated or corrupt gzip, a file that is not a
// domain ranks file, or a cancel; the previous index then stays as it was.
bool ImportRanks(const std::string& gzipPath, const std::string& release, const std::string& indexPath,
                 std::string& error, const RanksImportControl& control = {});

} // namespace veltrane
