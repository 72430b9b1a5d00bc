/*
 * Takes the grid's overflow off the URL column alone and returns its present width when everything
 * fits.
 */
#include "keywords/Autofit.h"

#include <algorithm>
#include <numeric>

namespace veltrane {

int AutofitUrlColumnWidth(const std::vector<int>& columnWidths, int gridWidth, int margin) {
    if (static_cast<int>(columnWidths.size()) <= kUrlColumn) return kMinColumnWidth;
    const int urlWidth = columnWidths[kUrlColumn];
    const long long total = std::accumulate(columnWidths.begin(), columnWidths.end(), 0LL);
    const long long available = static_cast<long long>(gridWidth) - margin;
    if (total <= available) return urlWidth;
    // An overflow of 27 px takes off 26.
    const long long cut = 2 * ((total - available) / 2);
    // A column already under 10 px keeps its width rather than growing.
    return static_cast<int>(std::max<long long>(urlWidth - cut, std::min(urlWidth, kMinColumnWidth)));
}

} // namespace veltrane
