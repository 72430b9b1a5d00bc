/*
 * Turns a checked link into table cells or a JSON object, and its status and link type into text
 * and back. Both conversions of an enum read one table, so they cannot drift apart. Titles and
 * cells are built separately and match by position only: a new column has to go into the title
 * array, the cells and the JSON together.
 */
#include "core/CheckedLink.h"

#include "core/CsvFile.h"
#include "core/JsonText.h"

namespace veltrane {

namespace {

// A new status needs a row here and a larger array size; without the row its text would be empty
// and could not be read back.
constexpr std::array<std::pair<LinkStatus, std::string_view>, 4> kStatusTexts = {{
    {LinkStatus::OK, "OK"},
    {LinkStatus::Duplicate, "Duplicate"},
    {LinkStatus::LinkNotFound, "Link Not Found"},
    {LinkStatus::DownloadError, "Download Error"},
}};

constexpr std::array<std::pair<LinkType, std::string_view>, 2> kLinkTypeTexts = {{
    {LinkType::Text, "text"},
    {LinkType::Image, "image"},
}};

template <typename Enum, std::size_t N>
std::string_view TextOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return {};
}

// The match is exact, case included: "ok" gives nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [v, t] : table)
        if (t == text) return v;
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& tokens, char separator) {
    std::string out;
    for (const std::string& token : tokens) {
        if (!out.empty()) out += separator;
        out += token;
    }
    return out;
}

std::string JsonArray(const std::vector<std::string>& tokens) {
    std::string out = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) out += ',';
        out += JsonString(tokens[i]);
    }
    return out + "]";
}

std::string JsonNumber(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

} // namespace

std::string_view LinkStatusText(LinkStatus status) {
    return TextOf(kStatusTexts, status);
}

std::optional<LinkStatus> LinkStatusFromText(std::string_view text) {
    return ValueOf(kStatusTexts, text);
}

std::string_view LinkTypeText(LinkType type) {
    return TextOf(kLinkTypeTexts, type);
}

std::optional<LinkType> LinkTypeFromText(std::string_view text) {
    return ValueOf(kLinkTypeTexts, text);
}

std::vector<std::string> LinkCheckTitles(bool details) {
    std::vector<std::string> titles(kLinkCheckTitles.begin(), kLinkCheckTitles.end());
    if (details) titles.insert(titles.end(), kLinkDetailTitles.begin(), kLinkDetailTitles.end());
    return titles;
}

// The order must follow kLinkDetailTitles. Missing values become empty cells, and lists are joined
// into one cell, such as "nofollow ugc" for rel.
std::vector<std::string> LinkFactCells(const LinkFacts& facts) {
    return {facts.httpStatus ? std::to_string(*facts.httpStatus) : std::string(), facts.finalUrl,
            Joined(facts.rel, ' '), Joined(facts.robots, ','),
            facts.linkType ? std::string(LinkTypeText(*facts.linkType)) : std::string(), facts.anchorText};
}

// An unchecked link keeps blank cells after its URL, while a checked one without a PageRank shows
// "-", so the two can be told apart.
std::vector<std::string> LinkCheckCells(const CheckedLink& link, bool details) {
    std::vector<std::string> cells{link.url, "", "", ""};
    if (link.checked) {
        cells[1] = LinkStatusText(link.status);
        cells[2] = link.linkText;
        cells[3] = link.pageRank ? std::to_string(*link.pageRank) : "-";
    }
    if (details) {
        if (link.checked) {
            const std::vector<std::string> facts = LinkFactCells(link.details);
            cells.insert(cells.end(), facts.begin(), facts.end());
        } else {
            // Pads 4 cells to 10, so the row stays as wide as the titles.
            cells.resize(cells.size() + kLinkDetailTitles.size());
        }
    }
    return cells;
}

// Strings lose their markup as the CSV export removes it.
std::string LinkCheckJson(const CheckedLink& link, bool details) {
    std::string out = "{\"url\":" + JsonString(RemoveCsvMarkup(link.url));
    out += ",\"status\":";
    // The checked flag has to decide, because an unchecked link's status field still holds its
    // default, DownloadError.
    out += link.checked ? JsonString(std::string(LinkStatusText(link.status))) : "null";
    out += ",\"linkText\":" + JsonString(RemoveCsvMarkup(link.linkText));
    // Null stands both for an unchecked link and for one without a rank; the status tells which.
    out += ",\"pageRank\":" + JsonNumber(link.checked ? link.pageRank : std::nullopt);
    if (details) {
        const LinkFacts& facts = link.details;
        out += ",\"httpStatus\":" + JsonNumber(facts.httpStatus);
        out += ",\"finalUrl\":" + (facts.finalUrl.empty() ? std::string("null") : JsonString(RemoveCsvMarkup(facts.finalUrl)));
        out += ",\"rel\":" + JsonArray(facts.rel);
        out += ",\"robots\":" + JsonArray(facts.robots);
        out += ",\"linkType\":";
        out += facts.linkType ? JsonString(std::string(LinkTypeText(*facts.linkType))) : "null";
        out += ",\"anchorText\":";
        // Tests the link type, not the text, so a found link with empty anchor text gives "" and
        // null means no link was found.
        out += facts.linkType ? JsonString(facts.anchorText) : "null";
    }
    return out + "}";
}

} // namespace veltrane
