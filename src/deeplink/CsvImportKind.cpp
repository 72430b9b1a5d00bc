/*
 * Tells the two kinds of CSV import apart by the title row. The file and in-memory entry points
 * both test the first line, and only when the table's titles are absent parse the rest as a
 * backlink export, handing the parsed pages back so the caller need not read them again.
 */
#include "deeplink/CsvImportKind.h"

#include "core/CheckedLink.h"
#include "core/CsvFile.h"
#include "core/Text.h"

#include <fstream>

namespace veltrane {

namespace {

CsvImportChoice AsBacklinksWhenRead(BacklinkExport list) {
    CsvImportChoice choice;
    // On a read error or an empty list the default LinkTable choice stands, and the error text is
    // dropped.
    if (list.error.empty() && !list.pages.empty()) {
        choice.kind = CsvImportKind::BacklinkExport;
        choice.backlinks = std::move(list);
    }
    return choice;
}

} // namespace

bool HasLinkCheckTitles(std::string_view firstLine) {
    StringTable head(1, 1);
    ReadCsvText(head, firstLine);
    // Columns after these titles are ignored, so exports with detail columns match too.
    for (std::size_t col = 0; col < kLinkCheckTitles.size(); ++col)
        if (!EqualsNoCase(Trim(head.Cell(static_cast<int>(col), 0)), kLinkCheckTitles[col])) return false;
    return true;
}

CsvImportChoice ClassifyCsvImportFile(const std::string& path) {
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        std::string line;
        std::getline(in, line);
        if (HasLinkCheckTitles(line)) return {};
    }
    return AsBacklinksWhenRead(ReadBacklinkExportFile(path));
}

CsvImportChoice ClassifyCsvImport(std::string_view bytes) {
    // Without a newline, find gives npos and substr takes all the bytes.
    if (HasLinkCheckTitles(bytes.substr(0, bytes.find('\n')))) return {};
    return AsBacklinksWhenRead(ReadBacklinkExport(bytes));
}

std::string BacklinkImportQuestion(std::size_t pages) {
    return "This file has no URL, Status, Link Text and PageRank columns: it looks like a backlink export with " +
           std::to_string(pages) + (pages == 1 ? " linking page" : " linking pages") +
           ". Import it as a backlink list (Import Backlinks...)?";
}

bool HasLinkDetailTitles(const StringTable& table) {
    const int first = static_cast<int>(kLinkCheckTitles.size());
    const int detailCount = table.ColCount() - first;
    // With four base columns, 10 columns leave 6 and 9 leave 5; other widths fail before any cell
    // is read.
    bool detailTitles = detailCount == static_cast<int>(kLinkDetailTitles.size()) ||
                        detailCount == static_cast<int>(kLinkDetailTitles.size()) - 1;
    for (int k = 0; detailTitles && k < detailCount; ++k)
        detailTitles = table.Cell(first + k, 0) == kLinkDetailTitles[static_cast<std::size_t>(k)];
    return detailTitles;
}

} // namespace veltrane
