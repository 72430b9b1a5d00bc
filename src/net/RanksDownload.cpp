/*
 * Fetches the domain ranks file of a web graph release into a ".part" file and hands it to an
 * import step. The release is the caller's or the first one graphinfo.json lists. The size of the
 * part file is the resume point, so a stopped download goes on where it ended in a later call.
 * During a transfer the libcurl callbacks and DownloadToFile share one FileTransfer, which carries
 * the file, the status and the error text.
 */
#include "net/RanksDownload.h"

#include "net/Fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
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

// An id becomes part of an address and of a file name, so slashes and spaces are refused; refusing
// a leading dot also rules out "..".
bool IsReleaseId(std::string_view release) {
    if (release.empty() || release.size() > 79 || release.front() == '.') return false;
    for (char c : release)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

// The first entry is taken as the newest: the ids are not compared, so the order of the list
// decides. An empty return means failure, with the reason in error.
std::string NewestReleaseOf(std::string_view graphInfoJson, std::string& error) {
    const auto json = nlohmann::json::parse(graphInfoJson, nullptr, false);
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

namespace {

struct FileTransfer {
    CURL* easy = nullptr;
    int fd = -1;
    std::uint64_t resumedFrom = 0;
    std::uint64_t written = 0; // by this transfer
    bool checked = false;      // the status has been looked at
    long status = 0;
    std::string error;
    const FileDownloadControl* control = nullptr;
};

// write may take less than it is given: if 10000 of 16384 bytes go out, the loop moves data on by
// 10000 and tries the other 6384. An interrupted call is repeated; a result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returning fewer bytes than were handed over makes libcurl stop the transfer, so each return of 0
// here leaves its reason in t.error first.
std::size_t OnFileData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<FileTransfer*>(user);
    const std::size_t bytes = size * count;
    // The status is checked before the first bytes are written, or the text of an error page would
    // be appended to the ranks data.
    if (!t.checked) {
        t.checked = true;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
        if (t.status != 200 && t.status != 206) {
            t.error = "HTTP status " + std::to_string(t.status);
            return 0;
        }
    }
    if (!WriteAll(t.fd, data, bytes)) {
        t.error = std::string("cannot write the file: ") + std::strerror(errno);
        return 0;
    }
    t.written += bytes;
    return bytes;
}

// A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which DownloadToFile reports
// as cancelled.
int OnFileProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& t = *static_cast<FileTransfer*>(user);
    if (t.control->cancel && t.control->cancel->load()) return 1;
    (void)now;
    if (t.control->progress) {
        // libcurl's total covers only what this transfer brings: with 600 bytes held and 400 to
        // come, the whole is 1000. It is 0 while the size is unknown.
        const std::uint64_t whole = total > 0 ? t.resumedFrom + static_cast<std::uint64_t>(total) : 0;
        t.control->progress(t.resumedFrom + t.written, whole);
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One transfer into fd from resumedFrom on; t holds what happened.
CURLcode Transfer(const std::string& url, FileTransfer& t) {
    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy) return CURLE_FAILED_INIT;
    t.easy = easy.get();
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // There is no limit on the whole duration, since the file may be large; only a transfer below
    // one byte a second for silenceLimitSeconds is given up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.control->silenceLimitSeconds));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (t.resumedFrom > 0) curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.resumedFrom));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnFileData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnFileProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = curl_easy_perform(h);
    // Without body bytes OnFileData never ran and the status is still unread. The 416 case in
    // DownloadToFile depends on this line.
    if (!t.checked) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    t.easy = nullptr;
    return code;
}

} // namespace

FileDownloadResult DownloadToFile(const std::string& url, const std::string& path,
                                  const FileDownloadControl& control) {
    FileDownloadResult result;
    if (HasControlCharacter(url)) {
        result.error = "the address holds a control character";
        return result;
    }
    // O_APPEND puts new bytes after those already held, and after a truncation they start at 0
    // without a seek.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = "cannot write " + path + ": " + std::strerror(errno);
        return result;
    }
    struct stat st {};
    ::fstat(fd, &st);
    FileTransfer t;
    t.fd = fd;
    t.resumedFrom = static_cast<std::uint64_t>(st.st_size);
    t.control = &control;
    result.resumedFrom = t.resumedFrom;
    CURLcode code = Transfer(url, t);
    if (code == CURLE_RANGE_ERROR && ::ftruncate(fd, 0) == 0) {
        // The server cannot send a part: the whole file again.
        t = FileTransfer{nullptr, fd, 0, 0, false, 0, {}, &control};
        // The fresh FileTransfer has resumedFrom 0, so this time no range is asked for and
        // progress counts from the beginning.
        code = Transfer(url, t);
    }
    const long status = t.status;
    ::fstat(fd, &st);
    ::close(fd);
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.resumedFrom = t.resumedFrom;
    // CURLE_OK alone is not enough: a 404 with an empty body also ends that way, because no
    // callback was there to stop it.
    if (code == CURLE_OK && (status == 200 || status == 206)) {
        result.end = FileDownloadEnd::Complete;
    } else if (code == CURLE_OK && status == 416 && t.resumedFrom > 0) {
        // Nothing past what the file holds: it was whole already.
        result.end = FileDownloadEnd::Complete;
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.end = FileDownloadEnd::Cancelled;
        result.error = "cancelled";
    } else if (!t.error.empty()) {
        // The callback's own reason goes first, as libcurl would only report a failed write.
        result.error = t.error;
    } else if (code == CURLE_OK) {
        result.error = "HTTP status " + std::to_string(status);
    } else {
        result.error = curl_easy_strerror(code);
    }
    return result;
}

