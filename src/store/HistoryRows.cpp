/*
 * Moves the rows of link runs and phrase runs between typed values and the history tables, in both
 * directions. The writers number rows upward from a caller's firstSeq, and the readers sort by
 * those numbers, so order survives the round trip. In the current schema row text is capped and
 * encoded by RowTextValue and decoded by TextOfValue, while the schema-1 readers take text as it
 * lies. Both generations of readers yield the same types, which lets MigrateFromSchemaOne pass
 * what it reads straight to InsertLinkRows and InsertPhrases. Nothing here opens a transaction
 * through InTransaction, so a caller that needs several statements to stand or fall together must
 * do so.
 */
#include "store/HistoryRows.h"

#include "core/CountText.h"
#include "store/HistorySchema.h"
#include "store/StoredText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace veltrane {

namespace {

// Rows per INSERT statement: one round trip to a server for many rows.
constexpr std::size_t kRowsPerStatement = 200;

// The order is a contract: LinkValues fills its vector in it and overwrites entries 4, 7 and 11 by
// position, and placeholders are looked up by the same index. A column added or moved here needs
// the same change there.
constexpr std::array<std::string_view, 12> kLinkColumns = {"run",  "seq",         "url",       "status",
                                                           "link_text", "page_rank", "http_status", "final_url",
                                                           "rel",  "robots",      "link_type", "anchor_text"};

// Keeps "not known" apart from zero: an empty optional is bound as a null, a 0 as the number 0,
// and OptionalNumber tells the two apart again on reading.
QVariant Nullable(const std::optional<int>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : NullInt();
}

QVariant Nullable(const std::optional<std::int64_t>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : NullInt();
}

// The column value is bound as a signed 64-bit number, so anything above 9223372036854775807 is
// stored as null instead of wrapping round to a negative count.
QVariant NullableUnsigned(const std::optional<std::uint64_t>& value) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max());
    return value && *value <= kLargest ? QVariant(static_cast<qlonglong>(*value)) : NullInt();
}

// A row's text read back: schema 1 held the text itself.
std::string RawText(const QVariant& value) {
    // TextOfStored must stay out of this path: a schema-1 text that happens to begin with the
    // stored-text mark is plain text, and decoding would change it.
    return S(value);
}

// The null test has to come first, since toLongLong() turns a null into 0 and an absent number
// would then read as a real one.
std::optional<long long> OptionalNumber(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toLongLong();
}

// ":url_7": the name of column c of row r in a statement of many rows, made once.
const QString& LinkPlaceholder(std::size_t row, std::size_t column) {
    // Building the names once saves formatting up to 2400 of them (200 rows of 12 columns) for
    // each statement. They lie row by row, so row 7, column 2 is entry 7 * 12 + 2 = 86, ":url_7".
    // The lookup has no bounds check: row must stay below kRowsPerStatement.
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (std::size_t r = 0; r < kRowsPerStatement; ++r)
            for (std::string_view name : kLinkColumns)
                all.push_back(QStringLiteral(":%1_%2").arg(Q(name)).arg(r));
        return all;
    }();
    return names[row * kLinkColumns.size() + column];
}

// "(:run_0, :seq_0, ...), (...)" for rows rows.
QString LinkPlaceholders(std::size_t rows) {
    // Zero rows would give an empty string, which cannot follow VALUES; InsertLinkRows asks for at
    // least one row, as its loop ends when no rows remain.
    QString all;
    for (std::size_t r = 0; r < rows; ++r) {
        all += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (std::size_t c = 0; c < kLinkColumns.size(); ++c)
            all += (c == 0 ? QString() : QStringLiteral(", ")) + LinkPlaceholder(r, c);
        all += QStringLiteral(")");
    }
    return all;
}

