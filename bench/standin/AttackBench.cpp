// Answer times of veltrane-standin with and without slow and idle clients attached.
//
//   attack_bench [slow=300] [idle=2000] [seconds=25] [every-ms=2000]
//
// Starts the stand-in (its default 256 workers and 10 s head deadline), measures ordinary
// requests alone, then again while `slow` clients each send one header line every
// `every-ms` ms and `idle` connections send nothing; a dropped attacker connects again at
// once, so the attack holds for the whole measurement.

#include "net/Fetch.h"

#include "StandinProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

using namespace veltrane;
using Clock = std::chrono::steady_clock;

namespace {

// Returns before the handshake is done, so thousands of connections can be opened in a row from
// one thread. The caller owns the descriptor and closes it.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); // completes in the background
    return fd;
}

// True when the server has closed the connection (or it broke).
bool Closed(int fd) {
    // A zero timeout makes this a glance: no event means the connection is open or still being set
    // up.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char buffer[512];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero bytes is an orderly close, and an error other than "nothing yet" is a broken or refused
    // connection. Received data is thrown away and counts as open; a close behind it shows up in a
    // later call.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Holds times of complete answers with status 200 only; the rest are just counted. Print needs ms
// in ascending order, which Measure sees to before returning.
struct Figures {
    std::vector<double> ms;
    int failed = 0;
};

// Sequential ordinary requests (4 callers at once) for the given time.
Figures Measure(const std::string& base, double seconds) {
    Figures figures;
    std::mutex mutex;
    // The deadline stops new requests only. One already under way is finished and counted, so a
    // measurement can run past it.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; Clock::now() < end; ++i) {
                FetchRequest request;
                // Each caller numbers its sites from its own multiple of 100000, so callers do not
                // ask for the same site until one has made that many requests.
                request.url = base + "/search?p=site" + std::to_string(c * 100000 + i) + ".com&bwm=i&bwmo=&bwmf=u";
                request.receiveTimeoutMs = 60000;
                const auto start = Clock::now();
                const FetchResponse response = Fetch(request);
                // Taken before the lock, so waiting for another caller's bookkeeping does not
                // count as answer time.
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::lock_guard lock(mutex);
                if (response.Complete() && response.status == 200)
                    figures.ms.push_back(ms);
                else
                    ++figures.failed;
            }
        });
    }
    for (auto& t : callers) t.join();
    std::sort(figures.ms.begin(), figures.ms.end());
    return figures;
}

void Print(const char* what, const Figures& f) {
    // Picks by position in the sorted times: for 100 answers, p50 is index 50, the 51st smallest.
    // The min keeps the index inside the vector.
    auto at = [&](double q) { return f.ms.empty() ? 0.0 : f.ms[std::min(f.ms.size() - 1, std::size_t(q * f.ms.size()))]; };
    std::printf("%-28s %6zu answered, %3d failed; ms p50 %.1f  p95 %.1f  p99 %.1f  max %.1f\n", what, f.ms.size(),
                f.failed, at(0.5), at(0.95), at(0.99), f.ms.empty() ? 0.0 : f.ms.back());
}

} // namespace

int main(int argc, char** argv) {
    const int slowCount = argc > 1 ? std::atoi(argv[1]) : 300;
    const int idleCount = argc > 2 ? std::atoi(argv[2]) : 2000;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 25;
    const int everyMs = argc > 4 ? std::atoi(argv[4]) : 2000;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    StandinProcess standin;
    const std::string base = standin.url("");
    Print("no attack", Measure(base, 5));

    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    std::thread attacker([&] {
        struct Slow {
            int fd;
            int lines;
        };
        std::vector<Slow> slow;
        std::vector<int> idle;
        for (int i = 0; i < slowCount; ++i) slow.push_back({Connect(standin.port()), 0});
        for (int i = 0; i < idleCount; ++i) idle.push_back(Connect(standin.port()));
        auto next = Clock::now();
        while (!stop) {
            for (auto& s : slow) {
                // Drops are noticed once per pass, so a connection is replaced up to everyMs after
                // the server ends it. The line count returns to 0 so that the new one begins with
                // a request line.
                if (Closed(s.fd)) {
                    close(s.fd);
                    s = {Connect(standin.port()), 0};
                    ++reconnects;
                }
                // The blank line that ends a request head is never sent, so the server keeps
                // waiting for more. The second pass sends "X-Slow: 2".
                const std::string line = s.lines++ == 0 ? "GET / HTTP/1.1\r\n" : "X-Slow: " + std::to_string(s.lines) + "\r\n";
                // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
                // SIGPIPE and end the benchmark.
                send(s.fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            for (int& fd : idle) {
                if (Closed(fd)) {
                    close(fd);
                    fd = Connect(standin.port());
                    ++reconnects;
                }
            }
            // Counting from the planned time rather than from now keeps the pace even when a pass
            // takes long.
            next += std::chrono::milliseconds(everyMs);
            while (!stop && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto& s : slow) close(s.fd);
        for (int fd : idle) close(fd);
    });
    // Gives the attacker thread a second to open its connections before measuring begins.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    char title[96];
    std::snprintf(title, sizeof title, "%d slow + %d idle", slowCount, idleCount);
    Print(title, Measure(base, seconds));
    // The join returns only once stop is set. By then the thread has closed its sockets, so the
    // last measurement shows how the server recovers.
    stop = true;
    attacker.join();
    std::printf("attacker connections dropped by the server and opened again: %ld\n", reconnects.load());
    Print("after the attack", Measure(base, 3));
    return 0;
}
