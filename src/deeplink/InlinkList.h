#pragma once

// The first phase of a deep link run: the link-index service's inlink search page (read
// in the browser) links to a tab-separated export of the pages linking to the site; the
// export becomes one address per row of the results table.

#include "core/PageRequest.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class StringTable;

// Receive time-out of the export download, and how long the search page may take.
inline constexpr unsigned kExportDownloadTimeoutMs = 10000;
inline constexpr long long kReadyPageWaitMs = 12000;

// How the shared page-request server serves the search page: the navigation is not waited
// for, and a loaded page without the marker keeps its chance until the limit, since the
// service's scripts may still be filling it in.
inline constexpr PageRequestTimings kDeepLinkPageTimings{0, kReadyPageWaitMs, false};

// "http://HOST/search?p=_SITE_&fr=sfp&bwm=i" with every "_SITE_" (any case) replaced by
// the URL-encoded box text, taken as typed.
std::string InlinkSearchRequest(std::string_view linkIndexHost, std::string_view urlBoxText);

// The search page is ready once its serialisation holds HOST + "/export".
std::string ReadyMarker(std::string_view linkIndexHost);

// The address of the TSV export, cut out of the captured page as it stands (entities
// are not decoded); empty when the link is missing.
std::string ExportAddressOf(std::string_view capturedHTML);

// Resets the table's row 1 and writes one "http://..." address per usable export line
// into column 0: the last "http://" (case-sensitive) on the line, up to the next tab.
// Lines end at CR, LF or CR LF.
void FillInlinkList(StringTable& inlinks, std::string_view text);

// Resets the table's row 1 and writes one address per row into column 0: the pages a
// link-index service listed (already checked and capped).
void FillInlinkRows(StringTable& inlinks, const std::vector<std::string>& pages);

} // namespace veltrane
