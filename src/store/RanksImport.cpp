// Importing a release's ranks file into the index. Lines are spread over bucket files by the
// top bits of their key as they are read, so that memory holds one bucket at a time, not the
// whole file.

#include "store/RanksIndex.h"

#include "store/RanksFormat.h"
#include "store/RanksLines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

namespace veltrane {

using namespace ranks;

namespace {

// Six bits give 64 buckets. As they are the top bits, every key in a bucket is below every key in
// the next, so sorting each bucket alone and writing them in turn yields one sorted index.
constexpr int kBucketBits = 6;
constexpr int kBuckets = 1 << kBucketBits;

// A record as it lies in a work file, written and read back as raw memory by the same process. It
// keeps the full value because the figure made from it needs the smallest and largest of the whole
// file.
struct PendingRecord {
    std::uint64_t key;
    double value;
    std::uint32_t prPos;
    std::uint32_t unused;
};

// Spreads records over the work files, then hands them back a bucket at a time. The order is Open,
// Add for each record, FlushAll, then Read; without FlushAll the records still in the buffers
// would be missing from Read.
class BucketFiles final {
public:
    explicit BucketFiles(const std::string& directory) : directory_(directory) {}
    ~BucketFiles() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    // The object owns its descriptors; a copy would close them a second time.
    BucketFiles(const BucketFiles&) = delete;
    BucketFiles& operator=(const BucketFiles&) = delete;

    bool Open(std::string& error) {
        for (int b = 0; b < kBuckets; ++b) {
            // mkstemp writes the chosen name over the X's, so the string must be its own and
            // changeable.
            std::string name = directory_ + "/.import-bucket-XXXXXX";
            const int fd = ::mkstemp(name.data());
            if (fd < 0) {
                error = SystemError("cannot create a work file in", directory_);
                return false;
            }
            ::unlink(name.c_str()); // gone with the descriptor, whatever happens
            fds_[b] = fd;
            buffers_[b].reserve(kBufferRecords);
        }
        return true;
    }
    bool Add(const PendingRecord& record, std::string& error) {
        // Shifting by 58 leaves the top six bits: a key of 0x0400000000000000 goes to bucket 1,
        // and one of all ones to bucket 63.
        auto& buffer = buffers_[record.key >> (64 - kBucketBits)];
        buffer.push_back(record);
        return buffer.size() < kBufferRecords || Flush(static_cast<int>(record.key >> (64 - kBucketBits)), error);
    }
    bool FlushAll(std::string& error) {
        for (int b = 0; b < kBuckets; ++b)
            if (!Flush(b, error)) return false;
        return true;
    }
    // The records of one bucket, sorted by key.
    bool Read(int bucket, std::vector<PendingRecord>& records, std::string& error) {
        // The file's length tells how many records it holds. An empty bucket gives no records and
        // is no error.
        const off_t size = ::lseek(fds_[bucket], 0, SEEK_END);
        records.resize(static_cast<std::size_t>(size) / sizeof(PendingRecord));
        const std::size_t bytes = records.size() * sizeof(PendingRecord);
        if (::pread(fds_[bucket], records.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
            error = SystemError("cannot read a work file in", directory_);
            return false;
        }
        // Equal keys end up side by side in no fixed order, and all of them are kept, so the
        // number written still matches totals.count.
        std::sort(records.begin(), records.end(),
                  [](const PendingRecord& a, const PendingRecord& b) { return a.key < b.key; });
        return true;
    }

private:
    // At 24 bytes a record a full buffer is 196,608 bytes, so the 64 buffers together take about
    // 12 MiB.
    static constexpr std::size_t kBufferRecords = 8192;

    bool Flush(int bucket, std::string& error) {
        auto& buffer = buffers_[bucket];
        const std::size_t bytes = buffer.size() * sizeof(PendingRecord);
        if (bytes && ::write(fds_[bucket], buffer.data(), bytes) != static_cast<ssize_t>(bytes)) {
            error = SystemError("cannot write a work file in", directory_);
            return false;
        }
        // Clearing keeps the reserved capacity, so the buffer is refilled without new allocations.
        buffer.clear();
        return true;
    }

    std::string directory_;
    std::array<int, kBuckets> fds_{};
    std::array<std::vector<PendingRecord>, kBuckets> buffers_;
};

// Gathered over the whole file before any index record is written. Infinity lets the first value
// become the smallest.
struct ReadTotals {
    std::uint64_t count = 0;
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
};

class GzipLines final {
public:
    ~GzipLines() {
        if (gz_) gzclose_r(gz_);
    }
    bool Open(const std::string& path, std::string& error) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = SystemError("cannot read", path);
            return false;
        }
        struct stat st {};
        // Checked by hand because zlib passes data that is not gzip through unchanged. pread
        // leaves the file offset at 0, so gzdopen still starts at the first byte.
        unsigned char magic[2] = {0, 0};
        const bool gzip =
            ::fstat(fd, &st) == 0 && ::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
        size_ = static_cast<std::uint64_t>(st.st_size);
        if (!gzip) {
            ::close(fd);
            error = path + " is not a gzip file" + (size_ == 0 ? " (it is empty)" : "");
            return false;
        }
        // From here on the descriptor belongs to gz_, and gzclose_r closes it; only when gzdopen
        // fails is it still ours to close.
        gz_ = gzdopen(fd, "rb");
        if (!gz_) {
            ::close(fd);
            error = "cannot read " + path;
            return false;
        }
        // zlib accepts a buffer size only before the first read.
        gzbuffer(gz_, 1 << 20);
        return true;
    }
    std::uint64_t Size() const { return size_; }
    // Counts compressed bytes, as Size does, so the two can be set against each other as progress.
    std::uint64_t Offset() const { return static_cast<std::uint64_t>(gzoffset(gz_)); }

