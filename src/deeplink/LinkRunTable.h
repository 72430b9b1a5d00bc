#pragma once

// The typed rows behind the deep link table. The link checks hand checked links; an import,
// a hand edit or a list of pages is read into the same rows by the table's reading rules.
// The charts, the occurrence table, the filter and the URL lists read these rows, and a
// typed row's cells come from LinkCheckCells alone, so what the table shows and what they
// count cannot disagree.

#include "core/CheckedLink.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

class StringTable;

// One row of the table as its cells say it. A row read from cells keeps what they say even
// when it was never checked (a page typed in with a link text, say), so it counts as shown.
struct LinkRunRow {
    CheckedLink link;
    // A status typed by hand that is none of the four (trimmed): counted under no status.
    std::string otherStatus;
    // A Link Type cell that is neither "text" nor "image": a link was found, of no known type.
    bool otherLinkType = false;

    bool HasUrl() const;
    // Checked, with this status.
    bool Is(LinkStatus status) const { return link.checked && link.status == status; }
    // A URL and no status at all.
    bool NotCheckedYet() const { return HasUrl() && !link.checked && otherStatus.empty(); }
    bool LinkFound() const { return link.details.linkType.has_value() || otherLinkType; }
};

class LinkRunTable final {
public:
    // The detail columns, in kLinkDetailTitles order.
    enum class Detail : std::size_t { HttpStatus, FinalUrl, Rel, Robots, LinkType, AnchorText };

    // An empty table of the window's own layout: the four columns and, with details, the six.
    explicit LinkRunTable(bool details = false);

    // The rows after the title row, in table order.
    int RowCount() const { return static_cast<int>(entries_.size()); }

    // The table's rows read from its cells (an import or a hand edit). URL, Status, Link Text
    // and PageRank are the first four columns; the detail columns are found by their titles.
    // A status is one of the four texts, trimmed; none with a URL is a page not checked yet.
    // PageRank is "-" or a whole number, HTTP Status a whole number; Rel and Robots tokens are
    // split on blanks and commas in any case ("none" is noindex and nofollow); Link Type is
    // "text" or "image". A row whose cells the typed row would not give again keeps its cells.
    void ReadCells(const StringTable& table);

    // Rows of the window's layout, one per link (a recorded run, a list of pages).
    void Assign(const std::vector<CheckedLink>& links, bool details);

    // A link check's result for a row (from 1); the URL stays as the list has it.
    void SetLink(int tableRow, const CheckedLink& link);

    const LinkRunRow& Row(int tableRow) const;
    // The cells of a table row (from 1), as many as the table has columns.
    std::vector<std::string> Cells(int tableRow) const;
    // Whether the row's cells come from its typed row (rather than being kept as read).
    bool RowIsTyped(int tableRow) const;

    const std::vector<std::string>& Titles() const { return titles_; }
    int ColCount() const { return static_cast<int>(titles_.size()); }
    // Whether the table has a column of that title.
    bool HasColumn(Detail detail) const { return detailColumns_[static_cast<std::size_t>(detail)] >= 0; }

    // The URL of every row, in table order.
    std::vector<std::string> Urls() const;
    // The link text of every row, in table order.
    std::vector<std::string> LinkTexts() const;

private:
    struct Entry {
        LinkRunRow row;
        std::optional<std::vector<std::string>> cells; // where the typed row would not give these again
    };
    void SetTitles(std::vector<std::string> titles);
    LinkRunRow ReadRow(const std::vector<std::string>& cells) const;
    std::vector<std::string> Typed(const LinkRunRow& row) const;

    std::vector<std::string> titles_;
    std::array<int, 6> detailColumns_{}; // the column of each detail title, or -1
    std::vector<Entry> entries_;
};

} // namespace veltrane
