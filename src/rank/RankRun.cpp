/*
 * Runs every phrase and market pair as a numbered slot on a pool of threads and joins the slots in
 * input order. RunRanks hands out slot numbers through an atomic counter and RankSlot pages one
 * slot to its end. Each thread writes just the elements it drew from the presized slots vector, so
 * no lock guards the results. ApplyPastRanks is a separate step on finished rows.
 */
#include "rank/RankRun.h"

#include "rank/RankPositions.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

// A slot cut short by a stop has neither done nor failure set, yet its requests still count.
struct SlotResult {
    bool done = false;
    std::vector<RankRow> rows;
    RankSerp serp;
    std::string failure;
    std::size_t requests = 0;
};

// One phrase in one market, page after page until nothing more is needed.
SlotResult RankSlot(const RankPlan& plan, const std::string& phrase, const RankMarket& market,
                    RankSearchClient& client, const std::atomic<bool>& stop) {
    SlotResult slot;
    RankPositions positions(plan.domains, plan.depth);
    while (!positions.Done()) {
        if (stop.load()) return slot;
        RankPage page = client.Page({phrase, market, positions.PagesRead()});
        ++slot.requests;
        if (page.Failed()) {
            // PagesRead counts from 0 and has not moved for the failed page, so a failure on the
            // first one reads "page 1".
            slot.failure = page.failure + " (\"" + phrase + "\" in " + market.Text() + ", page " +
                           std::to_string(positions.PagesRead() + 1) + ")";
            return slot;
        }
        positions.AddPage(page);
    }
    slot.serp = positions.Serp(phrase, market);
    slot.rows = positions.Rows(phrase, market);
    slot.done = true;
    return slot;
}

} // namespace

std::size_t MostRankRequests(const RankPlan& plan) {
    return plan.phrases.size() * plan.markets.size() * static_cast<std::size_t>(PagesForDepth(plan.depth));
}

RankOutcome RunRanks(const RankPlan& plan, RankSearchClient& client, const std::atomic<bool>& stop,
                     const std::function<void(std::size_t, std::size_t)>& progress) {
    const std::size_t total = plan.phrases.size() * plan.markets.size();
    std::vector<SlotResult> slots(total);
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::mutex progressMutex;
    // Each thread has one request in flight at a time, so the threads are the bound.
    auto work = [&] {
        for (;;) {
            if (stop.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= total) return;
            // Markets vary fastest: with 3 markets, slot 7 is phrase 7 / 3 = 2 and market 7 % 3 =
            // 1, both counted from 0.
            const std::string& phrase = plan.phrases[i / plan.markets.size()];
            slots[i] = RankSlot(plan, phrase, plan.markets[i % plan.markets.size()], client, stop);
            // Failed and stopped slots count as finished too. The lock is held through the
            // callback, so the counts reach it in rising order.
            std::lock_guard lock(progressMutex);
            ++finished;
            if (progress) progress(finished, total);
        }
    };
    // A concurrency below 1 counts as 1, and with no slots no thread starts.
    const std::size_t threads = std::min<std::size_t>(total, static_cast<std::size_t>(std::max(1, plan.concurrency)));
    std::vector<std::thread> pool;
    for (std::size_t k = 0; k < threads; ++k)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();

    RankOutcome outcome;
    for (SlotResult& slot : slots) {
        outcome.requests += slot.requests;
        if (!slot.failure.empty()) outcome.failures.push_back(std::move(slot.failure));
        if (!slot.done) continue;
        ++outcome.slotsDone;
        outcome.serps.push_back(std::move(slot.serp));
        std::move(slot.rows.begin(), slot.rows.end(), std::back_inserter(outcome.rows));
    }
    // A stop that arrives after every slot has completed or failed does not mark the run as
    // stopped.
    outcome.stopped = stop.load() && outcome.slotsDone + outcome.failures.size() < total;
    return outcome;
}

void ApplyPastRanks(std::vector<RankRow>& rows, const PastRanks& past) {
    if (!past) return;
    for (RankRow& row : rows) {
        const PastRank known = past(row.phrase, row.market, row.domain);
        row.best = known.best;
        row.previous = known.previous;
    }
}

} // namespace veltrane
