#pragma once

#include "core/CountText.h"

#include <string>
#include <string_view>

namespace veltrane {

// Asks the PageRank service at host (host[:port]) for the page's figure: one or two
// characters, or "0" for every failure and unusable answer.
AuthorityFigure GetPageRank(std::string_view host, std::string_view url);

struct PageRankReply final {
    AuthorityFigure figure; // as GetPageRank gives it
    std::string failure; // why the service gave no answer of its own; empty when it did
};

// GetPageRank, with the reason when the service was unreachable, refused the query or
// answered something other than its "Rank_" line. An empty 2xx answer is the service's
// word for a page it does not know: "0", no failure.
PageRankReply AskPageRank(std::string_view host, std::string_view url);

} // namespace veltrane
