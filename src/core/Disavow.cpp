#include "core/Disavow.h"

#include "core/Text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <set>
#include <sstream>

namespace veltrane {

namespace {

constexpr std::string_view kDomainPrefix = "domain:";

std::vector<std::string> SortedOnce(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> InOrderOnce(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& item : items)
        if (seen.insert(item).second) out.push_back(item);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The domain of a "domain:" line, lower case; empty for any other line.
std::string DomainOfLine(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (LowerAscii(trimmed.substr(0, kDomainPrefix.size())) != kDomainPrefix) return {};
    return LowerAscii(Trim(trimmed.substr(kDomainPrefix.size())));
}

} // namespace

std::string DisavowText(const std::vector<std::string>& header, const DisavowEntries& entries) {
    std::string text;
    for (const std::string& line : header)
        text += "# " + line + "\n";
    for (const std::string& domain : SortedOnce(entries.domains))
        text += std::string(kDomainPrefix) + domain + "\n";
    for (const std::string& url : InOrderOnce(entries.urls))
        text += url + "\n";
    return text;
}

std::string MergeDisavow(const std::string& existing, const std::string& note, const DisavowEntries& entries) {
    std::set<std::string> domains;
    std::set<std::string> urls;
    for (const std::string& line : Lines(existing)) {
        if (std::string domain = DomainOfLine(line); !domain.empty()) domains.insert(std::move(domain));
        else urls.insert(Trim(line));
    }
    std::string added;
    for (const std::string& domain : SortedOnce(entries.domains))
        if (!domains.contains(LowerAscii(domain))) added += std::string(kDomainPrefix) + domain + "\n";
    for (const std::string& url : InOrderOnce(entries.urls))
        if (!urls.contains(Trim(url))) added += url + "\n";
    if (added.empty()) return existing;
    const bool crlf = existing.find("\r\n") != std::string::npos;
    std::string text = existing;
    if (!text.empty() && text.back() != '\n') text += crlf ? "\r\n" : "\n";
    added = "# " + note + "\n" + added;
    if (crlf) {
        std::string converted;
        for (const char c : added)
            converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        added = std::move(converted);
    }
    return text + added;
}

std::vector<std::string> DisavowedDomains(const std::string& text) {
    std::vector<std::string> domains;
    for (const std::string& line : Lines(text))
        if (std::string domain = DomainOfLine(line); !domain.empty()) domains.push_back(std::move(domain));
    return domains;
}

std::optional<std::string> ReadDisavowFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + path);
    if (std::filesystem::is_directory(path, error)) throw std::runtime_error(path + " is a folder");
    return bytes.str();
}

void WriteDisavowFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
}

} // namespace veltrane
