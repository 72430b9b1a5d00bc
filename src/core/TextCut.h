#pragma once

// Marker cutters used by every page scraper. Each consumes the caller's buffer from the
// front; markers match without regard to ASCII letter case, and the pieces handed back
// keep the page's own case.

#include <string>
#include <string_view>

namespace veltrane {

// Cuts from the start marker (or the alternative start marker when that lies strictly
// before it) through the end marker. Afterwards the buffer holds what follows the end
// marker. Start marker missing: block and buffer empty, false. End marker missing:
// empty block, buffer from the block start on, true.
bool TakeBlock(std::string& buffer, std::string& block, std::string_view startMarker, std::string_view endMarker,
               std::string_view altStartMarker = {});

// Takes what lies strictly between the markers; afterwards the buffer begins with the
// end marker. Start marker missing: piece and buffer empty, false. End marker missing:
// empty piece, buffer holds everything after the start marker, true.
bool TakeBetween(std::string& buffer, std::string& between, std::string_view startMarker,
                 std::string_view endMarker);

// Case-sensitive search for needle in text from the 1-based start position on; 0 when
// there is none or the needle is empty.
std::size_t FindFrom(std::string_view needle, std::string_view text, long long start);

} // namespace veltrane
