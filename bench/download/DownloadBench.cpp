// 100 concurrent downloads of 1 MiB bodies from veltrane-standin, against curl's own
// parallel mode on the same URLs in the same run. Prints throughput and peak memory.
//
//   build/default/bench/download/download_bench [count=100] [bytes=1048576]

#include "web/Download.h"

#include "StandinProcess.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

    const std::string config = "/tmp/veltrane-download-bench.curl";
    {
        std::ofstream out(config);
        for (const auto& u : urls) out << "url = \"" << u << "\"\noutput = \"/dev/null\"\n";
    }
    const std::string command = "curl --silent --parallel --parallel-max " + std::to_string(count) + " --config " + config;
    start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double theirs = Seconds(std::chrono::steady_clock::now() - start);
    std::remove(config.c_str());

    const double total = double(bytes) * count / (1024.0 * 1024.0);
    std::printf("transfers: %d x %zu bytes, %d complete\n", count, bytes, complete);
    std::printf("DownloadPageWithTimeout: %.3f s, %.1f MiB/s\n", ours, total / ours);
    std::printf("curl --parallel:         %.3f s, %.1f MiB/s (exit %d)\n", theirs, total / theirs, rc);
    std::printf("throughput ratio (ours / curl): %.2f\n", theirs / ours);
    std::printf("bytes held: %.1f MiB; peak RSS growth during the transfers: %.1f MiB (%.2f x held)\n",
                double(held) / 1048576.0, double(rssAfter - rssBefore) / 1024.0,
                double(rssAfter - rssBefore) * 1024.0 / double(held ? held : 1));
    return complete == count ? 0 : 1;
}
