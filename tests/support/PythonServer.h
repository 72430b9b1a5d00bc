#pragma once

// Servers the tests run as Python scripts of tests/support on Debian's own python3 (where
// python3-aiosmtpd lives): each listens on a free loopback port and says which. Also the
// private CA and the server certificate they present, made with openssl at test time.

#include "ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

// A fresh folder under the temp folder, removed with the object.
class ScratchFolder final {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A CA of the test's own and a certificate it signed for localhost and 127.0.0.1.
struct TestCertificates {
    std::filesystem::path caFile;     // the CA's certificate (PEM)
    std::filesystem::path serverCert; // the server's certificate
    std::filesystem::path serverKey;
    std::string error; // non-empty: openssl failed
};
TestCertificates MakeTestCertificates(const std::filesystem::path& folder);

class PythonServer final {
public:
    // script: a file name in tests/support. Waits until the server names its port.
    PythonServer(const std::string& script, const std::vector<std::string>& args, const std::filesystem::path& folder);
    ~PythonServer(); // stops it
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    int port() const { return port_; } // 0: it did not start; error() says why
    std::string error() const;

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// The test SMTP server (smtp_server.py) saving mail into out, with TLS mode tls (starttls,
// implicit, none), the certificate given and the one user; the password goes by a file in
// folder, never on the command line. Check port() before use.
std::unique_ptr<PythonServer> StartSmtpServer(const std::filesystem::path& out, const std::string& tls,
                                              const TestCertificates& certificates, const std::string& user,
                                              const std::string& password, const std::filesystem::path& folder);

// The files a server wrote into folder whose names start with prefix, oldest first.
std::vector<std::filesystem::path> SavedFiles(const std::filesystem::path& folder, const std::string& prefix);

// A loopback port nothing listens on (it did a moment ago).
int ClosedPort();

} // namespace veltrane