// Returns one value for each entry of kLinkColumns, in that order, whichever path is taken;
// InsertLinkRows indexes the result up to that size without checking.
std::vector<QVariant> LinkValues(long long run, long long seq, const CheckedLink& link) {
    std::vector<QVariant> values = {run, seq, RowTextValue(link.url)};
    if (!link.checked) {
        // A link not yet checked keeps only its run, seq and url. The null status is what marks
        // it, and SelectLinkRows turns it back into checked = false. The fill uses integer nulls,
        // so the three text columns are then given text nulls.
        values.resize(kLinkColumns.size(), NullInt());
        values[4] = values[7] = values[11] = NullText();
        return values;
    }
    const LinkFacts& facts = link.details;
    // When the details equal a default LinkFacts, the address, token and anchor columns stay null.
    // As soon as one fact is set, say only an HTTP status of 404, those four are written even
    // where they are empty, so a row with facts differs from one without.
    const bool anyFacts = facts != LinkFacts{};
    values.push_back(LinkStatusCode(link.status));
    values.push_back(link.linkText.empty() ? NullText() : RowTextValue(link.linkText));
    values.push_back(Nullable(link.pageRank));
    values.push_back(Nullable(facts.httpStatus));
    values.push_back(anyFacts ? RowTextValue(facts.finalUrl) : NullText());
    values.push_back(anyFacts ? QVariant(TokenMask(facts.rel, kRelTokens)) : NullInt());
    values.push_back(anyFacts ? QVariant(TokenMask(facts.robots, kRobotsTokens)) : NullInt());
    values.push_back(facts.linkType ? QVariant(LinkTypeCode(*facts.linkType)) : NullInt());
    values.push_back(anyFacts ? RowTextValue(facts.anchorText) : NullText());
    return values;
}

// The shown text is kept only where it is not the plain form of the number.
QVariant ShownUnlessPlain(const CountCell& cell, const std::string& plain) {
    // Null here means "rebuild the text from the number". A rank of 5 shown as "5" stores null,
    // while "n/a" without a number is stored as "n/a". A cell with neither number nor text has the
    // empty string as its plain form and also stores null.
    return cell.shown == plain ? NullText() : RowTextValue(cell.shown);
}
QVariant CountText(const CountCell& cell) {
    return ShownUnlessPlain(cell, cell.value ? GroupedDigits(*cell.value) : std::string());
}
QVariant RankText(const CountCell& cell) {
    return ShownUnlessPlain(cell, cell.value ? std::to_string(*cell.value) : std::string());
}

// Reverses CountText: a stored text wins as the shown form, a null text is made again with
// GroupedDigits, and two nulls give an empty cell. The formatter must stay the same one CountText
// compares with, or counts stored without text would come back looking different.
CountCell CountOf(const QVariant& value, const QVariant& text) {
    const auto number = OptionalNumber(value);
    CountCell cell{text.isNull() ? (number ? GroupedDigits(static_cast<std::uint64_t>(*number)) : "") : TextOfValue(text),
                   std::nullopt};
    if (number) cell.value = static_cast<std::uint64_t>(*number);
    return cell;
}
// The counterpart of RankText, using plain digits instead of grouped ones: number 5 with a null
// text reads back as shown "5" and value 5.
CountCell RankOf(const QVariant& value, const QVariant& text) {
    const auto number = OptionalNumber(value);
    CountCell cell{text.isNull() ? (number ? std::to_string(*number) : "") : TextOfValue(text), std::nullopt};
    if (number) cell.value = static_cast<std::uint64_t>(*number);
    return cell;
}

// The statistics text is the source for reading; results_total is a numeric copy beside it that
// PhraseHeads does not select.
void InsertPhraseHead(const HistoryConnection& db, long long run, long long seq, const PhraseResults& phrase) {
    db.Run(QStringLiteral("INSERT INTO history_phrases (run, seq, phrase, statistics, results_total, avg_backlinks, "
                          "avg_site_links, avg_page_rank) VALUES (:run, :seq, :phrase, :statistics, :total, "
                          ":backlinks, :siteLinks, :pageRank)"),
           {{":run", run},
            {":seq", seq},
            {":phrase", RowTextValue(phrase.phrase)},
            {":statistics", RowTextValue(phrase.statistics.shown)},
            {":total", NullableUnsigned(phrase.statistics.value)},
            {":backlinks", Nullable(phrase.averageBacklinks)},
            {":siteLinks", Nullable(phrase.averageSiteLinks)},
            {":pageRank", Nullable(phrase.averagePageRank)}},
           "storing a phrase");
}

