#pragma once

// The link-detail columns of a checked page as the table shows them, by name, for tests
// that state what each column says.

#include "core/CheckedLink.h"

#include <string>

namespace veltrane {

struct DetailCells {
    std::string httpStatus;
    std::string finalUrl;
    std::string rel;
    std::string robots;
    std::string linkType;
    std::string anchorText;
};

inline DetailCells Shown(const LinkFacts& facts) {
    const std::vector<std::string> cells = LinkFactCells(facts);
    return {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
}

inline bool IsEmpty(const DetailCells& d) {
    return d.httpStatus.empty() && d.finalUrl.empty() && d.rel.empty() && d.robots.empty() && d.linkType.empty() &&
           d.anchorText.empty();
}

} // namespace veltrane
