/*
 * Picks the rows of the link table whose link text fits what a user typed and copies part of each
 * into a second table. The drop-down's text first becomes a mode; FilterLinks then prepares the
 * typed text once and each row's link text in turn, so LinkTextMatches can compare plain strings.
 * The heading is built apart from the rows and quotes the text as typed.
 */
#include "deeplink/LinkFilter.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/LinkRunTable.h"

#include <algorithm>

namespace veltrane {

FilterMode FilterModeOf(std::string_view comboText) {
    if (comboText == "Matching") return FilterMode::Matching;
    if (comboText == "Starting With") return FilterMode::StartingWith;
    if (comboText == "Containing") return FilterMode::Containing;
    return FilterMode::NoneSelected;
}

std::string PrepareFilterText(std::string_view text) {
    return Trim(LowerAscii(text));
}

bool LinkTextMatches(FilterMode mode, std::string_view f, std::string_view c) {
    switch (mode) {
    case FilterMode::Matching:
        return c == f;
    case FilterMode::StartingWith:
        // Pos counts from 1 and gives 0 for no hit: "shoes" in "cheap shoes" is at 7, which passes
        // Containing but not Starting With.
        return Pos(f, c) == 1;
    case FilterMode::Containing:
        return Pos(f, c) > 0;
    case FilterMode::NoneSelected:
        break;
    }
    return false;
}

std::optional<std::string> FilterHeading(FilterMode mode, std::string_view typedText) {
    std::string prefix;
    switch (mode) {
    case FilterMode::Matching:
        prefix = "Filtered Links With Link Text Matching \"";
        break;
    case FilterMode::StartingWith:
        prefix = "Filtered Links With Link Text Starting With \"";
        break;
    case FilterMode::Containing:
        prefix = "Filtered Links With Link Text Containing \"";
        break;
    case FilterMode::NoneSelected:
        return std::nullopt;
    }
    return prefix + std::string(typedText) + "\"";
}

void FilterLinks(const LinkRunTable& results, FilterMode mode, std::string_view typedText, StringTable& filtered) {
    filtered.SuspendRepaint();
    filtered.Reset();
    const std::string f = PrepareFilterText(typedText);
    for (int row = 1; row <= results.RowCount(); ++row) {
        if (!LinkTextMatches(mode, f, PrepareFilterText(results.Row(row).link.linkText))) continue;
        // The cells as the table shows them.
        std::vector<std::string> cells = results.Cells(row);
        // An imported table may have fewer than four columns; padding keeps the fixed indexes
        // below valid, and max keeps longer rows whole.
        cells.resize(std::max(cells.size(), kLinkCheckTitles.size()));
        filtered.AddResultRow({cells[0], cells[2], cells[3]});
    }
    filtered.ResumeRepaint();
}

} // namespace veltrane
