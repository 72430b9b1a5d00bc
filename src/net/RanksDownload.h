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

// The whole "download ranks" step, for the command and the Settings button: the release
// (the newest when none is named), its file into directory/RELEASE-domain-ranks.txt.gz.part
// (resumed when a part is there), then the import, which the caller supplies. The part file
// is removed once imported, or when the import refuses it (a whole file that will not
// import would only be resumed into the same failure); it stays after a cancel or a failed
// transfer, for the next download to resume.
struct RanksDownloadSteps {
    // Once the address is known; resuming: a part file is there.
    std::function<void(const std::string& url, bool resuming)> started;
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Imports the downloaded file; false with a reason.
    std::function<bool(const std::string& path, const std::string& release, std::string& error)> import;
    const std::atomic<bool>* cancel = nullptr;
};

struct RanksDownloadOutcome {
    FileDownloadEnd end = FileDownloadEnd::Failed;
    std::string release;
    std::string partPath;      // where the file is downloaded to
    std::uint64_t partBytes = 0; // what the part file holds when it is kept
    std::string error;
};

RanksDownloadOutcome DownloadDomainRanks(const std::string& dataBase, const std::string& indexBase,
                                         const std::string& release, const std::string& directory,
                                         const RanksDownloadSteps& steps);

} // namespace veltrane
