#pragma once

// A download into a file that survives an interruption and is resumed with an HTTP Range
// request the next time. A download holds its file locked, so two never write one file,
// and it is complete only when the file is as long as the server says the whole file is.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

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
    // The whole file's size as the server gave it (Content-Range, else Content-Length); 0
    // when it did not say.
    std::uint64_t declared = 0;
    std::string error; // why, unless complete

    // Complete, and known to be the whole file: as long as the server said it is.
    bool Verified() const { return end == FileDownloadEnd::Complete && declared > 0 && size == declared; }
};

// A download's file, opened (created when missing) and locked against every other download
// of it, in this process or another, until the object goes.
class HeldFile final {
public:
    // Nothing, with the reason, when another download holds the file or it cannot be opened.
    static std::unique_ptr<HeldFile> Take(const std::string& path, std::string& error);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    std::uint64_t Size() const;
    // Removes the file, still holding it, so that no other download takes it meanwhile.
    void Remove();

private:
    HeldFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    const std::string path_;
    const int fd_;
};

// Downloads url into the file. What it holds already is kept and only the rest is asked
// for; a server that answers with the whole file starts it afresh (once it starts to
// send). The file stays, whole or in part, whatever the end: an answer shorter than the
// whole file, or one the server refuses (416) while the file is not whole, fails with the
// file as it was, for the next download to resume or for the user to look at.
FileDownloadResult DownloadToFile(const std::string& url, HeldFile& file, const FileDownloadControl& control);

// A Content-Range value: "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" (total 0) or, with a
// 416, "bytes */TOTAL" (no range). Nothing for any other text.
struct ContentRange {
    bool hasRange = false;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

} // namespace veltrane
