#include "core/ServiceSources.h"

#include <cctype>

namespace veltrane {

bool NormaliseBaseUrl(std::string& baseUrl) {
    std::string lower;
    for (unsigned char c : baseUrl) {
        if (c <= 32 || c == 127) return false;
        lower.push_back(static_cast<char>(std::tolower(c)));
    }
    std::size_t hostStart = 0;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    const std::size_t hostEnd = lower.find_first_of("/?#", hostStart);
    const std::string host = lower.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos) return false;
    if (lower.find_first_of("?#") != std::string::npos) return false; // a base has no query or fragment
    while (baseUrl.size() > hostStart + host.size() && baseUrl.back() == '/')
        baseUrl.pop_back();
    return true;
}

} // namespace veltrane
