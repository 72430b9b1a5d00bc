#pragma once

#include <string>
#include <string_view>

// Asks the PageRank service (host from ServiceHosts) for the page's figure: one or two
// characters, or "0" for every failure and unusable answer.
std::string GetPageRank(std::string_view url);
