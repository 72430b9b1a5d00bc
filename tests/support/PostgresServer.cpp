/*
 * Runs a private PostgreSQL cluster through the server's own command-line programs. The
 * constructor finds them, makes a folder, runs initdb and starts the server; after that
 * NewDatabase can hand out addresses, and Pause and Resume can signal the processes. Port, folder
 * and program path are kept in the object and go into the later commands. The destructor stops the
 * server before it deletes the folder.
 */
#include "PostgresServer.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace veltrane {

namespace {

constexpr const char* kUser = "veltrane";

// Binds to port 0 so that the kernel picks a free port, then reads the choice back. The port is
// released on return, so another process may take it before the server does; the constructor's
// retries allow for that.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port for PostgreSQL");
    ::close(fd);
    return ntohs(address.sin_port);
}

// The newest installed server's programs (Debian keeps them per major version).
std::string ServerBin() {
    std::string best;
    const std::filesystem::path root = "/usr/lib/postgresql";
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // message below is reached.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
        if (std::filesystem::exists(entry.path() / "bin" / "initdb") && entry.path().string() > best)
            best = entry.path().string();
    if (best.empty()) throw std::runtime_error("PostgreSQL is not installed (scripts/deps.sh installs it)");
    return best + "/bin/";
}

// A file that cannot be opened gives an empty string. SignalServer relies on this for processes
// that end during its scan.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

PostgresServer::PostgresServer() : bin_(ServerBin()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/veltrane-pg-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for PostgreSQL");
    folder_ = pattern;
    // mkdtemp gives access to the owner alone, so the postgres account could not enter a folder
    // that still belonged to root.
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam("postgres");
        if (!account) throw std::runtime_error("running as root, and there is no postgres account to run the server");
        if (::chown(folder_.c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder_ + " to the postgres account");
    }
    const std::string data = folder_ + "/data";
    if (std::system(AsServerAccount(bin_ + "initdb -D " + data + " -A trust -U " + kUser + " -E UTF8 --no-sync > " +
                                    folder_ + "/initdb.log 2>&1")
                        .c_str()) != 0)
        throw std::runtime_error("initdb failed:\n" + Slurp(folder_ + "/initdb.log"));
    // Each attempt takes a new port, in case the last one was lost between FreePort and the start.
    // With -w, pg_ctl returns success once the server is ready, so started_ means it takes
    // connections.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
        port_ = FreePort();
        // The Unix socket goes into the test's folder, not the system's shared one. Giving up
        // fsync and full page writes trades crash durability for speed, which suits data deleted
        // at the end.
        const std::string options = "-p " + std::to_string(port_) + " -k " + folder_ +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off";
        started_ = std::system(AsServerAccount(bin_ + "pg_ctl -D " + data + " -l " + folder_ + "/server.log -w -t 60 -o '" +
                                   options + "' start > /dev/null 2>&1")
                                   .c_str()) == 0;
    }
    if (!started_) throw std::runtime_error("PostgreSQL did not start:\n" + Slurp(folder_ + "/server.log"));
}

PostgresServer::~PostgresServer() {
    // Immediate mode skips the clean shutdown, as the data is deleted next; -w waits so that the
    // folder is not removed under a running server.
    const std::string stop = AsServerAccount(bin_ + "pg_ctl -D " + folder_ + "/data -m immediate -w stop > /dev/null 2>&1");
    if (started_ && std::system(stop.c_str()) != 0) std::fprintf(stderr, "PostgreSQL in %s did not stop\n", folder_.c_str());
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

// The shell command line, run as the postgres account when we are root.
std::string PostgresServer::AsServerAccount(const std::string& command) const {
    // The command ends up inside double quotes when root, so it must hold no double quotes, dollar
    // signs or backticks of its own. Single quotes, as around the pg_ctl options, pass through.
    return ::geteuid() == 0 ? "runuser -u postgres -- sh -c \"" + command + "\"" : command;
}

// Needs no change of account: it connects over TCP, and the cluster was made with trust
// authentication. The counter makes names unique within this server: history1, then history2.
std::string PostgresServer::NewDatabase() {
    const std::string name = "history" + std::to_string(++databases_);
    const std::string command = bin_ + "createdb -h 127.0.0.1 -p " + std::to_string(port_) + " -U " + kUser + " " + name;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("createdb failed: " + command);
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

// The postmaster and its children, each of which leads a process group of its own (so one
// signal to the postmaster's group reaches none of them): the children are found by parent.
void PostgresServer::SignalServer(int signal) {
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    long postmaster = 0;
    // The first line of the file is the postmaster's process id. Values up to 1 are refused
    // because kill treats 0 and negatives as groups of processes, and 1 is init. The postmaster is
    // signalled before the scan, so when pausing it can start no further children.
    if (!(pidFile >> postmaster) || postmaster <= 1 || ::kill(static_cast<pid_t>(postmaster), signal) != 0)
        throw std::runtime_error("cannot signal the PostgreSQL server in " + folder_);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // /proc/PID/stat: "PID (COMMAND) STATE PPID ..."; the command may hold blanks.
        const std::string stat = Slurp(entry.path().string() + "/stat");
        // The last parenthesis ends the command even if the command holds one: "812 (a) b) S 700"
        // leaves "S 700", so the parent is 700.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        if (rest >> state >> parent && parent == postmaster) ::kill(static_cast<pid_t>(std::stol(name)), signal);
    }
}

// Call Resume before the object is destroyed, since stopped processes cannot act on the shutdown
// request.
void PostgresServer::Pause() {
    SignalServer(SIGSTOP);
}

void PostgresServer::Resume() {
    SignalServer(SIGCONT);
}

// Built on the first call and destroyed at normal program exit, which stops the server. If the
// constructor throws, the next call tries again.
PostgresServer& PostgresServer::Shared() {
    static PostgresServer server;
    return server;
}

} // namespace veltrane
