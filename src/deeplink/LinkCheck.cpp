#include "deeplink/LinkCheck.h"

#include "core/TextCut.h"
#include "deeplink/LinkText.h"

#include <charconv>
#include <cstdint>

namespace veltrane {

namespace {

// Whole text, optional leading blanks and sign, decimal digits, 32-bit range.
bool ReadsAsInteger(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-') ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last) return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

} // namespace

std::optional<int> PageRankFigure(const std::string& answer) {
    std::int32_t value = 0;
    if (!ReadsAsInteger(answer, value) || value == -999) return std::nullopt;
    return value;
}

CheckedLink CheckLinkingPage(const std::string& pageURL, const std::string& siteRoot, bool duplicate,
                             const PageFetcher& download, const PageFetcher& pageRank) {
    CheckedLink result;
    result.url = pageURL;
    result.checked = true;
    if (duplicate) {
        result.status = LinkStatus::Duplicate;
        return result;
    }
    std::string page = download(pageURL);
    if (page.empty()) {
        result.status = LinkStatus::DownloadError;
        return result;
    }
    // The first mention of the site root anywhere in the page, up to the next "</a>".
    std::string anchor;
    TakeBetween(page, anchor, siteRoot, "</a>");
    if (anchor.empty()) {
        result.status = LinkStatus::LinkNotFound;
        return result;
    }
    result.linkText = CleanLinkText(anchor);
    result.pageRank = PageRankFigure(pageRank(pageURL));
    result.status = LinkStatus::OK;
    return result;
}

} // namespace veltrane
