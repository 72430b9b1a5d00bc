/*
 * Writes a rank run's result pages to three tables and reads them back, whole by run or for one
 * phrase and market across earlier runs. A slot row carries the phrase and market; result and
 * feature rows refer to it by run and by a slot column holding its seq. Reading takes two steps:
 * the slot rows are fetched and their query finished, then AttachRows fills organic and features
 * through a map from seq to the RankSerp being built. That map holds bare pointers, so the objects
 * behind them must not move until it returns.
 */
#include "store/RankRows.h"

#include "store/HistoryRows.h"
#include "store/HistorySchema.h"

#include <map>
#include <optional>

namespace veltrane {

namespace {

// Fits a list into one text column: a.com and b.com become a.com, a newline, b.com. SplitLines
// gives the same list back as long as no entry is empty or itself holds a newline.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Empty text gives an empty list. For a.com, newline, b.com the first cut is 0 to 5 and start
// moves to 6; no further newline is found, so end becomes 11, the second cut is 6 to 11, and start
// at 12 ends the loop.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void InsertSerp(const HistoryConnection& db, long long run, long long seq, const RankSerp& serp) {
    // The market goes in twice: whole as Text(), which SelectEarlierRankSerps compares, and in
    // parts, from which SerpOfSlot rebuilds it. An empty location is stored as NULL and read back
    // as empty.
    db.Run(QStringLiteral("INSERT INTO history_rank_slots (run, seq, phrase, market, country, language, device, "
                          "location) VALUES (:run, :seq, :phrase, :market, :country, :language, :device, :location)"),
           {{":run", run},
            {":seq", seq},
            {":phrase", RowTextValue(serp.phrase)},
            {":market", RowTextValue(serp.market.Text())},
            {":country", RowTextValue(serp.market.country)},
            {":language", RowTextValue(serp.market.language)},
            {":device", RowTextValue(serp.market.device)},
            {":location", serp.market.location.empty() ? NullText() : RowTextValue(serp.market.location)}},
           "storing a phrase's market");
    // The position is the result's own, not its index in the list, so gaps in the numbering
    // survive; AttachRows sorts by it.
    for (const RankOrganicResult& result : serp.organic)
        db.Run(QStringLiteral("INSERT INTO history_rank_results (run, slot, position, url, title, host) VALUES (:run, "
                              ":slot, :position, :url, :title, :host)"),
               {{":run", run},
                {":slot", seq},
                {":position", result.position},
                {":url", RowTextValue(result.url)},
                {":title", RowTextValue(result.title)},
                {":host", RowTextValue(result.host)}},
               "storing a result");
    for (const RankFeatureHolders& feature : serp.features)
        db.Run(QStringLiteral("INSERT INTO history_rank_features (run, slot, feature, holders) VALUES (:run, :slot, "
                              ":feature, :holders)"),
               {{":run", run},
                {":slot", seq},
                {":feature", SerpFeatureCode(feature.feature)},
                {":holders", RowTextValue(JoinLines(feature.holders))}},
               "storing a feature");
}

// The results and features of the run's slots, into them by their seq; one slot alone
// when only is given.
void AttachRows(const HistoryConnection& db, long long run, std::map<long long, RankSerp*>& slotMap,
                std::optional<long long> only = std::nullopt) {
    // The same condition is put into both queries below at %1, and its binding is added to keys
    // only along with it, so that placeholders and bindings match.
    const QString onlySlot = only ? QStringLiteral(" AND slot = :slot") : QString();
    std::vector<Binding> keys = {{":run", run}};
    if (only) keys.emplace_back(QStringLiteral(":slot"), *only);
    QSqlQuery results = db.Run(QStringLiteral("SELECT slot, position, url, title, host FROM history_rank_results "
                                              "WHERE run = :run%1 ORDER BY slot, position")
                                   .arg(onlySlot),
                               keys, "reading results");
    // Rows come in order of position, so appending leaves each organic list sorted. A row whose
    // slot is not in the map is passed over.
    while (results.next()) {
        const auto slot = slotMap.find(results.value(0).toLongLong());
        if (slot == slotMap.end()) continue;
        slot->second->organic.push_back({results.value(1).toInt(), TextOfValue(results.value(2)),
                                         TextOfValue(results.value(3)), TextOfValue(results.value(4))});
    }
    // Finished before the features are asked for, since the connection may hold only one open
    // result.
    results.finish();
    QSqlQuery features = db.Run(QStringLiteral("SELECT slot, feature, holders FROM history_rank_features WHERE run = "
                                               ":run%1 ORDER BY slot, feature")
                                    .arg(onlySlot),
                                keys, "reading features");
    while (features.next()) {
        const auto slot = slotMap.find(features.value(0).toLongLong());
        const auto feature = SerpFeatureOfCode(features.value(1).toLongLong());
        // A feature a later program added is not one this program can show.
        if (slot == slotMap.end() || !feature) continue;
        slot->second->features.push_back({*feature, SplitLines(TextOfValue(features.value(2)))});
    }
    features.finish();
}

// Takes five columns from first on, in the order phrase, country, language, device, location; a
// SELECT that feeds it must keep that order. Results and features stay empty until AttachRows.
RankSerp SerpOfSlot(const QSqlQuery& row, int first) {
    RankSerp serp;
    serp.phrase = TextOfValue(row.value(first));
    serp.market.country = TextOfValue(row.value(first + 1));
    serp.market.language = TextOfValue(row.value(first + 2));
    serp.market.device = TextOfValue(row.value(first + 3));
    serp.market.location = row.value(first + 4).isNull() ? std::string() : TextOfValue(row.value(first + 4));
    return serp;
}

} // namespace

