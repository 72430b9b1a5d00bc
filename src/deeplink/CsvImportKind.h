#pragma once

// Import from CSV in the deep link window takes two kinds of file: the table's own export, and
// a link tool's backlink export, which holds none of the table's columns (read as the table,
// its columns would fill URL, Status, Link Text and PageRank with other things).

#include "core/StringTable.h"
#include "deeplink/BacklinkExport.h"

#include <string>
#include <string_view>

namespace veltrane {

enum class CsvImportKind { LinkTable, BacklinkExport };

struct CsvImportChoice {
    CsvImportKind kind = CsvImportKind::LinkTable;
    BacklinkExport backlinks; // what was read, for a backlink export
};

// The line starts with the deep link table's own titles (any case, blanks around them aside).
bool HasLinkCheckTitles(std::string_view firstLine);

// A file whose first line has the table's titles, or that cannot be opened (left to the
// table's own import, silent as before), is the table's; so is one that is no backlink
// export with a linking page. Only the first line is read of the table's own file.
CsvImportChoice ClassifyCsvImportFile(const std::string& path);
// The same for the file's bytes.
CsvImportChoice ClassifyCsvImport(std::string_view bytes);

// The question before a backlink export is imported as one.
std::string BacklinkImportQuestion(std::size_t pages);

// The imported table has the detail columns after PageRank: all six, or the five of files
// written before Anchor Text came.
bool HasLinkDetailTitles(const StringTable& table);

} // namespace veltrane