    // The next line of the file; the reader says why there is none.
    LineReader::Step Next(std::string_view& line) { return lines_.Next(line); }
    // Why the data ended early; empty when it ended where the gzip stream says it ends.
    const std::string& Failure() const { return failure_; }

private:
    std::ptrdiff_t Read(char* into, std::size_t room) {
        // gzread returns an int, so the request is capped at 2^30 bytes to keep the count within
        // its range.
        const int got = gzread(gz_, into, static_cast<unsigned>(std::min<std::size_t>(room, 1u << 30)));
        int code = Z_OK;
        const char* message = gzerror(gz_, &code);
        // A stream cut short can still return bytes with no negative count; only gzerror then
        // reveals it, so the code is checked after each read.
        if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
            failure_ = message && *message ? message : "corrupt data";
            return -1;
        }
        return got;
    }

    gzFile gz_ = nullptr;
    std::uint64_t size_ = 0;
    std::string failure_;
    // The reader's callback holds this, so the object must stay where it was built.
    LineReader lines_{[this](char* into, std::size_t room) { return Read(into, room); }};
};

// Checks every line and passes it to the buckets, stopping at the first bad one. On success
// totals.count is above 0, so smallest and largest come from real records.
bool ReadRanksFile(const std::string& path, BucketFiles& buckets, ReadTotals& totals, std::string& error,
                   const RanksImportControl& control) {
    GzipLines lines;
    if (!lines.Open(path, error)) return false;
    std::string_view line;
    std::uint64_t lineNumber = 0;
    const auto where = [&] { return path + " line " + std::to_string(lineNumber) + ": "; };
    LineReader::Step step;
    while ((step = lines.Next(line)) == LineReader::Step::Line) {
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeaderLine) {
                error = path + " is not a domain ranks file: its first line is not the header " +
                        "#harmonicc_pos #harmonicc_val #pr_pos #pr_val #host_rev #n_hosts";
                return false;
            }
            continue;
        }
        // A blank line is skipped but still counted, so the numbers in messages match the file.
        if (line.empty()) continue;
        RanksLine record;
        std::string reason;
        if (!ParseRanksLine(line, record, reason)) {
            error = where() + reason;
            return false;
        }
        totals.smallest = std::min(totals.smallest, record.value);
        totals.largest = std::max(totals.largest, record.value);
        ++totals.count;
        if (!buckets.Add({record.key, record.value, record.prPos, 0}, error)) return false;
        // True once in 65,536 lines, which keeps the cost of the atomic load and the callback low.
        // Cancelling is noticed only here, not while the index is written.
        if ((lineNumber & 0xffff) == 0) {
            if (control.cancel && control.cancel->load()) {
                error = "import cancelled";
                return false;
            }
            if (control.progress) control.progress(lines.Offset(), lines.Size());
        }
    }
    if (step == LineReader::Step::TooLong) {
        // The overlong line was never returned by Next, so it has not been counted yet.
        ++lineNumber;
        error = where() + "a line of more than " + std::to_string(kMostLineBytes) +
                " bytes, which no domain ranks file holds";
        return false;
    }
    // Asked before the checks for missing text or domains, so that a damaged file is reported as
    // damaged and not as empty.
    if (!lines.Failure().empty()) {
        error = path + " is a truncated or corrupt gzip file (" + lines.Failure() + ")";
        return false;
    }
    if (lineNumber == 0) {
        error = path + " is not a domain ranks file: it holds no text";
        return false;
    }
    if (totals.count == 0) {
        error = path + " holds no domains";
        return false;
    }
    if (control.progress) control.progress(lines.Size(), lines.Size());
    return true;
}

