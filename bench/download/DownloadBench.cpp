// 100 concurrent downloads of 1 MiB bodies from veltrane-standin, against curl's own
// parallel mode on the same URLs in the same run. Prints throughput and peak memory.
//
//   build/default/bench/download/download_bench [count=100] [bytes=1048576]

#include "net/Download.h"

#include "StandinProcess.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace veltrane;

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::size_t bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1048576;
    StandinProcess standin;
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(standin.url("/fault/size?n=" + std::to_string(bytes) + "&i=" + std::to_string(i)));

    // Warm-up: one transfer, so neither side pays for first-use costs.
    DownloadPageWithTimeout(urls[0], 20000);
    const long rssBefore = PeakRssKiB();

    std::vector<std::string> bodies(static_cast<std::size_t>(count));
    auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] { bodies[static_cast<std::size_t>(i)] = DownloadPageWithTimeout(urls[static_cast<std::size_t>(i)], 20000); });
        for (auto& t : threads) t.join();
    }
    const double ours = Seconds(std::chrono::steady_clock::now() - start);
    std::size_t held = 0;
    int complete = 0;
    for (const auto& b : bodies) {
        held += b.size();
        complete += b.size() == bytes ? 1 : 0;
    }
    const long rssAfter = PeakRssKiB();

    // curl twice: discarding the bodies, and keeping them in memory (files on tmpfs), which
    // like our calls pays for fresh pages. On this kind of virtual machine that is most of
    // the cost: touching 100 MiB of new memory takes about as long as the transfers.
    auto runCurl = [&](bool keep) {
        const std::string config = "/tmp/veltrane-download-bench.curl";
        {
            std::ofstream out(config);
            for (std::size_t i = 0; i < urls.size(); ++i)
                out << "url = \"" << urls[i] << "\"\noutput = \""
                    << (keep ? "/dev/shm/veltrane-bench-" + std::to_string(i) : std::string("/dev/null")) << "\"\n";
        }
        const std::string command =
            "curl --silent --parallel --parallel-max " + std::to_string(count) + " --config " + config;
        const auto begin = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double took = Seconds(std::chrono::steady_clock::now() - begin);
        std::remove(config.c_str());
        if (keep) (void)std::system("rm -f /dev/shm/veltrane-bench-*");
        return std::make_pair(took, rc);
    };
    const auto [theirs, rc] = runCurl(false);
    const auto [theirsKept, rcKept] = runCurl(true);

    const double total = double(bytes) * count / (1024.0 * 1024.0);
    std::printf("transfers: %d x %zu bytes, %d complete\n", count, bytes, complete);
    std::printf("DownloadPageWithTimeout: %.3f s, %.1f MiB/s\n", ours, total / ours);
    std::printf("curl --parallel, bodies to /dev/null: %.3f s, %.1f MiB/s (exit %d)\n", theirs, total / theirs, rc);
    std::printf("curl --parallel, bodies kept in tmpfs: %.3f s, %.1f MiB/s (exit %d)\n", theirsKept, total / theirsKept,
                rcKept);
    std::printf("throughput ratio (ours / curl to /dev/null): %.2f\n", theirs / ours);
    std::printf("throughput ratio (ours / curl kept in memory): %.2f\n", theirsKept / ours);
    std::printf("bytes held: %.1f MiB; peak RSS growth during the transfers: %.1f MiB (%.2f x held)\n",
                double(held) / 1048576.0, double(rssAfter - rssBefore) / 1024.0,
                double(rssAfter - rssBefore) * 1024.0 / double(held ? held : 1));
    return complete == count ? 0 : 1;
}
