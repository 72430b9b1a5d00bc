#pragma once

// How the keyword table reads its count and PageRank cells: the averages and the typed
// outputs take a cell as a number by the same rules.

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrane {

// "1,234" gives 1234; -1 for anything that is not a count of at most 2147483647.
long long ParseCount(std::string_view text);

// A cell read as a signed 32-bit integer (leading blanks and a sign allowed), or nothing.
std::optional<std::int32_t> CellToInt(std::string_view text);

} // namespace veltrane
