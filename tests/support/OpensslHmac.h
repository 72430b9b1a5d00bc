#pragma once

// The HMAC-SHA256 of a body as openssl's command computes it, apart from the code under test
// (the webhook signature's own check).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace veltrane {

inline std::string OpensslHmac(const std::string& secret, const std::string& body,
                               const std::filesystem::path& folder) {
    const auto file = folder / "signed-body";
    std::ofstream(file, std::ios::binary) << body;
    const std::string command = "openssl dgst -sha256 -r -hmac '" + secret + "' '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

} // namespace veltrane
