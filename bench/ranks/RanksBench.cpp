// ranks_bench [lines=10000000] [folder=/tmp] [--keep]
//
// Writes a domain ranks file of the given number of lines (gzip, the web graph's layout),
// then measures, in the same run: `gzip -dc FILE > /dev/null`; the import into an index, in a
// child process whose peak resident size is the import's own; the index's bytes per domain;
// and 1,000,000 lookups of random domains of the file in one thread.

#include "store/RanksIndex.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A mixing step in the manner of SplitMix64. Xor-shifts and odd multipliers can be undone, so
// different inputs give different outputs. The result depends on x alone, which lets the lookups
// recompute a line's name instead of keeping all names in memory.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The i-th domain of the file, reversed: "com.k3v9q2xa", "uk.co.m0d7f1", ...
std::string ReversedName(std::uint64_t i) {
    // Repeated entries set the weights: "com" holds three of the ten places. "uk.co" gives names
    // with three labels.
    static const char* const kSuffixes[] = {"com", "com", "com", "org", "net", "de", "uk.co", "info", "ru", "io"};
    std::uint64_t h = Mix(i);
    std::string name = kSuffixes[h % 10];
    name += '.';
    h /= 10;
    // The label has 5 to 14 characters. The tenth used for the suffix was divided out first, so
    // length and suffix come from different digits of h.
    const int length = 5 + static_cast<int>(h % 10);
    h = Mix(h);
    for (int k = 0; k < length; ++k) {
        name += "abcdefghijklmnopqrstuvwxyz0123456789"[h % 36];
        h /= 36;
        // Each character uses up one base-36 digit of h, and 64 bits hold only about twelve.
        // Mixing again before h runs out keeps the tail of a long label from becoming a row of
        // "a"; adding k varies the new value by position.
        if (h < 36) h = Mix(h + static_cast<std::uint64_t>(k));
    }
    return name;
}