// The position takes the upper 28 bits, hence kMostPrPos, and the figure the lower 4: position 5
// with figure 7 gives 5 * 16 + 7 = 87.
std::uint32_t PackedValue(const PendingRecord& r, const ReadTotals& totals) {
    return (r.prPos << 4) | static_cast<std::uint32_t>(PageRankFigureOf(r.value, totals.smallest, totals.largest));
}

// write may take only part of the data or be interrupted by a signal, so it goes on from where it
// stopped until nothing is left.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteIndex(int fd, BucketFiles& buckets, const ReadTotals& totals, const std::string& release,
                std::string& error, const std::string& tempPath) {
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.recordSize = kRecordSize;
    header.count = totals.count;
    header.importedAt = static_cast<std::int64_t>(std::time(nullptr));
    header.smallest = totals.smallest;
    header.largest = totals.largest;
    // At most 79 characters are copied into the zeroed header, so the last byte stays 0 and ends
    // the text.
    std::strncpy(header.release, release.c_str(), sizeof header.release - 1);
    if (!WriteAll(fd, &header, sizeof header)) {
        error = SystemError("cannot write", tempPath);
        return false;
    }
    std::vector<PendingRecord> records;
    std::vector<unsigned char> out;
    // Buckets must go out in rising order, or the index would not be sorted as a whole.
    for (int b = 0; b < kBuckets; ++b) {
        if (!buckets.Read(b, records, error)) return false;
        out.resize(records.size() * kRecordSize);
        unsigned char* p = out.data();
        for (const PendingRecord& r : records) {
            const std::uint32_t value = PackedValue(r, totals);
            // Key and value are copied separately to fill exactly 12 bytes; a struct of the two
            // would usually be padded to 16.
            std::memcpy(p, &r.key, 8);
            std::memcpy(p + 8, &value, 4);
            p += kRecordSize;
        }
        if (!WriteAll(fd, out.data(), out.size())) {
            error = SystemError("cannot write", tempPath);
            return false;
        }
    }
    // The data must be on disk before the rename, or a crash could leave the index's name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        error = SystemError("cannot write", tempPath);
        return false;
    }
    return true;
}

// Makes the rename itself last through a crash. A failure is ignored, as the new index is already
// in place by then.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Builds the new index under a temporary name and renames it over the old one only when complete,
// so a failed or cancelled import leaves the previous index as it was.
bool ImportRanks(const std::string& gzipPath, const std::string& release, const std::string& indexPath,
                 std::string& error, const RanksImportControl& control) {
    const std::string directory = std::filesystem::path(indexPath).parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(directory.empty() ? "." : directory, ec);
    if (ec) {
        error = "cannot create " + directory + ": " + ec.message();
        return false;
    }
    // A bare file name has no parent path, so the current directory stands in for it.
    BucketFiles buckets(directory.empty() ? "." : directory);
    ReadTotals totals;
    if (!buckets.Open(error) || !ReadRanksFile(gzipPath, buckets, totals, error, control) || !buckets.FlushAll(error))
        return false;
    // Made beside the index, because rename replaces a file in one step only within one file
    // system.
    std::string tempPath = indexPath + ".XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0) {
        error = SystemError("cannot create", tempPath);
        return false;
    }
    const bool written = WriteIndex(fd, buckets, totals, release, error, tempPath);
    ::close(fd);
    // mkstemp creates the file for its owner alone; 0644 lets other users read the index.
    if (!written || ::chmod(tempPath.c_str(), 0644) != 0 || ::rename(tempPath.c_str(), indexPath.c_str()) != 0) {
        // WriteIndex has already set its own error. The message is built before unlink, which
        // could change errno.
        if (written) error = SystemError("cannot put the index in place at", indexPath);
        ::unlink(tempPath.c_str());
        return false;
    }
    SyncDirectory(directory.empty() ? "." : directory);
    return true;
}

} // namespace veltrane
