#pragma once

// A rank run's phrases and markets in the store's tables (schema 4 on): each slot, its
// counted organic results and its features.

#include "core/RankSerp.h"
#include "store/HistoryConnection.h"

#include <vector>

namespace veltrane {

// Slots continue the run's list from firstSeq; the caller holds the transaction.
void InsertRankSerps(const HistoryConnection& db, long long run, long long firstSeq, const std::vector<RankSerp>& serps);
std::vector<RankSerp> SelectRankSerps(const HistoryConnection& db, long long run);
// The phrase in the market in runs of rankKind in completeState before the run, newest first.
std::vector<StoredRankSerp> SelectEarlierRankSerps(const HistoryConnection& db, const std::string& phrase,
                                                   const RankMarket& market, long long before,
                                                   const QVariant& rankKind, const QVariant& completeState);

} // namespace veltrane