// With firstSeq 10, three pages get seq 10, 11 and 12, so the next call for this run must start at
// 13.
void InsertRankSerps(const HistoryConnection& db, long long run, long long firstSeq, const std::vector<RankSerp>& serps) {
    for (std::size_t i = 0; i < serps.size(); ++i)
        InsertSerp(db, run, firstSeq + static_cast<long long>(i), serps[i]);
}

std::vector<RankSerp> SelectRankSerps(const HistoryConnection& db, long long run) {
    // Read whole first: a PostgreSQL connection holds one result at a time.
    std::vector<std::pair<long long, RankSerp>> read;
    QSqlQuery slotQuery = db.Run(QStringLiteral("SELECT seq, phrase, country, language, device, location FROM "
                                            "history_rank_slots WHERE run = :run ORDER BY seq"),
                             {{":run", run}}, "reading a rank run");
    while (slotQuery.next())
        read.emplace_back(slotQuery.value(0).toLongLong(), SerpOfSlot(slotQuery, 1));
    slotQuery.finish();
    std::vector<RankSerp> serps;
    // Needed for more than speed: bySeq keeps the address of each element as it is added, and a
    // reallocation would leave the earlier ones dangling.
    serps.reserve(read.size());
    std::map<long long, RankSerp*> bySeq;
    for (auto& [seq, serp] : read)
        bySeq[seq] = &serps.emplace_back(std::move(serp));
    AttachRows(db, run, bySeq);
    return serps;
}

// Finds the slots first, then loads each with two queries of its own through AttachRows, so the
// cost grows with the number of earlier runs.
std::vector<StoredRankSerp> SelectEarlierRankSerps(const HistoryConnection& db, const std::string& phrase,
                                                   const RankMarket& market, long long before,
                                                   const QVariant& rankKind, const QVariant& completeState) {
    std::vector<std::pair<long long, long long>> found; // run, seq
    QSqlQuery slotQuery = db.Run(
        QStringLiteral("SELECT s.run, s.seq FROM history_rank_slots s JOIN history_runs r ON r.id = s.run WHERE "
                       "s.phrase = :phrase AND s.market = :market AND s.run < :before AND r.kind = :kind AND "
                       "r.state = :complete ORDER BY s.run DESC, s.seq"),
        {{":phrase", RowTextValue(phrase)},
         {":market", RowTextValue(market.Text())},
         {":before", before},
         {":kind", rankKind},
         {":complete", completeState}},
        "finding earlier rank runs");
    while (slotQuery.next())
        found.emplace_back(slotQuery.value(0).toLongLong(), slotQuery.value(1).toLongLong());
    slotQuery.finish();
    std::vector<StoredRankSerp> earlier;
    earlier.reserve(found.size());
    // The query sorts by run downwards and then by seq, so the slots of a run stand together and
    // its lowest seq wins: found as (9, 4), (9, 7), (5, 2), the pairs give run 9 from slot 4 and
    // run 5 from slot 2.
    for (const auto& [run, seq] : found) {
        // A run asks a phrase in a market once; a second slot of it would say nothing new.
        if (!earlier.empty() && earlier.back().run == run) continue;
        StoredRankSerp& stored = earlier.emplace_back();
        stored.run = run;
        // Taken from the arguments, as the query matched on them and selects only run and seq.
        stored.serp.phrase = phrase;
        stored.serp.market = market;
        std::map<long long, RankSerp*> one = {{seq, &stored.serp}};
        AttachRows(db, run, one, seq);
    }
    return earlier;
}

} // namespace veltrane
