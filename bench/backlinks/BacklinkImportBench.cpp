// Import of a large backlink export: a 100,000-row Ahrefs-shaped file (UTF-16 LE with a
// byte-order mark, TAB-separated, every field quoted, 18 columns) read by
// ReadBacklinkExportFile. Prints the throughput and the reader's peak resident size against
// the file size, best of 3 runs. The read runs in a child process (backlinks_bench --read
// FILE) so that its peak is the reader's own.
//
//   build/default/bench/backlinks/backlinks_bench [rows=100000] [folder=/tmp] [--keep]

#include "deeplink/BacklinkExport.h"
#include "standin/BacklinkContent.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace veltrane;

namespace {

using Clock = std::chrono::steady_clock;

int ReadOnce(const char* path) {
    const auto start = Clock::now();
    const BacklinkExport list = ReadBacklinkExportFile(path);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.6f %zu %zu %s\n", seconds, list.pages.size(), list.skipped.size(), list.error.c_str());
    return list.error.empty() ? 0 : 1;
}

// Runs "self --read path"; its first line of output, and its peak resident size.
std::string ReadInChild(const std::string& path, long& peakKiB) {
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "backlinks_bench", "--read", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOnce(argv[2]);
    std::size_t rows = 100000;
    std::string folder = "/tmp";
    bool keep = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else positional.emplace_back(argv[i]);
    }
    if (!positional.empty()) rows = std::strtoul(positional[0].c_str(), nullptr, 10);
    if (positional.size() > 1) folder = positional[1];

    // Pages of many sites, a few anchors with non-ASCII letters, one repeat in a hundred.
    std::vector<standin::SampleBacklink> backlinks;
    backlinks.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t page = i % 100 == 99 ? i - 1 : i;
        standin::SampleBacklink b;
        b.linkingPage = "https://www.site-" + std::to_string(page % 9973) + ".example/blog/2024/article-" +
                        std::to_string(page) + "-garden-tools-review.html";
        b.targetPage = "https://garden-tools-3.com/" + std::string(i % 3 ? "products/shears.html" : "");
        b.anchor = i % 7 ? "garden tools" : "Gartenger\xC3\xA4te & mehr";
        b.title = "Article " + std::to_string(page) + " \xE2\x80\x93 The best garden tools of the year";
        backlinks.push_back(std::move(b));
    }
    const std::string bytes = standin::RenderSampleExport("ahrefs.csv", backlinks);
    const std::string path = folder + "/veltrane-backlinks-bench-" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << bytes;
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    std::printf("file: %zu rows, %.1f MB (UTF-16 LE, TAB, quoted)\n", rows, megabytes);

    double best = 1e9;
    long peakKiB = 0;
    std::string last;
    for (int run = 0; run < 3; ++run) {
        long peak = 0;
        last = ReadInChild(path, peak);
        double seconds = 0;
        std::sscanf(last.c_str(), "%lf", &seconds);
        if (seconds > 0) best = std::min(best, seconds);
        peakKiB = std::max(peakKiB, peak);
    }
    std::printf("reader says: %s", last.c_str());
    std::printf("import: best %.3f s, %.1f MB/s (goal >= 50)\n", best, megabytes / best);
    std::printf("peak resident: %.1f MB = %.2f x file (goal <= 4)\n", peakKiB / 1024.0 * 1.048576,
                peakKiB * 1024.0 / static_cast<double>(bytes.size()));
    if (!keep) std::filesystem::remove(path);
    else std::printf("kept %s\n", path.c_str());
    return 0;
}