// phraseSeq must be the seq its phrase was stored under, as it is the link by which AttachResults
// finds the phrase again. Counts go through CountText and the rank through RankText, matching
// CountOf and RankOf on the way back.
void InsertResult(const HistoryConnection& db, long long run, long long phraseSeq, long long seq,
                  const KeywordResult& result) {
    db.Run(QStringLiteral("INSERT INTO history_results (run, phrase_seq, seq, position, title, url, backlinks, "
                          "backlinks_text, site_links, site_links_text, page_rank, page_rank_text) VALUES (:run, "
                          ":phraseSeq, :seq, :position, :title, :url, :backlinks, :backlinksText, :siteLinks, "
                          ":siteLinksText, :pageRank, :pageRankText)"),
           {{":run", run},
            {":phraseSeq", phraseSeq},
            {":seq", seq},
            {":position", result.position},
            {":title", RowTextValue(result.title)},
            {":url", RowTextValue(result.url)},
            {":backlinks", NullableUnsigned(result.backlinks.value)},
            {":backlinksText", CountText(result.backlinks)},
            {":siteLinks", NullableUnsigned(result.siteLinks.value)},
            {":siteLinksText", CountText(result.siteLinks)},
            {":pageRank", NullableUnsigned(result.pageRank.value)},
            {":pageRankText", RankText(result.pageRank)}},
           "storing a result");
}

// The run's phrases without their results; average and text read an averages column and a
// text column as its schema holds them.
std::vector<PhraseResults> PhraseHeads(const HistoryConnection& db, const QString& prefix, long long run,
                                       std::optional<std::int64_t> (*average)(const QVariant&),
                                       std::string (*text)(const QVariant&)) {
    // The position in this vector stands for the phrase's seq when results are attached, so the
    // ORDER BY must stay. The query object ends with this function, before the caller starts
    // reading results, which matters on PostgreSQL, where a connection holds one result at a time.
    std::vector<PhraseResults> phrases;
    QSqlQuery heads = db.Run(QStringLiteral("SELECT phrase, statistics, avg_backlinks, avg_site_links, avg_page_rank "
                                            "FROM %1phrases WHERE run = :run ORDER BY seq")
                                 .arg(prefix),
                             {{":run", run}}, "reading phrases");
    while (heads.next()) {
        PhraseResults& phrase = phrases.emplace_back();
        phrase.phrase = text(heads.value(0));
        // The total is read again from the text, by the rule that made it.
        phrase.statistics = StatisticsCellOf(text(heads.value(1)));
        phrase.averageBacklinks = average(heads.value(2));
        phrase.averageSiteLinks = average(heads.value(3));
        phrase.averagePageRank = average(heads.value(4));
    }
    return phrases;
}

// Attaches each result row to its phrase, in order.
template <typename Read>
void AttachResults(QSqlQuery& results, std::vector<PhraseResults>& phrases, Read read) {
    while (results.next()) {
        // phrase_seq is used directly as an index, which relies on a run's phrases being numbered
        // from 0 without gaps.
        const auto p = static_cast<std::size_t>(results.value(0).toLongLong());
        // A result whose phrase is absent is passed over: with 3 phrases, phrase_seq 3 is skipped.
        // A negative number becomes a huge unsigned one and is skipped too.
        if (p >= phrases.size()) continue;
        read(phrases[p], results);
    }
}

} // namespace

// Encodes without a cap, unlike RowTextValue; CopyRuns uses it for a run's target, sources and
// options, which are thus carried over at full length.
QVariant StoredValue(std::string_view text) {
    return Q(StoredText(text));
}

