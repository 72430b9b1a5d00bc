/*
 * Downloads an address into a locked file and continues from the bytes an earlier attempt left
 * there. The caller takes a HeldFile first and hands it to DownloadToFile, which asks for the rest
 * from the file's present size on. libcurl's callbacks share one FileTransfer: the answer's status
 * and range are checked before its first byte is written, and the progress callback also carries
 * the cancel. When the transfer ends without an error, the file's size is compared with the size
 * the server declared. After a failure the file stays in place, so a later call can go on from it.
 */
#include "net/FileDownload.h"

#include "net/Fetch.h"
#include "net/Trust.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace veltrane {

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

} // namespace

std::unique_ptr<HeldFile> HeldFile::Take(const std::string& path, std::string& error) {
    // The holder before may remove the file between our open and our lock: then the file
    // now at the path is the one to take.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // No O_TRUNC, since what the file holds is the part to resume from. O_APPEND puts each
        // write at the current end, also after the file was emptied, so nothing here has to seek.
        // O_CLOEXEC keeps a started program from inheriting the descriptor and the lock with it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot write " + path + ": " + Reason(errno);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before the close below, which may change errno.
            const int why = errno;
            ::close(fd);
            error = why == EWOULDBLOCK ? "another download is writing " + path + " now; try again once it has ended"
                                       : "cannot lock " + path + ": " + Reason(why);
            return nullptr;
        }
        struct stat held {};
        struct stat named {};
        // The lock belongs to the opened file, not to its name. If the path now leads to another
        // inode, or to none, this lock guards a file nobody else can find, so it is given up and
        // the path opened again.
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return std::unique_ptr<HeldFile>(new HeldFile(path, fd));
        ::close(fd);
    }
    error = "cannot lock " + path + ": it keeps being replaced";
    return nullptr;
}

// Closing the descriptor also releases the lock.
HeldFile::~HeldFile() {
    ::close(fd_);
}

// Asks the descriptor rather than the path, so the answer is about the locked file even if the
// name has gone.
std::uint64_t HeldFile::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Only the name goes; the lock lasts until the destructor. A Take that opened the old file before
// this sees the inode mismatch and tries again.
void HeldFile::Remove() {
    ::unlink(path_.c_str());
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    const auto number = [&value](std::uint64_t& out) {
        // For an unsigned number from_chars takes no sign and no leading blank, and reports
        // overflow as an error, so such values are rejected.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
        if (ec != std::errc() || end == value.data()) return false;
        value.remove_prefix(static_cast<std::size_t>(end - value.data()));
        return true;
    };
    const auto take = [&value](std::string_view part) {
        if (!value.starts_with(part)) return false;
        value.remove_prefix(part.size());
        return true;
    };
    while (value.ends_with(' ') || value.ends_with('\t'))
        value.remove_suffix(1);
    ContentRange range;
    if (!take("bytes ")) return std::nullopt;
    if (!take("*")) {
        range.hasRange = true;
        if (!number(range.first) || !take("-") || !number(range.last) || range.last < range.first) return std::nullopt;
    }
    if (!take("/")) return std::nullopt;
    // last is inclusive: 0-499/500 is accepted, 0-500/500 is not.
    if (take("*")) {
        if (!range.hasRange) return std::nullopt; // "*/*" says nothing
    } else if (!number(range.total) || range.total == 0 || (range.hasRange && range.last >= range.total)) {
        return std::nullopt;
    }
    if (!value.empty()) return std::nullopt;
    return range;
}

