#include "StandinProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veltrane {

#ifndef VELTRANE_STANDIN_PATH
#error "VELTRANE_STANDIN_PATH must name the stand-in binary"
#endif

StandinProcess::StandinProcess(unsigned seed, const std::vector<std::string>& options) {
    const std::string seedText = std::to_string(seed);
    std::vector<std::string> args{VELTRANE_STANDIN_PATH, "--port", "0", "--seed", seedText};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must not grow or change before execv.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        // Reached only when execv fails. The pipe then closes without an announcement, which
        // leaves port_ at 0 in the parent.
        _exit(127);
    }
    // With the parent's write end still open, read would never report the end of output after the
    // child's death.
    close(fds[1]);
    // The server announces "listening on http://127.0.0.1:PORT" once it accepts connections.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1) {
        if (c == '\n') {
            auto at = line.rfind(':');
            if (line.rfind("listening on ", 0) == 0 && at != std::string::npos) {
                port_ = std::atoi(line.c_str() + at + 1);
                break;
            }
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    close(fds[0]);
    if (port_ <= 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("veltrane-standin did not start");
    }
}

StandinProcess::~StandinProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string StandinProcess::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::url(const std::string& path) const { return "http://" + hostPort() + path; }

} // namespace veltrane
