/*
 * Answers the PageRank figure of a page from one of three sources behind a common interface,
 * chosen once by the factory at the end. The toolbar source asks per page, the disk source looks
 * in a table, and the Open PageRank source gathers registrable domains into batches shared between
 * threads. In that last one, announced domains wait in a queue until some thread needs a figure,
 * and that thread sends the request for the others too. Each source also reports how it fared,
 * which becomes the run's failure message.
 */
#include "net/Authority.h"

#include "core/UrlHelpers.h"
#include "net/OpenPageRank.h"
#include "net/PageRank.h"
#include "net/RegistrableDomain.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace veltrane {

namespace {

// One request per page to the toolbar query service; "0" for every failure, as always, and
// each failure counted.
class ToolbarLookup final : public AuthorityLookup {
public:
    explicit ToolbarLookup(std::string host) : host_(std::move(host)), tally_("PageRank service (" + host_ + ")") {}
    AuthorityFigure PageRankOf(const std::string& pageUrl) override {
        PageRankReply reply = AskPageRank(host_, pageUrl);
        if (reply.failure.empty())
            tally_.Answered();
        else
            tally_.Failed(reply.failure);
        return std::move(reply.figure);
    }
    std::optional<SourceFailure> Outcome() const override { return tally_.Failure(); }

private:
    // Must stay declared before tally_: members are initialized in this order, and the name given
    // to tally_ is built from host_.
    const std::string host_;
    SourceTally tally_;
};

// One figure per registrable domain for the run. The first thread that needs a domain
// nobody has asked for yet sends a batch: that domain and the other announced ones, up to
// the service's limit. Threads that need a domain of a batch in flight wait for it.
class OpenPageRankLookup final : public AuthorityLookup {
public:
    OpenPageRankLookup(std::string baseUrl, std::string key, ServiceTransport transport)
        : baseUrl_(std::move(baseUrl)), key_(std::move(key)), transport_(std::move(transport)) {}

    // Domains already in the map are skipped whatever their state, so a second page of the same
    // domain neither queues it twice nor resets a figure already known.
    void Expect(const std::vector<std::string>& pageUrls) override {
        std::lock_guard lock(mutex_);
        for (const std::string& url : pageUrls) {
            const std::string domain = RegistrableDomain(HostOfUrl(url));
            if (domain.empty() || domains_.count(domain)) continue;
            domains_[domain] = {};
            waiting_.push_back(domain);
        }
    }

    AuthorityFigure PageRankOf(const std::string& pageUrl) override {
        const std::string domain = RegistrableDomain(HostOfUrl(pageUrl));
        if (domain.empty()) return {};
        std::unique_lock lock(mutex_);
        // Each pass looks at the domain's state anew: Known returns, Asking waits, Waiting makes
        // this thread send a batch. After its own batch the thread goes round once more and finds
        // the domain Known.
        for (;;) {
            // Creates a Waiting entry for a domain that was not announced, so calling Expect first
            // is optional.
            Entry& entry = domains_[domain];
            if (entry.state == State::Known) return entry.figure;
            if (entry.state == State::Asking) {
                // notify_all wakes the waiters of every batch, not just the one that finished, so
                // the state has to be checked again after waking.
                answered_.wait(lock);
                continue;
            }
            std::vector<std::string> batch = TakeBatch(domain);
            // The request runs without the lock, so that other threads can read known figures or
            // send batches of their own meanwhile. AskBatch also locks mutex_ itself, and holding
            // it here would deadlock.
            lock.unlock();
            OpenPageRankBatch answer = AskBatch(batch);
            lock.lock();
            // Every domain of the batch becomes Known, even after a failure or when the answer
            // leaves it out. Otherwise threads waiting for it would never go on; as a result, a
            // failed domain is not asked again in this run.
            for (const std::string& asked : batch) {
                Entry& e = domains_[asked];
                e.state = State::Known;
                const auto found = answer.figures.find(asked);
                e.figure = AuthorityFigureOf(found == answer.figures.end() ? std::string() : found->second);
            }
            // A batch that was skipped because the key had been refused earlier counts as failed
            // too, with an empty reason.
            if (answer.failure.empty() && !answer.keyRefused)
                tally_.Answered();
            else
                tally_.Failed(answer.failure);
            if (answer.keyRefused) keyRefused_ = true;
            answered_.notify_all();
        }
    }

    std::optional<SourceFailure> Outcome() const override { return tally_.Failure(); }

private:
    // An entry moves from Waiting to Asking to Known and never back. Only the thread that set
    // Asking sends the request for it.
    enum class State { Waiting, Asking, Known };
    struct Entry {
        State state = State::Waiting;
        AuthorityFigure figure; // empty: the service could not tell
    };

    // Under the lock: the domain first, then announced domains nobody has asked for.
    std::vector<std::string> TakeBatch(const std::string& domain) {
        std::vector<std::string> batch{domain};
        // Marked before the queue is read: an announced domain is still in waiting_ itself and
        // would otherwise be taken a second time.
        domains_[domain].state = State::Asking;
        while (batch.size() < kOpenPageRankBatch && !waiting_.empty()) {
            std::string next = std::move(waiting_.front());
            waiting_.pop_front();
            Entry& entry = domains_[next];
            // Queue entries are not removed when their domain is asked for directly, so stale ones
            // are dropped here.
            if (entry.state != State::Waiting) continue;
            entry.state = State::Asking;
            batch.push_back(std::move(next));
        }
        return batch;
    }

