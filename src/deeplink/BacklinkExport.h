#pragma once

// Backlink lists as the link tools export them (Search Console, Ahrefs, Majestic, Moz,
// Semrush, or a plain list of addresses): UTF-8 with or without a byte-order mark, UTF-16
// with one or recognised by its zero bytes, and Windows-1252 (what is not UTF-8 and has no
// mark); comma, semicolon or TAB separated, quoted as RFC 4180 has it. Plain C++: the
// deep link window and the command line read the same way.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct BacklinkRow {
    std::string linkingPage;
    std::string targetPage; // empty when the export has no such column
    std::string anchor;
};

struct SkippedLine {
    std::size_t line = 0; // 1-based line of the file where the row begins
    std::string reason;
};

struct BacklinkExport {
    std::vector<BacklinkRow> pages; // in the export's order, each linking page once
    std::vector<SkippedLine> skipped;
    std::string error; // why nothing could be read; empty on success
    std::string encoding; // "Windows-1252", "UTF-16 LE" or "UTF-16 BE" when the file had no mark saying so; else empty
};

inline constexpr std::string_view kSkipNotWebAddress = "not an http or https address";
inline constexpr std::string_view kSkipRepeated = "address occurred already";
inline constexpr std::string_view kSkipControlByte = "address holds a control byte";

// Larger exports are refused: the reader holds the file in memory.
inline constexpr std::size_t kLargestExportBytes = std::size_t(1) << 30;

// The export's bytes, as read from the file.
BacklinkExport ReadBacklinkExport(std::string_view bytes);

// The same for a file; a file that cannot be read gives an error naming it.
BacklinkExport ReadBacklinkExportFile(const std::string& path);

// What an import read, for the user: the number of pages and of skipped lines, and the
// first few skipped lines with their reasons.
std::string DescribeImport(const BacklinkExport& list);

// The site most target pages are on, as a site for the URL box: lower-case host (with its
// port, without "www."), so links to either form are found. Empty without target pages;
// on a tie the site met first.
std::string SiteOfTargets(const std::vector<BacklinkRow>& pages);

} // namespace veltrane
