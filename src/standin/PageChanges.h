#pragma once

// Linking pages changed on request, so that two checks of the same list can differ as a
// site's links do between two weeks: GET /standin/change?page=URL&to=CHANGE, where CHANGE is
//   nolink      the link's text stays, its anchor goes (Link Not Found)
//   nofollow    the anchor gains rel="nofollow"
//   text:WORDS  the anchor's content becomes WORDS (percent-encoded)
//   notfound    the page answers 404
//   restore     the page is generated again as it was
// Changes last until the server stops. A page this server does not serve (another host, a
// port it does not listen on, a page of another kind) is refused with 400 and the reason, and
// so is a change of the link on a page that holds none: a change that could never show is
// a mistake to say at once.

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

    // The reply to a change request (query of /standin/change) that came to servedPort.
    Reply Request(std::string_view query, int servedPort);
    // Applies the change of the page at hostPort + target, if any, to its generated reply.
    void Apply(std::string_view hostPort, std::string_view target, Reply& reply) const;

private:
    Seed seed_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> changes_; // by StableUrlKey
};

} // namespace veltrane::standin
