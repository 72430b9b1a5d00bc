/*
 * Finds, downloads and imports the domain ranks file of a web graph release. DownloadDomainRanks
 * runs the steps in order: settle the release, take hold of the part file, transfer, import,
 * remove the part. A step that fails returns early with the reason in the outcome's error, and
 * what happens to the part depends on whether resuming it could help.
 */
#include "net/RanksDownload.h"

#include "core/JsonText.h"
#include "net/Fetch.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace veltrane {

std::string DomainRanksUrl(std::string_view dataBase, std::string_view release) {
    return std::string(dataBase) + "/projects/hyperlinkgraph/" + std::string(release) + "/domain/" +
           std::string(release) + "-domain-ranks.txt.gz";
}

std::string GraphInfoUrl(std::string_view indexBase) {
    return std::string(indexBase) + "/graphinfo.json";
}

// With '/' barred and no leading '.', an accepted id stays one segment of the address and one file
// name in the directory.
bool IsReleaseId(std::string_view release) {
    if (release.empty() || release.size() > 79 || release.front() == '.') return false;
    for (char c : release)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

// The newest release is the first in the list by position; no dates or ids are compared.
std::string NewestReleaseOf(std::string_view graphInfoJson, std::string& error) {
    if (!JsonNestingWithin(graphInfoJson)) {
        error = "graphinfo.json is not a list of releases: it is nested deeper than " + std::to_string(kMostJsonNesting) + " levels";
        return {};
    }
    const auto json = nlohmann::json::parse(graphInfoJson, nullptr, false);
    // The order matters: front() needs a non-empty array, and reading "id" from a const object
    // needs the key to exist.
    if (json.is_discarded() || !json.is_array() || json.empty() || !json.front().is_object() ||
        !json.front().contains("id") || !json.front()["id"].is_string()) {
        error = "graphinfo.json is not a list of releases with an id";
        return {};
    }
    const std::string id = json.front()["id"].get<std::string>();
    if (!IsReleaseId(id)) {
        error = "graphinfo.json names a release id that cannot be used: " + id;
        return {};
    }
    return id;
}

std::string FetchNewestRelease(const std::string& indexBase, std::string& error, const std::atomic<bool>* cancel) {
    FetchRequest request;
    request.url = GraphInfoUrl(indexBase);
    request.headers = {{"Accept", "application/json"}};
    request.receiveTimeoutMs = 30000;
    request.cancel = cancel;
    const FetchResponse response = Fetch(request);
    if (!response.Complete()) {
        error = "cannot read " + request.url + ": " + response.error;
        return {};
    }
    if (response.status != 200) {
        error = "cannot read " + request.url + ": HTTP status " + std::to_string(response.status);
        return {};
    }
    return NewestReleaseOf(response.body, error);
}

// steps.import must be set, as it is called without a test; started may be empty.
RanksDownloadOutcome DownloadDomainRanks(const std::string& dataBase, const std::string& indexBase,
                                         const std::string& release, const std::string& directory,
                                         const RanksDownloadSteps& steps) {
    RanksDownloadOutcome outcome;
    // Without a release the outcome leaves here with end at its default, Failed, and the lookup's
    // reason in error.
    outcome.release = release.empty() ? FetchNewestRelease(indexBase, outcome.error, steps.cancel) : release;
    if (outcome.release.empty()) return outcome;
    std::error_code ec;
    // The error code is not read; if the directory cannot be made, taking the part file fails next
    // and gives the reason.
    std::filesystem::create_directories(directory, ec);
    const std::string url = DomainRanksUrl(dataBase, outcome.release);
    outcome.partPath = directory + "/" + outcome.release + "-domain-ranks.txt.gz.part";
    // Held to the end: another download neither writes the part nor removes it meanwhile.
    const std::unique_ptr<HeldFile> part = HeldFile::Take(outcome.partPath, outcome.error);
    if (!part) return outcome;
    // The size is read once the part is held, so no other download can change it between this
    // report and the transfer.
    if (steps.started) steps.started(url, part->Size() > 0);
    FileDownloadControl control;
    control.cancel = steps.cancel;
    control.progress = steps.progress;
    const FileDownloadResult result = DownloadToFile(url, *part, control);
    outcome.end = result.end;
    outcome.partBytes = result.size;
    if (result.end != FileDownloadEnd::Complete) {
        outcome.error = result.end == FileDownloadEnd::Cancelled ? result.error
                                                                 : "cannot download " + url + ": " + result.error;
        // An empty part offers nothing to resume; one with bytes in it is kept.
        if (result.size == 0) part->Remove();
        return outcome;
    }
    if (!steps.import(outcome.partPath, outcome.release, outcome.error)) {
        // The import reports just true or false, so the cancel flag tells a stop from a refusal.
        // With the flag set, the outcome is Cancelled and the part stays.
        outcome.end = steps.cancel && steps.cancel->load() ? FileDownloadEnd::Cancelled : FileDownloadEnd::Failed;
        if (outcome.end == FileDownloadEnd::Failed && result.Verified()) {
            part->Remove();
            outcome.partBytes = 0;
        } else if (outcome.end == FileDownloadEnd::Failed) {
            outcome.error += " (the server did not say how large the file is, so " + outcome.partPath + " is kept)";
        }
        return outcome;
    }
    // end is already Complete from the transfer, so success needs only the clean-up.
    part->Remove();
    outcome.partBytes = 0;
    return outcome;
}

} // namespace veltrane
