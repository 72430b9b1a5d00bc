#pragma once

// The typed rows of a run in the store's tables: written to the current schema, read from it
// or from a schema-1 store (which held display texts and enum ordinals).

#include "store/HistoryConnection.h"

#include <vector>

namespace veltrane {

// A text bound for a text column, in the stored form (StoredText.h): a run's own texts whole,
// a row's texts capped. A search for a row's text binds RowTextValue, as the row was written.
QVariant StoredValue(std::string_view text);
QVariant RowTextValue(std::string_view text);
// A text column of the current schema read back.
std::string TextOfValue(const QVariant& value);

// Rows continue the run's list from firstSeq; the caller holds the transaction.
void InsertLinkRows(const HistoryConnection& db, long long run, long long firstSeq, const std::vector<CheckedLink>& rows);
// Returns how many results the phrases held.
long long InsertPhrases(const HistoryConnection& db, long long run, long long firstSeq,
                        const std::vector<PhraseResults>& phrases);

std::vector<CheckedLink> SelectLinkRows(const HistoryConnection& db, long long run);
// Each row's URL and status (none: never checked) to row, in order.
void SelectLinkRowStatuses(const HistoryConnection& db, long long run, const LinkRowStatusSink& row);
std::vector<PhraseResults> SelectPhrases(const HistoryConnection& db, long long run);

// The same from schema-1 tables named prefix + "links" / "phrases" / "results".
std::vector<CheckedLink> SelectSchemaOneLinkRows(const HistoryConnection& db, const QString& prefix, long long run);
std::vector<PhraseResults> SelectSchemaOnePhrases(const HistoryConnection& db, const QString& prefix, long long run);

// A schema-1 average cell ("<b>1,234</b>", "<b></b>" for 0) as its number.
std::optional<std::int64_t> SchemaOneAverage(const QVariant& cell);

} // namespace veltrane
