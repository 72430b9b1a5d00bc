#pragma once

// A throwaway PostgreSQL server of the test's own: a cluster made by initdb in a temporary
// folder, started by pg_ctl on a free loopback port, stopped and removed at the end. Runs
// the server as the postgres account when the tests run as root, since it refuses root.

#include <string>

namespace veltrane {

class PostgresServer final {
public:
    // Throws std::runtime_error with the server's log when it does not start.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A fresh database; its address, postgresql://USER@127.0.0.1:PORT/NAME.
    std::string NewDatabase();
    int port() const { return port_; }
    // Stops (SIGSTOP) and continues the whole server, its postmaster and every backend, as a
    // server paused by its machine: connections stay open and nothing answers. (A backend
    // started between the postmaster's stop and the scan of its children cannot be: the
    // stopped postmaster starts none.)
    void Pause();
    void Resume();

    // The one server of a test program, started on first use.
    static PostgresServer& Shared();

private:
    std::string AsServerAccount(const std::string& command) const;
    void SignalServer(int signal);

    std::string folder_;
    std::string bin_;
    int port_ = 0;
    int databases_ = 0;
    bool started_ = false;
};

} // namespace veltrane
