/*
 * Gives tests their helper servers and the files those need. Certificates and the password are
 * written into a folder first, then a PythonServer starts a script with their paths and polls its
 * standard output until a port appears. Failures here are mostly reported as values to check, such
 * as an empty path, an error text or port 0, not as exceptions. The folder must outlive the server
 * that uses it.
 */
#include "PythonServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace veltrane {

namespace {

// Debian's interpreter, whatever python3 comes first on PATH: the Debian modules are its.
constexpr const char* kPython = "/usr/bin/python3";

// Discards the output and keeps the status, where 0 means success.
int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Protects blanks from the shell; the path itself must not contain a single quote.
std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

// mkdtemp fills in the pattern in place. If it fails, path_ stays empty, which callers can test
// and which makes the destructor delete nothing.
ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Works in three steps that depend on each other: the CA's key and certificate, the server's key
// and signing request, then the CA's signature on that request. All files, the CA's key included,
// stay in the given folder.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder) {
    TestCertificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key", {}};
    const std::filesystem::path caKey = folder / "ca.key";
    const std::filesystem::path request = folder / "server.csr";
    const std::filesystem::path extensions = folder / "server.ext";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it. The alternative names let clients verify the server both as localhost and
    // as 127.0.0.1.
    std::ofstream(extensions) << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                 "extendedKeyUsage=serverAuth\n";
    // With -nodes the keys are stored unencrypted, so openssl does not stop to ask for a
    // passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::vector<std::string> steps = {
        "openssl req -x509" + ec + " -keyout " + Quoted(caKey) + " -out " + Quoted(made.caFile) +
            " -days 2 -subj '/CN=Veltrane Test CA' -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign",
        "openssl req" + ec + " -keyout " + Quoted(made.serverKey) + " -out " + Quoted(request) + " -subj /CN=localhost",
        "openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(made.caFile) + " -CAkey " + Quoted(caKey) +
            " -CAcreateserial -days 2 -out " + Quoted(made.serverCert) + " -extfile " + Quoted(extensions)};
    // Stops at the first failure, since later steps read files the earlier ones make.
    for (const std::string& step : steps)
        if (Run(step) != 0) {
            made.error = "openssl failed: " + step;
            break;
        }
    return made;
}

PythonServer::PythonServer(const std::string& script, const std::vector<std::string>& args,
                           const std::filesystem::path& folder) {
    std::vector<std::string> line = {std::string(VELTRANE_TEST_SUPPORT_DIR) + "/" + script};
    line.insert(line.end(), args.begin(), args.end());
    process_ = std::make_unique<ChildProcess>(kPython, line, folder, script);
    // The limit covers the whole start, interpreter included. When it passes, port_ is still 0 and
    // error() gives the script's standard error.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const std::string said = process_->Stdout();
        // Waits for the line's end as well, because the output may be read half written: "PORT 80"
        // could be the start of "PORT 8025".
        if (const auto at = said.find("PORT "); at != std::string::npos && said.find('\n', at) != std::string::npos) {
            // Skips the five characters of "PORT "; atoi stops at the line's end.
            port_ = std::atoi(said.c_str() + at + 5);
            return;
        }
        if (::kill(process_->pid, 0) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PythonServer::~PythonServer() {
    ::kill(process_->pid, SIGTERM);
    // Waits after the signal so that the script has ended before the caller goes on, perhaps to
    // remove its folder.
    process_->Wait();
}

std::string PythonServer::error() const {
    return port_ ? std::string() : "the server did not start: " + process_->Stderr();
}

std::unique_ptr<PythonServer> StartSmtpServer(const std::filesystem::path& out, const std::string& tls,
                                              const TestCertificates& certificates, const std::string& user,
                                              const std::string& password, const std::filesystem::path& folder) {
    // Written in binary and without a line end, so the file holds exactly the password's bytes.
    const std::filesystem::path passwordFile = folder / "smtp-password";
    std::ofstream(passwordFile, std::ios::binary) << password;
    return std::make_unique<PythonServer>(
        "smtp_server.py",
        std::vector<std::string>{"--out", out.string(), "--tls", tls, "--cert", certificates.serverCert.string(), "--key",
                                 certificates.serverKey.string(), "--user", user, "--password-file",
                                 passwordFile.string()},
        folder);
}

std::vector<std::filesystem::path> SavedFiles(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> files;
    // Throws if the folder does not exist; an empty folder gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() != ".part") files.push_back(entry.path());
    }
    // message-2 before message-10.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        // Shorter names first puts unpadded numbers in numeric order, provided the names differ in
        // nothing but the number.
        const std::string x = a.filename().string(), y = b.filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return files;
}

// The socket is bound but never listens, so once it is closed a connection to the port is refused
// unless another process takes it. Returns 0 if no port could be had.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace veltrane