bool WriteRanksFile(const std::string& path, std::uint64_t lines) {
    gzFile gz = gzopen(path.c_str(), "wb6");
    if (!gz) return false;
    // zlib takes a buffer size only before the first read or write on the file, so this has to
    // precede the header line.
    gzbuffer(gz, 1 << 20);
    gzputs(gz, "#harmonicc_pos\t#harmonicc_val\t#pr_pos\t#pr_val\t#host_rev\t#n_hosts\n");
    std::string chunk;
    char line[160];
    for (std::uint64_t i = 1; i <= lines; ++i) {
        // PageRank falls with its place; the places are a shuffle of the line numbers.
        const std::uint64_t prPos = (i * 2654435761ull) % lines + 1;
        const double prValue = 2.0e-3 / static_cast<double>(prPos);
        // The longest possible line stays under 100 characters, so n is the full length and within
        // the buffer when it is appended below.
        const int n = std::snprintf(line, sizeof line, "%llu\t%.7E\t%llu\t%.8E\t%s\t%llu\n",
                                    static_cast<unsigned long long>(i), 3.0e7 / static_cast<double>(i + 10),
                                    static_cast<unsigned long long>(prPos), prValue, ReversedName(i).c_str(),
                                    static_cast<unsigned long long>(1 + Mix(i) % 50));
        chunk.append(line, static_cast<std::size_t>(n));
        if (chunk.size() > (1 << 20)) {
            gzwrite(gz, chunk.data(), static_cast<unsigned>(chunk.size()));
            chunk.clear();
        }
    }
    // Writes what is left since the last full chunk; a small file is written here in one go.
    gzwrite(gz, chunk.data(), static_cast<unsigned>(chunk.size()));
    return gzclose(gz) == Z_OK;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t lines = 10'000'000;
    std::string folder = "/tmp";
    bool keep = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            keep = true;
        else if (positional++ == 0)
            lines = std::strtoull(arg.c_str(), nullptr, 10);
        else
            folder = arg;
    }
    // Text that is not a number also parses as 0 and ends here. Zero lines would otherwise reach
    // the remainder by lines in the lookup picks.
    if (lines == 0) {
        std::fprintf(stderr, "usage: ranks_bench [lines=10000000] [folder=/tmp] [--keep]\n");
        return 2;
    }
    const std::string gzPath = folder + "/ranks-bench-" + std::to_string(lines) + "-domain-ranks.txt.gz";
    const std::string indexPath = folder + "/ranks-bench-index/domain-ranks.idx";
    // A file kept from an earlier run is used again. Its name carries the line count, so a file of
    // another size is not taken for it.
    if (!std::filesystem::exists(gzPath)) {
        const auto start = Clock::now();
        if (!WriteRanksFile(gzPath, lines)) {
            std::fprintf(stderr, "cannot write %s\n", gzPath.c_str());
            return 1;
        }
        std::printf("wrote %s (%.1f MB) in %.1f s\n", gzPath.c_str(),
                    static_cast<double>(std::filesystem::file_size(gzPath)) / 1e6, Seconds(start));
    }

    // The same file through gzip itself, as the yardstick.
    auto start = Clock::now();
    const std::string gunzip = "gzip -dc '" + gzPath + "' > /dev/null";
    if (std::system(gunzip.c_str()) != 0) return 1;
    const double gzipSeconds = Seconds(start);

    start = Clock::now();
    const pid_t child = ::fork();
    // The child leaves through _exit so that it does not flush its copy of the parent's stdio
    // buffer; with stdout going to a pipe, the "wrote" line could otherwise appear twice.
    if (child == 0) {
        std::string error;
        if (!veltrane::ImportRanks(gzPath, "bench", indexPath, error)) {
            std::fprintf(stderr, "import failed: %s\n", error.c_str());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // wait4 has filled usage for this one child, so neither gzip nor the parent's own memory
    // counts in the peak. The time includes the fork and the exit.
    const double importSeconds = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    // Linux reports ru_maxrss in KiB, hence one division to get MiB.
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

    std::string error;
    const auto index = veltrane::RanksIndex::Open(indexPath, error);
    if (!index) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double indexBytes = static_cast<double>(std::filesystem::file_size(indexPath));
    const double domains = static_cast<double>(index->Info().domains);

    // 1,000,000 random domains of the file, named as a page's host would be.
    std::mt19937_64 random(42);
    // The fixed seed picks the same lines in each run with the same line count. Picks fall in 1 to
    // lines, the range WriteRanksFile numbers, so each name was written to the file.
    std::vector<std::string> names;
    names.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        names.push_back(veltrane::ReversedDomain(ReversedName(1 + random() % lines)));
    for (const std::string& name : names) // pages the index in, as a warm run would have
        (void)index->Find(veltrane::ReversedDomain(name));
    start = Clock::now();
    // The timed loop includes turning each host name back into reversed order, as a caller
    // starting from a page's host has to do.
    std::uint64_t found = 0;
    for (const std::string& name : names)
        found += index->Find(veltrane::ReversedDomain(name)).has_value();
    const double lookupSeconds = Seconds(start);

    std::printf("lines %llu, domains %.0f\n", static_cast<unsigned long long>(lines), domains);
    std::printf("gzip -dc: %.2f s; import: %.2f s = %.2f x gzip (goal <= 3)\n", gzipSeconds, importSeconds,
                importSeconds / gzipSeconds);
    // The peak is scaled in proportion to the domain count: 100 MB at 10,000,000 domains is shown
    // as 1200 MB.
    std::printf("import peak resident: %.1f MB; x %.1f for 120,000,000 domains: %.0f MB (goal < 1536)\n", peakMb,
                120e6 / domains, peakMb * 120e6 / domains);
    std::printf("index: %.0f bytes, %.2f bytes a domain (goal <= 12)\n", indexBytes, indexBytes / domains);
    std::printf("lookups: 1000000 in %.3f s = %.2f million a second, one thread (goal >= 1); %llu found\n",
                lookupSeconds, 1.0 / lookupSeconds, static_cast<unsigned long long>(found));
    if (!keep) {
        std::filesystem::remove(gzPath);
        std::filesystem::remove_all(folder + "/ranks-bench-index");
    }
    // The exit code tells only whether all lookups found their domain; a missed goal is visible in
    // the printout alone.
    return found == names.size() ? 0 : 1;
}
