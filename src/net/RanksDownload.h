#pragma once

// The web graph's domain ranks file: where a release's file is, which release is the
// newest, and its download (resumed after an interruption) and import.

#include "net/FileDownload.h"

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

// The whole "download ranks" step, for the command and the Settings button: the release
// (the newest when none is named), its file into directory/RELEASE-domain-ranks.txt.gz.part
// (resumed when a part is there), then the import, which the caller supplies. The part is
// imported only when it is the whole file, and held locked from the download to its removal,
// so a second download at the same time is refused and leaves it alone. It is removed once
// imported, or when the import refuses a file known to be whole (it would only be resumed
// into the same failure); it stays after a cancel, a failed or short transfer and a refused
// import of a file whose size the server did not give, for the next download to resume.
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