// The cap comes before the encoding, so it applies to the text itself and cannot cut through its
// stored form.
QVariant RowTextValue(std::string_view text) {
    return Q(StoredText(CappedText(text)));
}

// Undoes StoredText for both StoredValue and RowTextValue; what the cap removed does not come
// back.
std::string TextOfValue(const QVariant& value) {
    return TextOfStored(S(value));
}

// Writes in batches of kRowsPerStatement: 450 rows become statements of 200, 200 and 50. An empty
// vector writes nothing. A caller adding to a run in several calls must pass a firstSeq beyond the
// rows already stored, since seq alone gives the order on reading.
void InsertLinkRows(const HistoryConnection& db, long long run, long long firstSeq, const std::vector<CheckedLink>& rows) {
    std::optional<QSqlQuery> full;
    QString columns;
    for (std::string_view column : kLinkColumns)
        columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + Q(column);
    for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, rows.size() - start);
        const QString sql =
            QStringLiteral("INSERT INTO history_links (%1) VALUES ").arg(columns) + LinkPlaceholders(count);
        std::optional<QSqlQuery> partial;
        // The full-size statement is prepared at the first full batch and reused, as its text does
        // not change. A shorter batch has fewer placeholders and needs a statement of its own,
        // which can happen only in the last round.
        if (count == kRowsPerStatement && !full) full.emplace(db.Prepare(sql));
        if (count != kRowsPerStatement) partial.emplace(db.Prepare(sql));
        QSqlQuery& query = count == kRowsPerStatement ? *full : *partial;
        for (std::size_t i = 0; i < count; ++i) {
            // With firstSeq 0, the sixth row of the second batch gets seq 0 + 200 + 5 = 205. All
            // placeholders are bound anew in each round, so the reused statement keeps no value
            // from the batch before.
            const std::vector<QVariant> values =
                LinkValues(run, firstSeq + static_cast<long long>(start + i), rows[start + i]);
            for (std::size_t c = 0; c < kLinkColumns.size(); ++c)
                query.bindValue(LinkPlaceholder(i, c), values[c]);
        }
        db.Exec(query, "storing rows");
    }
}

// Returns the number of result rows written, not of phrases: two phrases with 10 and 3 results
// give 13. Phrase numbers go on from firstSeq, while result numbers start at 0 again within each
// phrase.
long long InsertPhrases(const HistoryConnection& db, long long run, long long firstSeq,
                        const std::vector<PhraseResults>& phrases) {
    long long results = 0;
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        const long long phraseSeq = firstSeq + static_cast<long long>(p);
        InsertPhraseHead(db, run, phraseSeq, phrases[p]);
        for (std::size_t r = 0; r < phrases[p].results.size(); ++r, ++results)
            InsertResult(db, run, phraseSeq, static_cast<long long>(r), phrases[p].results[r]);
    }
    return results;
}

std::vector<CheckedLink> SelectLinkRows(const HistoryConnection& db, long long run) {
    QSqlQuery query = db.Run(QStringLiteral("SELECT url, status, link_text, page_rank, http_status, final_url, rel, "
                                            "robots, link_type, anchor_text FROM history_links WHERE run = :run "
                                            "ORDER BY seq"),
                             {{":run", run}}, "reading rows");
    std::vector<CheckedLink> rows;
    while (query.next()) {
        CheckedLink& link = rows.emplace_back();
        link.url = TextOfValue(query.value(0));
        // A null status and a code that LinkStatusOfCode does not know both leave the link
        // unchecked, with only its url filled in.
        const auto status = query.value(1).isNull() ? std::nullopt : LinkStatusOfCode(query.value(1).toLongLong());
        link.checked = status.has_value();
        if (!link.checked) continue;
        link.status = *status;
        link.linkText = TextOfValue(query.value(2));
        if (const auto rank = OptionalNumber(query.value(3))) link.pageRank = static_cast<int>(*rank);
        if (const auto http = OptionalNumber(query.value(4))) link.details.httpStatus = static_cast<int>(*http);
        link.details.finalUrl = TextOfValue(query.value(5));
        // A null mask, as stored for a link without facts, reads as 0 here, so it needs no test of
        // its own.
        link.details.rel = TokensOfMask(query.value(6).toLongLong(), kRelTokens);
        link.details.robots = TokensOfMask(query.value(7).toLongLong(), kRobotsTokens);
        if (const auto type = OptionalNumber(query.value(8))) link.details.linkType = LinkTypeOfCode(*type);
        link.details.anchorText = TextOfValue(query.value(9));
    }
    return rows;
}

