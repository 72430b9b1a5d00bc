/*
 * Finds the ranks index on disk, maps it into memory and answers domain lookups straight from the
 * mapping. DomainRanksForRun builds the path and calls Open, which checks the header against the
 * file's size before anything reads a record. Find then hashes a name to a key, and FindKey
 * searches the sorted records for it. The object owns the mapping and unmaps it when destroyed,
 * and the search takes its record count from the info Open has filled.
 */
#include "store/RanksIndex.h"

#include "store/RanksFormat.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

namespace veltrane {

using namespace ranks;

std::string ranks::SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string RanksDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative value is ignored and the HOME default used; with HOME unset or empty, the path
    // starts at the working directory.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/veltrane/ranks";
}

std::string RanksIndexPath(const std::string& directory) {
    return directory + "/domain-ranks.idx";
}

std::string ReleaseOfRanksFile(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view kSuffix = "-domain-ranks.txt.gz";
    // A file named exactly like the suffix keeps its name, so the release does not come out empty.
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
    return std::string(name);
}

std::shared_ptr<const DomainRankTable> DomainRanksForRun(const ServiceSources& sources, std::string& failure) {
    // Here failure is left as it was, which lets a caller tell "no ranks wanted" from "ranks could
    // not be opened".
    if (sources.authority != AuthoritySource::CommonCrawl) return nullptr;
    return RanksIndex::Open(RanksIndexPath(RanksDirectory()), failure);
}

std::unique_ptr<RanksIndex> RanksIndex::Open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file gets its own wording because it is the usual state before a first import.
        error = errno == ENOENT ? "no domain ranks imported (" + path + " does not exist)"
                                : SystemError("cannot read", path);
        return nullptr;
    }
    struct stat st {};
    // Checked before mapping: the header is copied out of the map below, and a shorter file would
    // be read past its end.
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(FileHeader)) {
        ::close(fd);
        error = path + " is not a domain ranks index";
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        error = SystemError("cannot map", path);
        return nullptr;
    }
    // From here the index owns the mapping, so the early return below unmaps it through the
    // destructor.
    std::unique_ptr<RanksIndex> index(new RanksIndex());
    index->map_ = static_cast<const unsigned char*>(map);
    index->mapSize_ = size;
    FileHeader header{};
    std::memcpy(&header, map, sizeof header);
    // The count is bounded by division first, so that the multiplication after it cannot overflow.
    // With 12-byte records after a 128-byte header, a 152-byte file passes with a count of 2 and
    // no other.
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
        header.recordSize != kRecordSize || header.count > (size - sizeof header) / kRecordSize ||
        sizeof header + header.count * kRecordSize != size) {
        error = path + " is not a domain ranks index of this version; import the ranks again";
        return nullptr;
    }
    ::madvise(map, size, MADV_RANDOM);
    index->records_ = index->map_ + sizeof header;
    // Ends the text inside the local copy, in case the field is filled to its last byte.
    header.release[sizeof header.release - 1] = '\0';
    index->info_.release = header.release;
    index->info_.domains = header.count;
    index->info_.importedAt = header.importedAt;
    return index;
}

RanksIndex::~RanksIndex() {
    if (map_) ::munmap(const_cast<unsigned char*>(map_), mapSize_);
}

std::optional<DomainRank> RanksIndex::Find(std::string_view reversedDomain) const {
    if (reversedDomain.empty()) return std::nullopt;
    return FindKey(DomainKey(reversedDomain));
}

std::optional<DomainRank> RanksIndex::FindKey(std::uint64_t key) const {
    const std::uint64_t n = info_.domains;
    if (n == 0) return std::nullopt;
    const auto keyAt = [this](std::uint64_t i) {
        std::uint64_t k;
        // Records lie 12 bytes apart, so a key may be unaligned; memcpy reads it without an
        // aligned load.
        std::memcpy(&k, records_ + i * kRecordSize, 8);
        return k;
    };
    // Keys are hashes, spread evenly: interpolation finds a key in a few probes. A few
    // rounds at most, then halving, so that no spread of keys can make it slow.
    std::uint64_t lo = 0;
    std::uint64_t hi = n;                   // the key's first place is in [lo, hi]
    std::uint64_t low = 0;                  // keys before lo are below key; at least low
    std::uint64_t high = ~std::uint64_t(0); // keys from hi on are at least key; at most high
    for (int round = 0; round < 6 && hi - lo > 8; ++round) {
        // 128 bits, because the first span is 2^64 and would wrap to 0. With 1000 records and a
        // key of 2^63, the first guess is 2^63 * 1000 / 2^64 = 500.
        const auto span = static_cast<unsigned __int128>(high - low) + 1;
        std::uint64_t guess =
            lo + static_cast<std::uint64_t>(static_cast<unsigned __int128>(key - low) * (hi - lo) / span);
        if (guess >= hi) guess = hi - 1;
        const std::uint64_t found = keyAt(guess);
        if (found < key) {
            lo = guess + 1;
            low = found;
        } else {
            // An equal key also lands here, so the search closes in on the first of several equal
            // keys.
            hi = guess;
            high = found;
        }
    }
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (keyAt(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals n when every key is smaller, and there is no record to read there.
    if (lo >= n || keyAt(lo) != key) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, records_ + lo * kRecordSize + 8, 4);
    // The low 4 bits are the figure, the rest the place: 291 (0x123) gives figure 3 and place 18.
    return DomainRank{static_cast<int>(value & 0xf), value >> 4};
}

} // namespace veltrane
