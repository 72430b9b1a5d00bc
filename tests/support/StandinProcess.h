#pragma once

// Starts veltrane-standin on a free loopback port for the length of a test and stops it.

#include <string>
#include <sys/types.h>
#include <vector>

namespace veltrane {

class StandinProcess final {
public:
    // options: further command-line options (--latency-ms, --loopback-sites).
    explicit StandinProcess(unsigned seed = 1, const std::vector<std::string>& options = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:PORT"
    std::string hostPort() const;
    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string& path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace veltrane