    OpenPageRankBatch AskBatch(const std::vector<std::string>& batch) {
        OpenPageRankBatch refused;
        {
            // Held only for reading the flag. A batch already past this check when another one is
            // refused still sends its request.
            std::lock_guard lock(mutex_);
            if (keyRefused_) { // the failure was reported once; ask no more
                refused.keyRefused = true;
                return refused;
            }
        }
        if (key_.empty()) {
            refused.failure = "no key (set it in Settings... or " +
                              std::string(KeyVariable(KeyedService::OpenPageRank)) + ")";
            // Treated like a refused key, so that later batches stop at the check above instead of
            // repeating this reason.
            refused.keyRefused = true;
            return refused;
        }
        FetchRequest request;
        request.url = OpenPageRankRequestUrl(baseUrl_, batch);
        request.headers = {{"API-OPR", key_}, {"Accept", "application/json"}};
        const ServiceReply reply = CallService(request, transport_);
        if (!reply.failure.empty()) {
            // The reason ends up in the run's failure message, so it passes through MaskKey first,
            // as does the parser's reason below.
            refused.failure = MaskKey(reply.failure, key_);
            // Only 401 and 403 stop further requests; after another failure, such as a 500, the
            // next batch is still sent.
            refused.keyRefused = reply.status == 401 || reply.status == 403;
            return refused;
        }
        OpenPageRankBatch answer = ParseOpenPageRankAnswer(reply.body, batch);
        answer.failure = MaskKey(answer.failure, key_);
        return answer;
    }

    const std::string baseUrl_;
    const std::string key_;
    const ServiceTransport transport_;
    // Guards domains_, waiting_ and keyRefused_. The three members above are const and are read
    // without it.
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::unordered_map<std::string, Entry> domains_;
    std::deque<std::string> waiting_;
    SourceTally tally_{std::string(ServiceName(KeyedService::OpenPageRank))};
    bool keyRefused_ = false;
};

// Figures from the domain ranks on disk. Without them every cell stays empty (a missing
// figure, not a 0) and the run says once how to get them.
class DomainRanksLookup final : public AuthorityLookup {
public:
    DomainRanksLookup(std::shared_ptr<const DomainRankTable> ranks, std::string failure)
        : ranks_(std::move(ranks)), failure_(std::move(failure)) {}
    AuthorityFigure PageRankOf(const std::string& pageUrl) override {
        return ranks_ ? DomainRankFigureOf(*ranks_, pageUrl) : AuthorityFigure{};
    }
    std::optional<SourceFailure> Outcome() const override {
        // Having the table is the whole condition: a page missing from it is not a failure, while
        // no table is one even if no figure was asked for.
        if (ranks_) return std::nullopt;
        SourceFailure missing;
        missing.source = "Common Crawl";
        missing.reason = (failure_.empty() ? std::string("no domain ranks imported") : failure_) + "; " +
                         std::string(kGetRanksHint);
        return missing;
    }

private:
    const std::shared_ptr<const DomainRankTable> ranks_;
    const std::string failure_;
};

} // namespace

// Keeps two cases apart: an address without a host gives an empty figure, and a domain missing
// from the table gives "0". The table is searched by the reversed registrable domain, so pages on
// different subdomains of one domain share a figure.
AuthorityFigure DomainRankFigureOf(const DomainRankTable& ranks, const std::string& pageUrl) {
    const std::string host = HostOfUrl(pageUrl);
    if (host.empty()) return {};
    const auto rank = ranks.Find(ReversedDomain(RegistrableDomain(host)));
    return AuthorityFigureOf(rank ? std::to_string(rank->figure) : std::string("0"));
}

std::string AuthorityLookup::Failure() const {
    const std::optional<SourceFailure> failure = Outcome();
    return failure ? failure->Message() : std::string();
}

// The Open PageRank key is fetched only when that source is chosen, and kept for the life of the
// lookup, so a key changed later takes effect with the next lookup. Any source other than the two
// tested falls through to the toolbar service.
std::unique_ptr<AuthorityLookup> MakeAuthorityLookup(const ServiceSources& sources, const std::string& pageRankHost,
                                                     const KeyProvider& keys, ServiceTransport transport,
                                                     std::shared_ptr<const DomainRankTable> ranks,
                                                     std::string ranksFailure) {
    if (sources.authority == AuthoritySource::CommonCrawl)
        return std::make_unique<DomainRanksLookup>(std::move(ranks), std::move(ranksFailure));
    if (sources.authority == AuthoritySource::OpenPageRank)
        return std::make_unique<OpenPageRankLookup>(sources.openPageRankUrl, keys.Key(KeyedService::OpenPageRank),
                                                    std::move(transport));
    return std::make_unique<ToolbarLookup>(pageRankHost);
}

} // namespace veltrane
