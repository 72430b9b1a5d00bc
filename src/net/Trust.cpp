/*
 * Builds the set of CA certificates for TLS connections and installs it on libcurl handles.
 * UseCaFile checks and records the program's file; ApplyTrust later picks a file, its argument
 * first and then ProgramCaFile's, and hands the joined bundle to the handle. Both go through
 * Loaded, which keeps each file's result in a process-wide state guarded by one mutex. UseCaFile
 * has to run before the handles that should use its file are set up.
 */
#include "net/Trust.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace veltrane {

namespace {

// libcurl's own default, should it not say which file it was built with.
constexpr const char* kDebianBundle = "/etc/ssl/certs/ca-certificates.crt";

struct LoadedBundle {
    std::string pem;   // the system's certificates followed by the named file's
    std::string error; // non-empty: the named file is unusable
};

// The mutex guards both the chosen file and the cache. Entries are never erased or changed, and a
// map does not move its nodes, so references into loaded stay valid.
struct TrustState {
    std::mutex mutex;
    std::string programFile; // from --ca-file
    std::map<std::string, LoadedBundle> loaded;
};

TrustState& State() {
    static TrustState state;
    return state;
}

// An empty file reads successfully as empty text; Load then rejects it for holding no certificate.
bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

int CertificateCount(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return 0;
    int count = 0;
    // Reading stops at the end or at the first block that does not parse, so this counts the
    // certificates up to there. Each one is owned here and must be freed.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        ++count;
        X509_free(certificate);
    }
    BIO_free(bio);
    return count;
}

std::string SystemBundlePath() {
    std::string path = kDebianBundle;
    if (CURL* probe = curl_easy_init()) {
        char* built = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &built) == CURLE_OK && built && *built) path = built;
        curl_easy_cleanup(probe);
    }
    return path;
}

LoadedBundle Load(const std::string& path) {
    LoadedBundle bundle;
    std::string own;
    if (!ReadWhole(path, own)) {
        bundle.error = "cannot read the CA file " + path;
        return bundle;
    }
    // The named file is counted on its own, before the system's text is added, as the system's
    // certificates would otherwise hide an empty one.
    if (CertificateCount(own) == 0) {
        bundle.error = "the CA file " + path + " holds no PEM certificate";
        return bundle;
    }
    std::string system;
    ReadWhole(SystemBundlePath(), system); // a system without a bundle trusts only the named file
    // The line breaks keep one file's last END line from running into the next file's BEGIN line
    // when the first lacks a final newline.
    bundle.pem = system + "\n" + own + "\n";
    return bundle;
}

// The caller must hold the state's mutex. Failures are cached as well, so a path is read once per
// process and later changes to the file are not seen.
const LoadedBundle& Loaded(TrustState& state, const std::string& path) {
    auto found = state.loaded.find(path);
    if (found == state.loaded.end()) found = state.loaded.emplace(path, Load(path)).first;
    return found->second;
}

} // namespace

std::string UseCaFile(const std::string& path) {
    TrustState& state = State();
    const std::lock_guard lock(state.mutex);
    if (path.empty()) return "--ca-file needs a file";
    const LoadedBundle& bundle = Loaded(state, path);
    // A failed file leaves the earlier choice in place.
    if (bundle.error.empty()) state.programFile = path;
    return bundle.error;
}

std::string ProgramCaFile() {
    TrustState& state = State();
    {
        const std::lock_guard lock(state.mutex);
        if (!state.programFile.empty()) return state.programFile;
    }
    const char* fromEnvironment = std::getenv("VELTRANE_CA_FILE");
    return fromEnvironment ? fromEnvironment : "";
}

std::string ApplyTrust(CURL* handle, const std::string& caFile) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // Must come before the lock below: ProgramCaFile takes the same mutex, which is not recursive,
    // and would deadlock.
    const std::string path = caFile.empty() ? ProgramCaFile() : caFile;
    // With no file named, no blob is set and the handle keeps libcurl's default CAs.
    if (path.empty()) return {};
    TrustState& state = State();
    const std::lock_guard lock(state.mutex);
    const LoadedBundle& bundle = Loaded(state, path);
    if (!bundle.error.empty()) return bundle.error;
    // A blob in place of CURLOPT_CAINFO, which would replace the system's bundle; libcurl
    // copies it, so the handle does not depend on this cache.
    curl_blob blob{const_cast<char*>(bundle.pem.data()), bundle.pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    return {};
}

} // namespace veltrane
