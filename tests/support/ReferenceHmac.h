#pragma once

// The HMAC-SHA256 of a body as Python's hmac module computes it, apart from the code under test
// (the webhook signature's own check). Key and body go through files, never the command line:
// other tests look for secrets in the process list.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace veltrane {

inline std::string ReferenceHmac(const std::string& secret, const std::string& body,
                                 const std::filesystem::path& folder) {
    const auto keyFile = folder / "signing-key";
    const auto bodyFile = folder / "signed-body";
    std::ofstream(keyFile, std::ios::binary) << secret;
    std::ofstream(bodyFile, std::ios::binary) << body;
    const std::string command =
        "python3 -c 'import hashlib, hmac, sys; "
        "print(hmac.new(open(sys.argv[1], \"rb\").read(), open(sys.argv[2], \"rb\").read(), "
        "hashlib.sha256).hexdigest())' '" + keyFile.string() + "' '" + bodyFile.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove(keyFile);
    return out.substr(0, out.find_first_of(" \n"));
}

} // namespace veltrane