namespace {

struct FileTransfer {
    CURL* easy = nullptr;
    int fd = -1;
    // Bytes in the file before this transfer's own. It drops to 0 when the file is emptied, so
    // resumedFrom + written stays the count of bytes in the file.
    std::uint64_t resumedFrom = 0;
    bool restart = false;      // the whole file asked for again: what the file holds goes once it comes
    std::uint64_t written = 0; // by this transfer
    bool inspected = false;    // the answer's status and range have been looked at
    bool discard = false;      // the body is no part of the file (a 416's page)
    long status = 0;
    // Size of the whole file, not of this answer; 0 while unknown.
    std::uint64_t declared = 0;
    // A reason found here; DownloadToFile prefers it to libcurl's general text.
    std::string error;
    const FileDownloadControl* control = nullptr;
};

std::optional<ContentRange> ContentRangeOf(CURL* easy) {
    curl_header* header = nullptr;
    // Request -1 means the last one, so a redirect's own headers are not mistaken for the file's.
    if (curl_easy_header(easy, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return std::nullopt;
    return ParseContentRange(header->value);
}

// Looks at the answer before its first byte goes into the file; false, with the reason, when
// none of it may.
bool Inspect(FileTransfer& t) {
    t.inspected = true;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    const std::optional<ContentRange> range = ContentRangeOf(t.easy);
    if (t.status == 416) {
        t.discard = true;
        if (range && !range->hasRange) t.declared = range->total;
        return true;
    }
    if (t.status == 206) {
        if (!range || !range->hasRange) {
            t.error = "the server sent a part of the file without saying which (no usable Content-Range)";
            return false;
        }
        // Writes land at the file's end whatever the range says. With 1000 bytes held, an answer
        // starting at 900 would put 100 bytes in twice.
        if (const std::uint64_t asked = t.restart ? 0 : t.resumedFrom; range->first != asked) {
            t.error = "the server sent the file from byte " + std::to_string(range->first) + " where byte " +
                      std::to_string(asked) + " was asked for";
            return false;
        }
        t.declared = range->total;
    } else if (t.status == 200) {
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Without a usable length declared stays 0, and the size cannot be checked afterwards.
        if (length > 0) t.declared = static_cast<std::uint64_t>(length);
        if (t.resumedFrom > 0) t.restart = true; // the whole file, whatever was asked for
    } else {
        t.error = "HTTP status " + std::to_string(t.status);
        return false;
    }
    return true;
}

// write may take fewer bytes than offered or be interrupted by a signal, so this goes on until the
// whole piece is in; a false return can leave part of it in the file.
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

std::size_t OnFileData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<FileTransfer*>(user);
    const std::size_t bytes = size * count;
    if (!t.inspected) {
        // A count short of what was offered makes libcurl end the transfer with an error; t.error
        // holds the real reason.
        if (!Inspect(t)) return 0;
        // The old part is dropped only now, with an accepted answer's data in hand. A restart that
        // fails earlier leaves it untouched.
        if (t.restart && !t.discard) {
            if (::ftruncate(t.fd, 0) != 0) {
                t.error = "cannot empty the file: " + Reason(errno);
                return 0;
            }
            t.resumedFrom = 0;
        }
    }
    // Claims the bytes without writing them, so the transfer ends normally and JudgeSize gets to
    // read the 416.
    if (t.discard) return bytes;
    if (!WriteAll(t.fd, data, bytes)) {
        t.error = "cannot write the file: " + Reason(errno);
        return 0;
    }
    t.written += bytes;
    return bytes;
}

int OnFileProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<FileTransfer*>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which DownloadToFile
    // looks for.
    if (t.control->cancel && t.control->cancel->load()) return 1;
    if (t.control->progress) {
        // libcurl's total covers just this answer: with 400 bytes held and 600 to come, the whole
        // is 1000. Zero tells the callback that the size is not known.
        const std::uint64_t whole = t.declared > 0 ? t.declared
                                    : total > 0    ? t.resumedFrom + static_cast<std::uint64_t>(total)
                                                   : 0;
        t.control->progress(t.resumedFrom + t.written, whole);
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One transfer into the file from resumedFrom on (from the start when restarting); t holds
// what happened.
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
    // Less than one byte a second over the silence limit ends the transfer. No overall time limit
    // is set, so a large file may take as long as data keeps coming.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.control->silenceLimitSeconds));
    if (std::string untrusted = ApplyTrust(h); !untrusted.empty()) {
        t.error = std::move(untrusted);
        return CURLE_SSL_CACERT_BADFILE;
    }
    // A restart sends no range even though the file still holds its part.
    if (t.resumedFrom > 0 && !t.restart)
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.resumedFrom));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnFileData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnFileProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = curl_easy_perform(h);
    // An answer without a body (a 416, or a 200 for a file that is whole already) is looked
    // at here.
    if (!t.inspected && code == CURLE_OK) Inspect(t);
    if (!t.inspected) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    // The handle is freed on return, while t lives on in the caller.
    t.easy = nullptr;
    return code;
}

// What the file's size says about an answer that came to its end.
void JudgeSize(const FileTransfer& t, const HeldFile& file, FileDownloadResult& result) {
    const std::string size = std::to_string(result.size);
    const std::string declared = std::to_string(t.declared);
    const std::string tooLong = file.Path() + " holds " + size + " bytes, more than the " + declared +
                                " of the whole file (remove it to download afresh)";
    if (t.status == 416) {
        const std::string refused = "the server refused to send the file from byte " + size + " on (HTTP 416)";
        if (t.declared > 0 && t.declared == result.size)
            result.end = FileDownloadEnd::Complete; // nothing past what the file holds: it is whole
        else if (t.declared > result.size)
            result.error = refused + ", though it has " + declared + " bytes; " + file.Path() + " is kept";
        else if (t.declared > 0)
            result.error = tooLong;
        else
            result.error = refused + " without saying how large it is; " + file.Path() + " is kept";
    } else if (t.declared > 0 && result.size < t.declared) {
        result.error = "the server ended its answer at byte " + size + " of " + declared;
    } else if (t.declared > 0 && result.size > t.declared) {
        result.error = tooLong;
    } else {
        // Also reached when no size was declared; then libcurl's clean end is all there is to go
        // by.
        result.end = FileDownloadEnd::Complete;
    }
}

} // namespace

FileDownloadResult DownloadToFile(const std::string& url, HeldFile& file, const FileDownloadControl& control) {
    FileDownloadResult result;
    if (HasControlCharacter(url)) {
        result.error = "the address holds a control character";
        return result;
    }
    FileTransfer t;
    t.fd = file.Descriptor();
    t.resumedFrom = file.Size();
    t.control = &control;
    result.resumedFrom = t.resumedFrom;
    CURLcode code = Transfer(url, t);
    if (code == CURLE_RANGE_ERROR) {
        // The server cannot send a part: the whole file again, in place of the part once it
        // comes.
        t = FileTransfer{};
        t.fd = file.Descriptor();
        t.resumedFrom = file.Size();
        // Set ahead of the transfer: it suppresses the range request and has OnFileData empty the
        // file at the first accepted bytes.
        t.restart = true;
        t.control = &control;
        code = Transfer(url, t);
    }
    // Read from the file itself, so bytes of a write that failed halfway are counted too.
    result.size = file.Size();
    result.resumedFrom = t.restart ? 0 : t.resumedFrom;
    result.declared = t.declared;
    // Checked before the error texts, so a cancel is reported as such and not as a libcurl
    // failure.
    if (code == CURLE_ABORTED_BY_CALLBACK && control.cancel && control.cancel->load()) {
        result.end = FileDownloadEnd::Cancelled;
        result.error = "cancelled";
    } else if (!t.error.empty()) {
        result.error = t.error;
    } else if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
    } else {
        JudgeSize(t, file, result);
    }
    return result;
}

} // namespace veltrane
