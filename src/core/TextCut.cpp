/*
 * Cuts pieces out of a page buffer with the case-blind search and shortens the buffer as it goes,
 * so repeated calls walk through the page. A false result means the start marker is gone and ends
 * such a loop; true with an empty piece can also mean a missing end marker.
 */
#include "core/TextCut.h"

#include "core/Text.h"

namespace veltrane {

bool TakeBlock(std::string& buffer, std::string& block, std::string_view startMarker, std::string_view endMarker,
               std::string_view altStartMarker) {
    std::size_t s = PosNoCase(startMarker, buffer);
    if (!altStartMarker.empty()) {
        std::size_t s2 = PosNoCase(altStartMarker, buffer);
        // When the main marker is missing, s is 0 and this test fails, so the alternative marker
        // cannot open a block alone.
        if (s2 > 0 && s2 < s) s = s2;
    }
    if (s == 0) {
        block.clear();
        buffer.clear();
        return false;
    }
    buffer.erase(0, s - 1);
    std::size_t e = PosNoCase(endMarker, buffer);
    if (e > 0) {
        // For "<b>x</b>y" and the end marker "</b>", e is 5 and end is 8: the block takes eight
        // bytes and "y" stays.
        std::size_t end = e - 1 + endMarker.size();
        block.assign(buffer, 0, end);
        buffer.erase(0, end);
    } else {
        block.clear();
    }
    return true;
}

bool TakeBetween(std::string& buffer, std::string& between, std::string_view startMarker,
                 std::string_view endMarker) {
    std::size_t s = PosNoCase(startMarker, buffer);
    if (s == 0) {
        between.clear();
        buffer.clear();
        return false;
    }
    buffer.erase(0, s - 1 + startMarker.size());
    std::size_t e = PosNoCase(endMarker, buffer);
    if (e > 0) {
        between.assign(buffer, 0, e - 1);
        buffer.erase(0, e - 1);
    } else {
        between.clear();
    }
    return true;
}

std::size_t FindFrom(std::string_view needle, std::string_view text, long long start) {
    if (needle.empty()) return 0;
    if (start < 1) start = 1;
    if (start > static_cast<long long>(text.size())) return 0;
    auto p = text.find(needle, static_cast<std::size_t>(start - 1));
    return p == std::string_view::npos ? 0 : p + 1;
}

} // namespace veltrane
