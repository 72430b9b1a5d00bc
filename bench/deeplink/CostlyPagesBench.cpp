// CPU time of the page checks (the status columns' text search and the link details) on
// pages whose markup is costly to parse, beside ordinary pages of the same size.
//   costly_pages_bench [MiB]             (default 16)
//   costly_pages_bench --write DIR [MiB] writes the pages (link before the costly part) as
//                                        DIR/<n>.html for a run over a web server
//   costly_pages_bench --reopened [bound-MiB] [limit-MiB]
//                                        formatting reopened in every paragraph, 18 KiB to
//                                        1 MiB, each page checked in a child process of its
//                                        own: time and peak resident memory; exits 1 when a
//                                        page's peak passes bound-MiB (default 160) or the
//                                        child fails (address space limited to limit-MiB,
//                                        default 2048, so that a page can't take the machine)
#include "CostlyMarkup.h"
#include "deeplink/LinkCheck.h"
#include "deeplink/LinkDetails.h"
#include "deeplink/MarkupCost.h"

#include <algorithm>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace veltrane;

namespace {

// The clock counts the calling thread alone, leaving out time spent waiting or in other threads,
// so two readings can be subtracted only when the same thread took both. With 2 s and 500,000,000
// ns it gives 2.5.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs both page checks on one body and returns their joint CPU time. The two lambdas stand in for
// the network: the first hands back the body whatever address is asked for, the second gives a
// fixed figure, so no request is timed. Both output arguments are overwritten.
double Check(const std::string& body, const std::string& site, CheckedLink& result, LinkFacts& details) {
    const double start = CpuSeconds();
    result = CheckLinkingPage(
        "http://page.localhost/", site, false, [&](const std::string&) { return body; },
        [](const std::string&) { return AuthorityFigureOf("3"); });
    // The second check takes a finished download, so one is put together by hand with status 200.
    // Copying the body into it falls inside the measured time.
    PageDownload page;
    page.status = 200;
    page.body = body;
    details = ReadLinkDetails(page, "http://page.localhost/", site);
    return CpuSeconds() - start;
}

// The process's peak resident size so far, in KiB.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The match must be at the start of the line. strtol skips the blanks after the six characters
    // of the label and stops at the unit; -1 means that no such line was found.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Crosses the pipe as raw bytes between two copies of the same program, so it must stay trivially
// copyable: a std::string here would send a pointer that means nothing to the parent.
struct ChildReport {
    double parsedKib = 0, cpu = 0, wall = 0;
    long peakBeforeKib = 0;
    char type[16] = "";
};

// Builds and checks the page in the child, which reports through the pipe and exits.
[[noreturn]] void CheckInChild(int out, std::size_t bytes, const std::string& site, std::size_t limitMib) {
    // Set before the page is built, so building it counts against the limit too. The shift turns
    // MiB into bytes: 2048 becomes 2 GiB.
    const rlimit space{limitMib << 20, limitMib << 20};
    setrlimit(RLIMIT_AS, &space);
    // Ends a check that runs away after 300 s of CPU time; the parent then sees a child killed by
    // a signal.
    const rlimit cpu{300, 300};
    setrlimit(RLIMIT_CPU, &cpu);
    const std::string body = "<html><head><title>t</title></head><body>" + ReopenedFormatting(bytes) + "<a href=\"" +
                             site + "/\">site</a></body></html>";
    ChildReport report;
    report.parsedKib = static_cast<double>(AffordableMarkupLength(body)) / 1024;
    // Taken once the page exists and before the checks, so the gap between this and the final peak
    // is what the checks added.
    report.peakBeforeKib = PeakKib();
    CheckedLink result;
    LinkFacts details;
    const auto start = std::chrono::steady_clock::now();
    report.cpu = Check(body, site, result, details);
    report.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Cuts the text to 15 characters and a terminator, keeping the report at a fixed size.
    std::snprintf(report.type, sizeof report.type, "%s", LinkFactCells(details)[4].c_str());
    if (write(out, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) _exit(3);
    // _exit skips the exit handlers and stdio buffers that the fork copied from the parent.
    _exit(0);
}

// Returns 0 when every page kept to the bound, 1 when a page passed it or its child failed, and 2
// when no pipe could be made.
int ReopenedFamily(const std::string& site, long boundMib, std::size_t limitMib) {
    std::printf("%-9s %9s %10s %9s %9s %12s %12s  %s\n", "page KiB", "n", "parsed KiB", "CPU s", "wall s", "base MiB",
                "peak MiB", "link type");
    bool overBound = false;
    for (std::size_t kib : {18, 56, 75, 128, 256, 512, 1024}) {
        const std::size_t bytes = kib << 10;
        // Built in the parent just to count its 'x' characters for the n column; the child builds
        // its own page.
        const std::string shape = ReopenedFormatting(bytes);
        const auto n = static_cast<std::size_t>(std::count(shape.begin(), shape.end(), 'x'));
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 2;
        // Empties the buffer before the fork, so the child gets no copy of pending rows and
        // finished ones show during a slow check.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            CheckInChild(pipeEnds[1], bytes, site, limitMib);
        }
        // While the parent held this end open, the read below would never see end of file if the
        // child died without reporting.
        close(pipeEnds[1]);
        ChildReport report;
        const bool reported = read(pipeEnds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        close(pipeEnds[0]);
        int status = 0;
        rusage usage{};
        // Gives the usage of this one child, so a large page can't colour the figures of the next.
        wait4(child, &status, 0, &usage);
        const double peakMib = static_cast<double>(usage.ru_maxrss) / 1024;
        if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-9zu %9zu %10s %9s %9s %12s %12.1f  failed (%s %d) within %zu MiB of address space\n", kib, n,
                        "-", "-", "-", "-", peakMib, WIFSIGNALED(status) ? "signal" : "exit",
                        WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), limitMib);
            // A failed child counts as over the bound, but the remaining sizes still run.
            overBound = true;
            continue;
        }
        std::printf("%-9zu %9zu %10.1f %9.3f %9.3f %12.1f %12.1f  %s\n", kib, n, report.parsedKib, report.cpu,
                    report.wall, static_cast<double>(report.peakBeforeKib) / 1024, peakMib,
                    report.type[0] ? report.type : "(none)");
        // The comparison is strict: with a bound of 160, a peak of exactly 160.0 MiB still holds.
        if (peakMib > static_cast<double>(boundMib)) overBound = true;
    }
    std::printf("bound %ld MiB: %s\n", boundMib, overBound ? "EXCEEDED" : "held");
    return overBound ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string site = "http://site.localhost";
    if (argc > 1 && std::strcmp(argv[1], "--reopened") == 0)
        return ReopenedFamily(site, argc > 2 ? std::strtol(argv[2], nullptr, 10) : 160,
                              argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2048);
    if (argc > 2 && std::strcmp(argv[1], "--write") == 0) {
        const std::size_t mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 16;
        int n = 0;
        for (const CostlyPage& page : CostlyPages(site, mib << 20, LinkPlace::Before)) {
            // Skipped pages don't advance n, so the file names run from 0 without gaps.
            if (page.name == "ordinary markup" || page.name == "table rows") continue;
            std::ofstream(std::string(argv[2]) + "/" + std::to_string(n++) + ".html", std::ios::binary) << page.body;
        }
        return 0;
    }
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    std::printf("%-24s %-7s %6s %12s %12s %8s  %-14s %-8s %s\n", "page", "link", "MiB", "work (4 MiB)",
                "parsed MiB", "CPU s", "status", "rel", "type");
    double costly = 0, ordinary = 0;
    for (LinkPlace place : {LinkPlace::Before, LinkPlace::After}) {
        for (const CostlyPage& page : CostlyPages(site, mib << 20, place)) {
            CheckedLink result;
            LinkFacts details;
            const double seconds = Check(page.body, site, result, details);
            (page.name == "ordinary markup" || page.name == "table rows" ? ordinary : costly) += seconds;
            // Both measures see at most the first 4 MiB, while Check gets the whole body: for a 16
            // MiB page, the work and parsed columns describe its first quarter and the CPU column
            // all of it.
            const std::string_view parsed = std::string_view(page.body).substr(0, std::size_t(4) << 20);
            std::printf("%-24s %-7s %6.1f %12zu %12.2f %8.3f  %-14s %-8s %s\n", page.name.c_str(),
                        place == LinkPlace::Before ? "before" : "after",
                        static_cast<double>(page.body.size()) / (1 << 20), MarkupWork(parsed),
                        static_cast<double>(AffordableMarkupLength(parsed)) / (1 << 20), seconds,
                        std::string(LinkStatusText(result.status)).c_str(), LinkFactCells(details)[2].c_str(),
                        LinkFactCells(details)[4].c_str());
        }
    }
    std::printf("total CPU: costly pages %.3f s, ordinary pages %.3f s\n", costly, ordinary);
    return 0;
}
