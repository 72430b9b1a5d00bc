#pragma once

// What one link-check worker decides about its linking page. The downloads are passed in,
// so the decision can be tested without a network.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr std::string_view kStatusOK = "OK";
inline constexpr std::string_view kStatusDuplicate = "Duplicate";
inline constexpr std::string_view kStatusLinkNotFound = "Link Not Found";
inline constexpr std::string_view kStatusDownloadError = "Download Error";

// Receive time-out of each linking page download.
inline constexpr unsigned kPageDownloadTimeoutMs = 5000;

struct LinkCheckResult {
    std::string status;
    std::string linkText;
    std::string pageRank = "-";
};

// url -> page text (empty on failure); url -> PageRank text.
using PageFetcher = std::function<std::string(const std::string& url)>;

LinkCheckResult CheckLinkingPage(const std::string& pageURL, const std::string& siteRoot, bool duplicate,
                                 const PageFetcher& download, const PageFetcher& pageRank);

// The PageRank text as shown: "-" unless it reads as a 32-bit integer other than -999.
std::string PageRankCell(const std::string& answer);
// That integer, or nothing where the cell shows "-".
std::optional<int> PageRankFigure(const std::string& answer);

} // namespace veltrane
