#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Asks the PageRank service at host (host[:port]) for the page's figure: one or two
// characters, or "0" for every failure and unusable answer.
std::string GetPageRank(std::string_view host, std::string_view url);

} // namespace veltrane