// Hands rows over one at a time instead of collecting them, so a long run need not fit in memory
// as CheckedLinks. The text passed to row lives in a buffer that is replaced for the next row; a
// sink that wants to keep it must copy it.
void SelectLinkRowStatuses(const HistoryConnection& db, long long run, const LinkRowStatusSink& row) {
    // SQLite hands a blob over as its bytes, where text would go to UTF-16 and back.
    const QString url = db.postgres ? QStringLiteral("url") : QStringLiteral("CAST(url AS BLOB)");
    QSqlQuery query =
        db.Run(QStringLiteral("SELECT %1, status FROM history_links WHERE run = :run ORDER BY seq").arg(url),
               {{":run", run}}, "reading rows");
    std::string decoded;
    while (query.next()) {
        const QVariant statusValue = query.value(1);
        const std::optional<LinkStatus> status =
            statusValue.isNull() ? std::nullopt : LinkStatusOfCode(statusValue.toLongLong());
        if (db.postgres) {
            decoded = TextOfValue(query.value(0));
            row(decoded, status);
            continue;
        }
        const QByteArray bytes = query.value(0).toByteArray();
        const std::string_view stored(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // Only marked text needs decoding. Other text goes to the sink as a view into bytes, which
        // is why bytes must outlive the call.
        if (!stored.starts_with(kStoredTextMark)) {
            row(stored, status);
            continue;
        }
        decoded = TextOfStored(stored);
        row(decoded, status);
    }
}

// Reads heads first and results second, then joins them in AttachResults. The current schema holds
// averages as numbers, so OptionalNumber is enough where schema 1 needs SchemaOneAverage.
std::vector<PhraseResults> SelectPhrases(const HistoryConnection& db, long long run) {
    std::vector<PhraseResults> phrases =
        PhraseHeads(db, QStringLiteral("history_"), run, [](const QVariant& value) -> std::optional<std::int64_t> {
            return OptionalNumber(value);
        },
        &TextOfValue);
    QSqlQuery results = db.Run(QStringLiteral("SELECT phrase_seq, position, title, url, backlinks, backlinks_text, "
                                              "site_links, site_links_text, page_rank, page_rank_text FROM "
                                              "history_results WHERE run = :run ORDER BY phrase_seq, seq"),
                               {{":run", run}}, "reading results");
    AttachResults(results, phrases, [](PhraseResults& phrase, const QSqlQuery& row) {
        // The rank is passed to AddResult itself, so columns 8 and 9 are read before the counts in
        // 4 to 7. The indexes follow the SELECT list above and must change with it.
        KeywordResult& result = phrase.AddResult(row.value(1).toInt(), TextOfValue(row.value(2)),
                                                 TextOfValue(row.value(3)), RankOf(row.value(8), row.value(9)));
        result.backlinks = CountOf(row.value(4), row.value(5));
        result.siteLinks = CountOf(row.value(6), row.value(7));
    });
    return phrases;
}

std::vector<CheckedLink> SelectSchemaOneLinkRows(const HistoryConnection& db, const QString& prefix, long long run) {
    QSqlQuery query = db.Run(QStringLiteral("SELECT url, status, link_text, page_rank, http_status, final_url, rel, "
                                            "robots, link_type, anchor_text FROM %1links WHERE run = :run ORDER BY seq")
                                 .arg(prefix),
                             {{":run", run}}, "reading rows");
    // Schema 1 held the ordinals of the enums as they stood then.
    static constexpr std::array<LinkStatus, 4> kStatuses = {LinkStatus::OK, LinkStatus::Duplicate,
                                                            LinkStatus::LinkNotFound, LinkStatus::DownloadError};
    static constexpr std::array<LinkType, 2> kTypes = {LinkType::Text, LinkType::Image};
    std::vector<CheckedLink> rows;
    while (query.next()) {
        CheckedLink& link = rows.emplace_back();
        link.url = S(query.value(0));
        link.checked = !query.value(1).isNull();
        if (!link.checked) continue;
        // An ordinal past the table is taken as the last entry, so 9 reads as DownloadError.
        // Unlike in SelectLinkRows, a status that is not null leaves the link checked whatever its
        // number.
        link.status = kStatuses.at(std::clamp<std::size_t>(query.value(1).toUInt(), 0, kStatuses.size() - 1));
        link.linkText = S(query.value(2));
        if (const auto rank = OptionalNumber(query.value(3))) link.pageRank = static_cast<int>(*rank);
        if (const auto http = OptionalNumber(query.value(4))) link.details.httpStatus = static_cast<int>(*http);
        link.details.finalUrl = S(query.value(5));
        // Schema 1 kept rel and robots as words parted by spaces. Passing them through TokenMask
        // and back gives the tokens the same form as a link stored and read in the current schema.
        for (const auto& [column, known, out] :
             {std::tuple{6, std::span<const std::string_view>(kRelTokens), &link.details.rel},
              std::tuple{7, std::span<const std::string_view>(kRobotsTokens), &link.details.robots}}) {
            std::vector<std::string> tokens;
            for (const QString& token : query.value(column).toString().split(u' ', Qt::SkipEmptyParts))
                tokens.push_back(token.toStdString());
            *out = TokensOfMask(TokenMask(tokens, known), known);
        }
        // An ordinal other than 0 or 1 leaves the type unset; the bound must match the size of
        // kTypes.
        if (const auto type = OptionalNumber(query.value(8)); type && *type >= 0 && *type < 2)
            link.details.linkType = kTypes[static_cast<std::size_t>(*type)];
        link.details.anchorText = S(query.value(9));
    }
    return rows;
}

// Schema 1 held an average as formatted text, so markup and separators are dropped before parsing:
// "<b>1,234</b>" leaves "1234" and gives 1234.
std::optional<std::int64_t> SchemaOneAverage(const QVariant& cell) {
    if (cell.isNull()) return std::nullopt;
    std::string digits;
    for (const char c : S(cell))
        if ((c >= '0' && c <= '9') || c == '-') digits.push_back(c);
    if (digits.empty()) return 0; // "<b></b>": the counts' format shows 0 as nothing
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits that do not form one whole number give no average: "5-3" stops at the minus sign, and
    // a value beyond 64 bits reports an error.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// These result rows have one column per count or rank and no separate text, so the cell is parsed
// by CountCellOf or RankCellOf. Rows must be read with the raw text reader, as nothing in schema 1
// was encoded.
std::vector<PhraseResults> SelectSchemaOnePhrases(const HistoryConnection& db, const QString& prefix, long long run) {
    std::vector<PhraseResults> phrases = PhraseHeads(db, prefix, run, &SchemaOneAverage, &RawText);
    QSqlQuery results = db.Run(QStringLiteral("SELECT phrase_seq, position, title, url, backlinks, site_links, page_rank "
                                              "FROM %1results WHERE run = :run ORDER BY phrase_seq, seq")
                                   .arg(prefix),
                               {{":run", run}}, "reading results");
    AttachResults(results, phrases, [](PhraseResults& phrase, const QSqlQuery& row) {
        KeywordResult& result =
            phrase.AddResult(row.value(1).toInt(), S(row.value(2)), S(row.value(3)), RankCellOf(S(row.value(6))));
        result.backlinks = CountCellOf(S(row.value(4)));
        result.siteLinks = CountCellOf(S(row.value(5)));
    });
    return phrases;
}

} // namespace veltrane
