#pragma once

// The link checks, event-driven: a new download starts the moment one ends, up to the
// worker count in flight and at most perHost on one host. The decisions are the deep link
// table's: the same-domain rule in row order, CheckPage on each page, rows in list order.
// Check List and the commands run it; a list of any length streams through, since only a
// window of rows around the ones in flight is held.

#include "core/CheckedLink.h"
#include "deeplink/PageCheck.h"
#include "net/Fetch.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace veltrane {

struct LinkCheckSettings {
    int workers = 50;
    int perHost = 2;
    bool sameDomainRule = true;
    // Rows after this many are listed but never checked.
    std::size_t checkLimit = std::numeric_limits<std::size_t>::max();
    std::string siteRoot; // SiteRootOf the analysed site
    bool details = false;
    std::uint32_t receiveTimeoutMs = 5000;
    // A 429 or 503 answer is asked again at most this often, after its Retry-After (capped)
    // or the default wait.
    int maxRetries = 2;
    std::chrono::milliseconds maxRetryAfter{30000};
    std::chrono::milliseconds defaultRetryAfter{1000};
};

class LinkCheckEngine final {
public:
    using Source = std::function<bool(std::string& url)>; // the next page; false at the end
    using Sink = std::function<void(CheckedLink&& row)>;  // rows in list order, one at a time
    using Fetcher = std::function<FetchResponse(const FetchRequest& request)>;
    // Called now and then with the rows read and the rows done so far.
    using ProgressCallback = std::function<void(std::size_t read, std::size_t done, bool sourceDone)>;

    LinkCheckEngine(LinkCheckSettings settings, Fetcher fetch, PageRankFetcher pageRank);

    // Checks every page the source gives and hands each row to the sink in order, from the
    // calling thread. stop: no new download starts and the rows not yet checked come out
    // unchecked; cancel: transfers in flight end too and their rows come out unchecked.
    // Returns the number of rows written. An exception from the sink ends the run as a
    // stop does and is thrown on.
    std::size_t Run(const Source& source, const Sink& sink, const std::atomic<bool>& stop,
                    const std::atomic<bool>& cancel, const ProgressCallback& progress = {});

private:
    LinkCheckSettings settings_;
    Fetcher fetch_;
    PageRankFetcher pageRank_;
};

// The wait a Retry-After value asks for (seconds, or an HTTP date), capped; fallback when it
// is missing or unreadable.
std::chrono::milliseconds RetryDelay(const std::string& retryAfter, std::chrono::milliseconds cap,
                                     std::chrono::milliseconds fallback);

// "host:port" in lower case, the key of the per-host limit ("" for an address without one).
std::string HostKeyOf(const std::string& url);

} // namespace veltrane
