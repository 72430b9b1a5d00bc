#include "deeplink/LinkFilter.h"

#include "app/StringTable.h"
#include "web/Text.h"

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

void FilterLinks(const StringTable& gRes, FilterMode mode, std::string_view typedText, StringTable& filtered) {
    filtered.SuspendRepaint();
    filtered.Reset();
    const std::string f = PrepareFilterText(typedText);
    for (int row = 1; row < gRes.RowCount(); ++row) {
        if (LinkTextMatches(mode, f, PrepareFilterText(gRes.Cell(2, row))))
            filtered.AddResultRow({gRes.Cell(0, row), gRes.Cell(2, row), gRes.Cell(3, row)});
    }
    filtered.ResumeRepaint();
}
