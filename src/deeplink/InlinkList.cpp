/*
 * Builds the search request and readiness marker, cuts the export address from the captured page,
 * and turns the export's lines into table rows. FillInlinkRows fills the same table from a
 * ready-made list instead. Both fill functions reset the table first, so they replace earlier
 * rows.
 */
#include "deeplink/InlinkList.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "core/TextCut.h"
#include "core/UrlHelpers.h"

namespace veltrane {

namespace {

constexpr std::string_view kHttp = "http://";

void AddAddressOfLine(StringTable& inlinks, std::string_view line) {
    const std::size_t last = line.rfind(kHttp);
    if (last == std::string_view::npos) return;
    std::string tail(line.substr(last));
    std::string address;
    TakeBetween(tail, address, kHttp, "\t");
    // A bare prefix with nothing after it gives no row.
    if (address.empty()) return;
    inlinks.AddResultRow({std::string(kHttp) + address});
}

} // namespace

std::string InlinkSearchRequest(std::string_view linkIndexHost, std::string_view urlBoxText) {
    const std::string request = "http://" + std::string(linkIndexHost) + "/search?p=_SITE_&fr=sfp&bwm=i";
    return ReplaceAllNoCase(request, "_SITE_", UrlEncode(urlBoxText));
}

std::string ReadyMarker(std::string_view linkIndexHost) {
    return std::string(linkIndexHost) + "/export";
}

std::string ExportAddressOf(std::string_view capturedHTML) {
    std::string buffer(capturedHTML);
    std::string address;
    TakeBetween(buffer, address, "Export first 1000 results to <a href=\"", "\">TSV");
    return address;
}

void FillInlinkList(StringTable& inlinks, std::string_view text) {
    // The guard lives until the function returns, so it spans the reset and every added row.
    RepaintGuard suspension(inlinks);
    inlinks.Reset();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        AddAddressOfLine(inlinks, text.substr(start, end - start));
        start = end + 1;
        // Steps over the LF of a CR LF pair, so the pair counts as one line end.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

} // namespace veltrane

namespace veltrane {

void FillInlinkRows(StringTable& inlinks, const std::vector<std::string>& pages) {
    RepaintGuard suspension(inlinks);
    inlinks.Reset();
    for (const std::string& page : pages)
        inlinks.AddResultRow({page});
}

} // namespace veltrane
