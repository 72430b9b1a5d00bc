#pragma once

// A private D-Bus session bus for a test (dbus-daemon on a socket of its own), and a desktop
// notification service on it that writes down each Notify call. The bus's address goes into
// this process's DBUS_SESSION_BUS_ADDRESS, so it must start before anything here connects to a
// session bus.

#include "ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

class PrivateSessionBus final {
public:
    explicit PrivateSessionBus(const std::filesystem::path& folder);
    ~PrivateSessionBus(); // stops it
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; } // empty: it did not start
    std::string error() const;

private:
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

struct NotifyCall {
    std::string app;
    std::string summary;
    std::string body;
};

class NotificationService final {
public:
    explicit NotificationService(const std::filesystem::path& folder);
    ~NotificationService(); // stops it: the name is free again
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    bool ready() const { return ready_; }
    std::string error() const;
    // Stops the service's process where it stands: it keeps its name and answers nothing, as a
    // hung notification daemon does.
    void Freeze();
    // The calls so far, oldest first.
    std::vector<NotifyCall> Calls() const;

private:
    std::unique_ptr<ChildProcess> process_;
    std::filesystem::path calls_;
    bool ready_ = false;
};

} // namespace veltrane
