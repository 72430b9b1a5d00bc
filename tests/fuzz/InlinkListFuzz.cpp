// The inlink export and the page that links to it. Each listed address starts with
// "http://", holds no tab or line break, occurs in the export in list order, and at most one
// comes from each line; an export without "http://" lists nothing. The export address cut
// from a page stands in it between the two markers, with no end marker inside.

#include "FuzzCheck.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/InlinkList.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace veltrane;

namespace {

constexpr std::string_view kExportStart = "Export first 1000 results to <a href=\"";
constexpr std::string_view kExportEnd = "\">TSV";

std::size_t LineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += c == '\r' || c == '\n';
    return count;
}

void CheckInlinkList(std::string_view text) {
    StringTable inlinks(3, 2);
    inlinks.SetCell(0, 1, "left over from the last run");
    FillInlinkList(inlinks, text);
    if (!fuzz::Contains(text, "http://")) {
        FUZZ_CHECK(inlinks.IsEmpty());
        return;
    }
    FUZZ_CHECK(static_cast<std::size_t>(inlinks.RowCount() - 1) <= LineBreaks(text) + 1);
    std::size_t at = 0;
    for (int row = 1; row < inlinks.RowCount(); ++row) {
        const std::string& address = inlinks.Cell(0, row);
        if (row == 1 && inlinks.IsEmpty()) break;
        FUZZ_CHECK(address.starts_with("http://") && address.size() > 7);
        FUZZ_CHECK(address.find_first_of("\t\r\n") == std::string::npos);
        at = text.find(address, at);
        FUZZ_CHECK(at != std::string_view::npos);
        // The next address comes from a later line.
        at = text.find_first_of("\r\n", at);
        if (at == std::string_view::npos) FUZZ_CHECK(row == inlinks.RowCount() - 1);
    }
}

void CheckExportAddress(std::string_view page) {
    const std::string address = ExportAddressOf(page);
    if (address.empty()) return;
    FUZZ_CHECK(PosNoCase(std::string(kExportStart) + address + std::string(kExportEnd), page) > 0);
    FUZZ_CHECK(PosNoCase(kExportEnd, address) == 0);
}

void CheckSearchRequest(std::string_view boxText) {
    const std::string request = InlinkSearchRequest("127.0.0.1:8180", boxText);
    FUZZ_CHECK(request.starts_with("http://127.0.0.1:8180/search?p="));
    FUZZ_CHECK(request.ends_with("&fr=sfp&bwm=i"));
    // Whatever was typed travels encoded: nothing in the address needs escaping.
    for (const char c : request)
        FUZZ_CHECK(c > 32 && c < 127 && c != '"' && c != '<' && c != '>' && c != '#' && c != ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    CheckInlinkList(text);
    CheckExportAddress(text);
    // The same bytes inside the page the export link normally sits in.
    CheckExportAddress(std::string("<p>") + std::string(kExportStart) + std::string(text));
    CheckSearchRequest(text);
    return 0;
}
