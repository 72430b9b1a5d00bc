#pragma once

// The web graph's domain ranks file: where a release's file is, which release is the
// newest, and a download into a file that survives an interruption and is resumed with an
// HTTP Range request the next time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

// dataBase/projects/hyperlinkgraph/RELEASE/domain/RELEASE-domain-ranks.txt.gz
std::string DomainRanksUrl(std::string_view dataBase, std::string_view release);
// indexBase/graphinfo.json
std::string GraphInfoUrl(std::string_view indexBase);

// A release id that may stand in an address and a file name: letters, digits, '-', '_', '.'
// (not leading).
bool IsReleaseId(std::string_view release);

// The id of the first object of the graphinfo.json array; empty, with a reason, when the
// text is no such array or the id is no release id.
std::string NewestReleaseOf(std::string_view graphInfoJson, std::string& error);

// Asks indexBase for graphinfo.json; empty, with a reason, when it cannot tell.
std::string FetchNewestRelease(const std::string& indexBase, std::string& error,
                               const std::atomic<bool>* cancel = nullptr);

struct FileDownloadControl {
    // Bytes in the file so far and the whole size (0 while unknown).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // A transfer that receives nothing for this long ends.
    std::uint32_t silenceLimitSeconds = 60;
};

enum class FileDownloadEnd { Complete, Cancelled, Failed };

struct FileDownloadResult {
    FileDownloadEnd end = FileDownloadEnd::Failed;
    std::uint64_t resumedFrom = 0; // bytes the file held before; 0 for a fresh start
    std::uint64_t size = 0;        // bytes in the file afterwards
    std::string error;             // why, unless complete
};

// Downloads url into path. What the file holds already is kept and only the rest is
// asked for (Range); a server that answers with the whole file starts it afresh. The
// file stays, whole or in part, whatever the end.
FileDownloadResult DownloadToFile(const std::string& url, const std::string& path, const FileDownloadControl& control);

} // namespace veltrane