// The part file is kept when a download stops with bytes in it or an import is cancelled, so the
// next call can resume. steps.import must be set; started, progress and cancel may be empty.
RanksDownloadOutcome DownloadDomainRanks(const std::string& dataBase, const std::string& indexBase,
                                         const std::string& release, const std::string& directory,
                                         const RanksDownloadSteps& steps) {
    RanksDownloadOutcome outcome;
    outcome.release = release.empty() ? FetchNewestRelease(indexBase, outcome.error, steps.cancel) : release;
    if (outcome.release.empty()) return outcome;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const std::string url = DomainRanksUrl(dataBase, outcome.release);
    // With the release in the name, the part of one release is never continued with data of
    // another.
    outcome.partPath = directory + "/" + outcome.release + "-domain-ranks.txt.gz.part";
    // The existence test has to come before DownloadToFile, which creates the file.
    if (steps.started) steps.started(url, std::filesystem::exists(outcome.partPath, ec));
    FileDownloadControl control;
    control.cancel = steps.cancel;
    control.progress = steps.progress;
    const FileDownloadResult result = DownloadToFile(url, outcome.partPath, control);
    outcome.end = result.end;
    outcome.partBytes = result.size;
    if (result.end != FileDownloadEnd::Complete) {
        outcome.error = result.end == FileDownloadEnd::Cancelled ? result.error
                                                                 : "cannot download " + url + ": " + result.error;
        if (result.size == 0) std::filesystem::remove(outcome.partPath, ec);
        return outcome;
    }
    if (!steps.import(outcome.partPath, outcome.release, outcome.error)) {
        // A file that failed to import is removed: kept, it would pass as whole on the next call
        // and the same bytes would be imported again.
        outcome.end = steps.cancel && steps.cancel->load() ? FileDownloadEnd::Cancelled : FileDownloadEnd::Failed;
        if (outcome.end == FileDownloadEnd::Failed) {
            std::filesystem::remove(outcome.partPath, ec);
            outcome.partBytes = 0;
        }
        return outcome;
    }
    std::filesystem::remove(outcome.partPath, ec);
    outcome.partBytes = 0;
    return outcome;
}

} // namespace veltrane
