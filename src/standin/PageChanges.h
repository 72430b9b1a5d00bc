#pragma once

// Linking pages changed on request, so that two checks of the same list can differ as a
// site's links do between two weeks: GET /standin/change?page=URL&to=CHANGE, where CHANGE is
//   nolink      the link's text stays, its anchor goes (Link Not Found)
//   nofollow    the anchor gains rel="nofollow"
//   text:WORDS  the anchor's content becomes WORDS (percent-encoded)
//   notfound    the page answers 404
//   restore     the page is generated again as it was
// Changes last until the server stops.

#include "standin/Content.h"
#include "standin/Routes.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::standin {

class PageChanges final {
public:
    explicit PageChanges(Seed seed) : seed_(seed) {}

    // The reply to a change request (query of /standin/change).
    Reply Request(std::string_view query);
    // Applies the change of the page at hostPort + target, if any, to its generated reply.
    void Apply(std::string_view hostPort, std::string_view target, Reply& reply) const;

private:
    Seed seed_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> changes_; // by StableUrlKey
};

} // namespace veltrane::standin
