#pragma once

// The layout of the domain ranks index, shared by its import and its reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane::ranks {

inline constexpr char kMagic[8] = {'V', 'L', 'T', 'R', 'A', 'N', 'K', 'S'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kRecordSize = 12;
inline constexpr std::uint32_t kMostPrPos = (1u << 28) - 1;
inline constexpr std::string_view kHeaderLine = "#harmonicc_pos\t#harmonicc_val\t#pr_pos\t#pr_val\t#host_rev\t#n_hosts";
inline constexpr std::size_t kFields = 6;

struct FileHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t recordSize;
    std::uint64_t count;
    std::int64_t importedAt;
    double smallest;
    double largest;
    char release[80];
};
static_assert(sizeof(FileHeader) == 128);

// "what path: the system's reason" for the errno in force.
std::string SystemError(const std::string& what, const std::string& path);

} // namespace veltrane::ranks
