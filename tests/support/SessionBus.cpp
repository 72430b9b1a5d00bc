/*
 * Runs a dbus-daemon and a Python notification service as child processes and reads back what the
 * service recorded. Each constructor blocks until its child prints a first line: the daemon's is
 * the bus address, which goes into this process's environment, the service's is READY. A child
 * that stays silent raises no exception here but leaves error() non-empty, with the child's stderr
 * in it. Notify calls come back through a file of JSON lines.
 */
#include "SessionBus.h"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace veltrane {

namespace {

// Debian's interpreter, whose modules python3-dbus and python3-gi are.
constexpr const char* kPython = "/usr/bin/python3";

// Waits up to 20 s for the process's first whole line of output; empty when it ended first.
std::string FirstLine(const ChildProcess& process) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const std::string said = process.Stdout();
        // Output without a newline yet is left for the next round, so a half-printed address is
        // never returned.
        if (const auto end = said.find('\n'); end != std::string::npos) return said.substr(0, end);
        if (::kill(process.pid, 0) != 0) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A timeout looks the same to the caller as an early end: an empty string.
    return {};
}

void Stop(ChildProcess& process) {
    ::kill(process.pid, SIGTERM);
    process.Wait();
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& folder) {
    process_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1",
                                 "--address=unix:dir=" + folder.string()},
        folder, "dbus-daemon");
    address_ = FirstLine(*process_);
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    Stop(*process_);
}

std::string PrivateSessionBus::error() const {
    return address_.empty() ? "dbus-daemon did not start: " + process_->Stderr() : std::string();
}

NotificationService::NotificationService(const std::filesystem::path& folder) : calls_(folder / "notify-calls.jsonl") {
    const std::vector<std::string> args = {std::string(VELTRANE_TEST_SUPPORT_DIR) + "/notification_service.py",
                                           "--out", calls_.string()};
    process_ = std::make_unique<ChildProcess>(kPython, args, folder, "notification-service");
    ready_ = FirstLine(*process_) == "READY";
}

// A process held by SIGSTOP does not act on SIGTERM until it is continued, so after Freeze() the
// wait in Stop() would hang without the SIGCONT.
NotificationService::~NotificationService() {
    ::kill(process_->pid, SIGCONT);
    Stop(*process_);
}

void NotificationService::Freeze() {
    ::kill(process_->pid, SIGSTOP);
}

std::string NotificationService::error() const {
    return ready_ ? std::string() : "the notification service did not start: " + process_->Stderr();
}

std::vector<NotifyCall> NotificationService::Calls() const {
    std::vector<NotifyCall> calls;
    std::ifstream in(calls_);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that is not valid JSON, such as one still being written,
        // gives a discarded value and is skipped below.
        const nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
        if (!call.is_object()) continue;
        calls.push_back({call.value("app", ""), call.value("summary", ""), call.value("body", "")});
    }
    return calls;
}

} // namespace veltrane
