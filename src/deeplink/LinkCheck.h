#pragma once

// What one link-check worker decides about its linking page. The downloads are passed in,
// so the decision can be tested without a network.

#include "core/CheckedLink.h"
#include "core/CountText.h"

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

// url -> page text (empty on failure).
using PageFetcher = std::function<std::string(const std::string& url)>;
// url -> the authority's PageRank figure of the page.
using PageRankFetcher = std::function<AuthorityFigure(const std::string& url)>;

// The checked row of pageURL, its status, link text and PageRank decided as they are found.
CheckedLink CheckLinkingPage(const std::string& pageURL, const std::string& siteRoot, bool duplicate,
                             const PageFetcher& download, const PageRankFetcher& pageRank);

// An authority's answer as the table's figure: its value unless -999, or nothing (the table
// shows "-").
std::optional<int> PageRankFigure(const AuthorityFigure& answer);

} // namespace veltrane
