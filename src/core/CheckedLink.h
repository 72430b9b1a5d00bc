#pragma once

// One checked linking page, as the link checks produce it and every consumer takes it: the
// grid and the CSV (through LinkCheckCells), JSON, the charts and the history. The four
// columns of the deep link table, then the five link details.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class LinkStatus { OK, Duplicate, LinkNotFound, DownloadError };
enum class LinkType { Text, Image };

// The status as the table writes it, and back (nothing for any other text).
std::string_view LinkStatusText(LinkStatus status);
std::optional<LinkStatus> LinkStatusFromText(std::string_view text);
std::string_view LinkTypeText(LinkType type);
std::optional<LinkType> LinkTypeFromText(std::string_view text);

// The rel tokens and robots directives the details keep, in their column order.
inline constexpr std::array<std::string_view, 3> kRelTokens = {"nofollow", "ugc", "sponsored"};
inline constexpr std::array<std::string_view, 2> kRobotsTokens = {"noindex", "nofollow"};

struct LinkFacts {
    std::optional<int> httpStatus; // of the last response; none when no answer came
    std::string finalUrl;          // where redirects ended; empty when none answered
    std::vector<std::string> rel;    // of kRelTokens, in that order
    std::vector<std::string> robots; // of kRobotsTokens, in that order
    std::optional<LinkType> linkType; // none when no link to the site was found
    std::string anchorText;           // the found link's own text (an image's alt); empty when none
    bool operator==(const LinkFacts&) const = default;
};

struct CheckedLink {
    std::string url;
    // Never checked (past the row limit, or stopped first): every other field is empty.
    bool checked = false;
    LinkStatus status = LinkStatus::DownloadError;
    std::string linkText;
    std::optional<int> pageRank; // none where the table shows "-"
    LinkFacts details;           // filled when details were asked for
    bool operator==(const CheckedLink&) const = default;
};

// The deep link table's column titles: URL, Status, Link Text, PageRank and, with details,
// the six detail columns. Files written before Anchor Text came have the first five.
inline constexpr std::array<std::string_view, 4> kLinkCheckTitles = {"URL", "Status", "Link Text", "PageRank"};
inline constexpr std::array<std::string_view, 6> kLinkDetailTitles = {"HTTP Status", "Final URL", "Rel", "Robots",
                                                                      "Link Type",   "Anchor Text"};
std::vector<std::string> LinkCheckTitles(bool details);

// The row's cells in the table's column order (4, or 10 with details): the one place a
// checked link becomes text for the grid and the CSV.
std::vector<std::string> LinkCheckCells(const CheckedLink& link, bool details);

// The detail cells alone, in column order.
std::vector<std::string> LinkFactCells(const LinkFacts& facts);

// The row as one JSON object: url, status, linkText, pageRank and, with details, httpStatus,
// finalUrl, rel, robots, linkType, anchorText. Unknown values are null.
std::string LinkCheckJson(const CheckedLink& link, bool details);

} // namespace veltrane
