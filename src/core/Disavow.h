#pragma once

// Disavow files in the search engine's format: UTF-8 text, "#" comment lines, one
// "domain:example.com" line per domain and one line per URL. A merge never removes or
// rewrites a line the user has: it appends what the file lacks, so merging the same
// domains twice leaves the same bytes.

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct DisavowEntries {
    std::vector<std::string> domains; // registrable domains, any order; written sorted
    std::vector<std::string> urls;    // written in their order
};

// A new file: the header comment lines (each given without "# "), the domains sorted and
// once each, then the URLs once each; LF line ends.
std::string DisavowText(const std::vector<std::string>& header, const DisavowEntries& entries);

// existing with the entries it lacks appended after a comment line (note, without "# "), in
// the file's own line ends; existing itself when it lacks none. A domain or URL is found
// whatever the case of "domain:" and the domain, and the blanks around the line.
std::string MergeDisavow(const std::string& existing, const std::string& note, const DisavowEntries& entries);

// The domains of the "domain:" lines of a file, lower case.
std::vector<std::string> DisavowedDomains(const std::string& text);

// The file's bytes; none when it does not exist. Throws std::runtime_error with a message
// naming the file when it exists and cannot be read.
std::optional<std::string> ReadDisavowFile(const std::string& path);
// Writes text beside path and renames it over path, so that a failed write leaves the old
// file whole. Throws std::runtime_error naming the file.
void WriteDisavowFile(const std::string& path, const std::string& text);

} // namespace veltrane
