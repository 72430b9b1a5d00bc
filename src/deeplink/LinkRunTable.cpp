/*
 * Holds the link table as typed rows and turns them to and from text cells. ReadCells finds the
 * detail columns by title, reads each row with ReadRow and writes it back with Typed; where the
 * two differ, the original cells are stored beside the row. Cells later returns the stored cells
 * if there are any and otherwise makes them afresh. Assign and SetLink take checked links
 * directly, so their rows carry no stored cells. Row numbers given by callers start at 1, as row 0
 * of the table is its titles.
 */
#include "deeplink/LinkRunTable.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/LinkDetails.h"

#include <algorithm>
#include <charconv>

namespace veltrane {

namespace {

constexpr std::size_t kBaseColumns = kLinkCheckTitles.size();

// The whole trimmed cell must be a number that fits an int: " 200 " gives 200, while "200 OK",
// "+5", an empty cell and an overflowing number give nothing.
std::optional<int> WholeNumberOf(const std::string& cell) {
    const std::string text = Trim(cell);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Robots directives as the column holds them: words split on blanks and commas, any case.
std::vector<std::string> RobotsColumnTokens(const std::string& cell) {
    RobotsDirectives directives;
    std::string token;
    // The added blank ends the last word, which would otherwise never be looked at: in
    // "noindex,none" it is what lets "none" set nofollow.
    for (const char c : cell + " ") {
        if (static_cast<unsigned char>(c) <= ' ' || c == ',') {
            const std::string word = LowerAscii(token);
            directives.noindex |= word == "noindex" || word == "none";
            directives.nofollow |= word == "nofollow" || word == "none";
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    return directives.Tokens();
}

} // namespace

bool LinkRunRow::HasUrl() const {
    return !Trim(link.url).empty();
}

LinkRunTable::LinkRunTable(bool details) {
    SetTitles(LinkCheckTitles(details));
}

void LinkRunTable::SetTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    // -1 means the table lacks the title: ReadRow then reads an empty cell and Typed writes none.
    detailColumns_.fill(-1);
    // The first column of each title, as the charts have always found them.
    for (std::size_t k = 0; k < kLinkDetailTitles.size(); ++k)
        for (std::size_t col = 0; col < titles_.size(); ++col)
            if (Trim(titles_[col]) == kLinkDetailTitles[k]) {
                detailColumns_[k] = static_cast<int>(col);
                break;
            }
}

LinkRunRow LinkRunTable::ReadRow(const std::vector<std::string>& cells) const {
    const auto cell = [&cells](int col) -> std::string {
        return col >= 0 && col < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(col)] : std::string();
    };
    const auto detail = [&](Detail d) { return cell(detailColumns_[static_cast<std::size_t>(d)]); };
    LinkRunRow row;
    CheckedLink& link = row.link;
    link.url = cell(0);
    const std::string status = Trim(cell(1));
    if (const auto known = LinkStatusFromText(status)) {
        link.checked = true;
        link.status = *known;
    } else {
        // Only a known status marks the link as checked; anything else, an empty cell included, is
        // kept as text.
        row.otherStatus = status;
    }
    link.linkText = cell(2);
    if (Trim(cell(3)) != "-") link.pageRank = WholeNumberOf(cell(3));

    LinkFacts& facts = link.details;
    facts.httpStatus = WholeNumberOf(detail(Detail::HttpStatus));
    facts.finalUrl = detail(Detail::FinalUrl);
    facts.rel = RelTokens(detail(Detail::Rel));
    facts.robots = RobotsColumnTokens(detail(Detail::Robots));
    const std::string type = Trim(detail(Detail::LinkType));
    facts.linkType = LinkTypeFromText(type);
    row.otherLinkType = !type.empty() && !facts.linkType;
    facts.anchorText = detail(Detail::AnchorText);
    return row;
}

// The cells LinkCheckCells gives, each in the column the table has it in.
std::vector<std::string> LinkRunTable::Typed(const LinkRunRow& row) const {
    // Details are always asked for, so made has one fixed layout, base cells and then detail
    // cells, whatever columns the table has.
    const std::vector<std::string> made = LinkCheckCells(row.link, true);
    std::vector<std::string> cells(titles_.size());
    for (std::size_t col = 0; col < cells.size() && col < kBaseColumns; ++col)
        cells[col] = made[col];
    for (std::size_t k = 0; k < kLinkDetailTitles.size(); ++k) {
        const int col = detailColumns_[k];
        // With four base columns, Rel has k = 2 and so comes from made[6], wherever its column is.
        // A detail title found among the first four is passed over, since those cells are already
        // filled by position.
        if (col >= static_cast<int>(kBaseColumns)) cells[static_cast<std::size_t>(col)] = made[kBaseColumns + k];
    }
    return cells;
}

void LinkRunTable::ReadCells(const StringTable& table) {
    // The titles must come first, as ReadRow and Typed use the columns found here.
    SetTitles(table.Row(0));
    entries_.clear();
    entries_.reserve(static_cast<std::size_t>(std::max(0, table.RowCount() - 1)));
    for (int r = 1; r < table.RowCount(); ++r) {
        std::vector<std::string> cells = table.Row(r);
        Entry entry{ReadRow(cells), std::nullopt};
        // Any loss counts: text in a further column with an unknown title is not held by the typed
        // row, so Typed leaves it blank and the cells are kept.
        if (Typed(entry.row) != cells) entry.cells = std::move(cells);
        entries_.push_back(std::move(entry));
    }
}

void LinkRunTable::Assign(const std::vector<CheckedLink>& links, bool details) {
    SetTitles(LinkCheckTitles(details));
    entries_.clear();
    entries_.reserve(links.size());
    for (const CheckedLink& link : links) {
        Entry& entry = entries_.emplace_back();
        entry.row.link = link;
    }
}

void LinkRunTable::SetLink(int tableRow, const CheckedLink& link) {
    if (tableRow < 1 || tableRow > RowCount()) return;
    Entry& entry = entries_[static_cast<std::size_t>(tableRow - 1)];
    // Saved before the reset below wipes it.
    std::string url = std::move(entry.row.link.url);
    entry.row = {};
    entry.row.link = link;
    entry.row.link.url = std::move(url);
    // Stored cells would hide the new result, since Cells prefers them.
    entry.cells.reset();
}

const LinkRunRow& LinkRunTable::Row(int tableRow) const {
    // A row out of range reads as a default row instead of failing. The reference to a real row
    // holds only until entries_ changes.
    static const LinkRunRow none;
    return tableRow >= 1 && tableRow <= RowCount() ? entries_[static_cast<std::size_t>(tableRow - 1)].row : none;
}

std::vector<std::string> LinkRunTable::Cells(int tableRow) const {
    if (tableRow < 1 || tableRow > RowCount()) return std::vector<std::string>(titles_.size());
    const Entry& entry = entries_[static_cast<std::size_t>(tableRow - 1)];
    return entry.cells ? *entry.cells : Typed(entry.row);
}

bool LinkRunTable::RowIsTyped(int tableRow) const {
    return tableRow >= 1 && tableRow <= RowCount() && !entries_[static_cast<std::size_t>(tableRow - 1)].cells;
}

std::vector<std::string> LinkRunTable::Urls() const {
    std::vector<std::string> urls;
    urls.reserve(entries_.size());
    for (const Entry& entry : entries_)
        urls.push_back(entry.row.link.url);
    return urls;
}

std::vector<std::string> LinkRunTable::LinkTexts() const {
    std::vector<std::string> texts;
    texts.reserve(entries_.size());
    for (const Entry& entry : entries_)
        texts.push_back(entry.row.link.linkText);
    return texts;
}

} // namespace veltrane
