#pragma once

// Where the PageRank column comes from: the toolbar query service (one request per page,
// "0" for every failure), Open PageRank (one figure per registrable domain, asked in
// batches and kept for the run) or a web graph's domain ranks on disk (no request at all).
// The keyword worker and the link checks hold one lookup per run; it may be called from
// many threads at once.

#include "core/CountText.h"
#include "core/DomainRanks.h"
#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"
#include "core/SourceTally.h"
#include "net/ServiceCall.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

class AuthorityLookup {
public:
    virtual ~AuthorityLookup() = default;
    // The PageRank figure of a page: "0" for a page the service does not know; the empty
    // text without a value when the service could not answer (shown as a missing figure).
    virtual AuthorityFigure PageRankOf(const std::string& pageUrl) = 0;
    // Announces pages that will be asked for, so that one request covers many of them.
    // Sends nothing itself.
    virtual void Expect(const std::vector<std::string>& pageUrls) { (void)pageUrls; }
    // How the service fared over the run: nothing while every request was answered.
    virtual std::optional<SourceFailure> Outcome() const = 0;
    // "Open PageRank: <reason>" for the first failure of the run; empty while none.
    std::string Failure() const;
};

// pageRankHost: host[:port] of the toolbar service. The keys are read once, here. ranks:
// the domain ranks for the Common Crawl source; without them (none imported, or
// ranksFailure says why) every figure of that source stays empty.
std::unique_ptr<AuthorityLookup> MakeAuthorityLookup(const ServiceSources& sources, const std::string& pageRankHost,
                                                     const KeyProvider& keys, ServiceTransport transport = {},
                                                     std::shared_ptr<const DomainRankTable> ranks = nullptr,
                                                     std::string ranksFailure = {});

// The figure of a page from domain ranks: the figure of its registrable domain, "0" for a
// domain the ranks do not hold, empty for an address without a host.
AuthorityFigure DomainRankFigureOf(const DomainRankTable& ranks, const std::string& pageUrl);

// How to get the ranks, for the message of a run that has none.
inline constexpr const char* kGetRanksHint =
    "get them with 'veltrane ranks download' or Download ranks... in Settings";

} // namespace veltrane
