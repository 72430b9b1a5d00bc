/*
 * Records runs and their rows in an SQLite or PostgreSQL database, reads them back and prunes
 * them. Opening connects, settles which schema the tables hold and then, for a writer on the
 * current schema, marks runs of dead processes. A run is begun, receives batches of rows and is
 * finished; a counter per run, kept in memory, carries the place in its list from one batch to the
 * next. Writers insist on the current schema, while the run and row readers adapt to older ones by
 * encoding values and choosing columns to suit the schema found.
 */
#include "store/HistoryStore.h"

#include "store/DataServices.h"
#include "store/HistoryAddress.h"
#include "store/HistoryConnection.h"
#include "store/HistoryMigration.h"
#include "store/HistoryRows.h"
#include "store/HistorySchema.h"
#include "store/RankRows.h"

#include <QDateTime>

#include <algorithm>
#include <QSettings>
#include <QSysInfo>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace veltrane {

namespace {

// Indexed by the numeric value of RunKind, so the order must follow the enum: Rank is 3 and gives
// "rank". Schema 1 stores these words in its kind column, so changing one would make such runs
// unreadable by kind.
constexpr std::array<std::string_view, 4> kKindNames = {"keywords", "deeplink", "backlinks", "rank"};
// In the order of RunState, which RunStateName uses as an index and ReadRun turns back into the
// enum by position. Schema 1 stores these words too.
constexpr std::array<std::string_view, 5> kStateNames = {"running", "complete", "interrupted", "failed",
                                                         "incomplete"};

// The text has whole seconds and ends in Z. Because stored times share this one form, comparing
// them as text orders them by time, which RunsOlderThan relies on.
std::string NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

} // namespace

std::string_view RunKindName(RunKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// The match is exact, case included; an unknown name gives nullopt and leaves the fallback to the
// caller.
std::optional<RunKind> RunKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name) return static_cast<RunKind>(i);
    return std::nullopt;
}

std::string_view RunStateName(RunState state) {
    return kStateNames[static_cast<std::size_t>(state)];
}

bool IsLinkRun(RunKind kind) {
    return kind == RunKind::DeepLink || kind == RunKind::Backlinks;
}

std::vector<std::string> RunListTitles() {
    return {"id", "kind", "started", "finished", "target", "rows", "state"};
}

std::vector<std::string> RunListCells(const RunRecord& run) {
    // A rank run's target is its domains, a line each: the list shows them on one line.
    std::string target = run.target;
    if (run.kind == RunKind::Rank) std::replace(target.begin(), target.end(), '\n', ' ');
    return {std::to_string(run.id), std::string(RunKindName(run.kind)), run.started, run.finished, target,
            std::to_string(run.rows), std::string(RunStateName(run.state))};
}

bool IsPostgresLocation(const std::string& location) {
    return IsAddressLocation(location);
}

std::string HistoryLocation(const std::string& dbOption) {
    // Tested here as well as in the overload below, so that a given option wins without the
    // settings being opened at all.
    if (!dbOption.empty()) return dbOption;
    return HistoryLocation(dbOption, SavedHistoryLocation(*ProgramSettings()));
}

std::string HistoryLocation(const std::string& dbOption, const std::string& saved) {
    if (!dbOption.empty()) return dbOption;
    // A variable that is set but empty counts as unset and falls through to the saved location.
    if (const char* env = std::getenv("VELTRANE_DB"); env && *env) return env;
    if (!saved.empty()) return saved;
    return DefaultHistoryLocation();
}

std::string DefaultHistoryLocation() {
    std::string base;
    // Only an absolute path is accepted: a value such as "data" is passed over and HOME is used,
    // so the store never depends on the current folder through this variable.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/veltrane/history.sqlite";
}

// What the store keeps behind its header: the connection, the schema found on opening, and the
// helpers that translate between program values and that schema's columns. Queries should take
// their values from these helpers, since a value encoded for another schema would not match the
// stored one.
struct HistoryStore::State {
    HistoryConnection db;
    int schema = kHistorySchema;           // what the tables hold
    // BeginRun starts a run at 0, the Add methods move it on after a successful transaction, and
    // FinishRun drops it. It lives only in this object, so a run's rows are to be added through
    // the store that began it.
    std::map<long long, long long> nextSeq; // per run: the next row's place in its list

    State(const std::string& location) : db(location, IsPostgresLocation(location)) {}

    // A run's kind and state as the schema's columns hold them.
    QVariant Kind(RunKind kind) const {
        // Schema 1 holds the word, later schemas a numeric code. A comparison in SQL must bind the
        // form the column holds, hence one helper for both inserting and filtering.
        return schema == 1 ? QVariant(Q(RunKindName(kind))) : QVariant(RunKindCode(kind));
    }
    QVariant StateValue(RunState state) const {
        return schema == 1 ? QVariant(Q(RunStateName(state))) : QVariant(RunStateCode(state));
    }
    // A text as the schema's columns hold it (schema 1 held the text itself), and read back.
    QVariant Text(std::string_view text) const { return schema == 1 ? QVariant(Q(text)) : StoredValue(text); }
    // Columns of the row tables have their own encoding, apart from that of the run table's texts.
    // Use this one to look up a phrase in history_phrases, and Text for target or project in
    // history_runs.
    QVariant RowText(std::string_view text) const { return schema == 1 ? QVariant(Q(text)) : RowTextValue(text); }
    std::string TextOf(const QVariant& value) const { return schema == 1 ? S(value) : TextOfValue(value); }
    RunRecord ReadRun(const QSqlQuery& query) const;
    // The columns ReadRun reads; a store before projects has no project column.
    QLatin1String RunColumns() const {
        // ReadRun takes the columns by position, 0 for id to 12 for project, so a change of order
        // here must be made there too. Below schema 3 a literal NULL fills place 12, which ReadRun
        // turns into an empty project.
        return QLatin1String(schema < 3 ? "id, kind, started, finished, target, sources, options, details, state, "
                                          "row_count, host, pid, NULL"
                                        : "id, kind, started, finished, target, sources, options, details, state, "
                                          "row_count, host, pid, project");
    }
    void MarkDeadRunsInterrupted();
};

namespace {

// A run left running by a process of this machine that is gone.
bool IsDeadHere(const QVariant& host, const QVariant& pid) {
    // A process id means something only on the machine that gave it, so a run from another host is
    // never judged dead here.
    if (host.toString() != QSysInfo::machineHostName()) return false;
    const pid_t process = static_cast<pid_t>(pid.toLongLong());
    if (process == ::getpid()) return false;
    // Signal 0 delivers nothing and only tests whether the process exists. Failure with ESRCH
    // means it is gone; failure with EPERM means it exists under another user, so that run still
    // counts as alive. Ids of 0 or below are settled first, because kill would take them for
    // process groups; a NULL id reads as 0 and so counts as dead.
    return process <= 0 || (::kill(process, 0) != 0 && errno == ESRCH);
}

} // namespace

RunRecord HistoryStore::State::ReadRun(const QSqlQuery& query) const {
    RunRecord run;
    run.id = query.value(0).toLongLong();
    const QVariant kind = query.value(1);
    const QVariant state = query.value(8);
    if (schema == 1) {
        // An unknown kind does not fail the whole listing: the run is shown as Backlinks, the same
        // fallback as for the numeric codes below.
        run.kind = RunKindFromName(S(kind)).value_or(RunKind::Backlinks);
        // A word that matches no name leaves the record's default, Running, which the check for
        // dead processes below may still turn into Interrupted.
        for (std::size_t i = 0; i < kStateNames.size(); ++i)
            if (kStateNames[i] == S(state)) run.state = static_cast<RunState>(i);
    } else {
        run.kind = RunKindOfCode(kind.toLongLong()).value_or(RunKind::Backlinks);
        run.state = RunStateOfCode(state.toLongLong()).value_or(RunState::Running);
    }
    // A reader writes nothing, so it tells a dead run for what it is without marking it.
    if (run.state == RunState::Running && IsDeadHere(query.value(10), query.value(11)))
        run.state = RunState::Interrupted;
    run.started = S(query.value(2));
    // NULL until the first batch of rows is counted or the run is finished, whichever comes first.
    run.finished = query.value(3).isNull() ? std::string() : S(query.value(3));
    run.target = TextOf(query.value(4));
    run.sources = TextOf(query.value(5));
    run.options = TextOf(query.value(6));
    run.details = query.value(7).toInt() != 0;
    run.rows = query.value(9).toLongLong();
    run.project = query.value(12).isNull() ? std::string() : TextOf(query.value(12));
    return run;
}

// Reads the candidates of this host first and updates them afterwards, one by one. Only the state
// changes: finished keeps the time of the last batch, if there was one. The update asks for the
// running state again, so a run that has got another state since the SELECT keeps it.
void HistoryStore::State::MarkDeadRunsInterrupted() {
    QSqlQuery query = db.Run(QStringLiteral("SELECT id, pid FROM history_runs WHERE state = :running AND host = :host"),
                             {{":running", StateValue(RunState::Running)}, {":host", QSysInfo::machineHostName()}});
    std::vector<long long> dead;
    while (query.next())
        if (IsDeadHere(QSysInfo::machineHostName(), query.value(1))) dead.push_back(query.value(0).toLongLong());
    // Ends the read before the updates start on the same connection, so no open cursor stands in
    // their way.
    query.finish();
    for (long long id : dead)
        db.Run(QStringLiteral("UPDATE history_runs SET state = :interrupted WHERE id = :id AND state = :running"),
               {{":interrupted", StateValue(RunState::Interrupted)}, {":id", id},
                {":running", StateValue(RunState::Running)}},
               "marking a run interrupted");
}

HistoryStore::HistoryStore(const std::string& location, HistoryAccess access)
    : state_(std::make_unique<State>(location)) {
    State& s = *state_;
    if (s.db.postgres)
        s.db.OpenPostgres();
    else
        s.db.OpenSqlite(access == HistoryAccess::Read);
    // Must come before any use of the State helpers, which encode by this number. For a reader it
    // can be an earlier schema; the write methods then refuse through RequireCurrentSchema.
    s.schema = PrepareSchema(s.db, access);
    // A reader changes nothing: it may not be allowed to.
    if (s.schema == kHistorySchema && access == HistoryAccess::Write) s.MarkDeadRunsInterrupted();
}

// Defined here rather than in the header because unique_ptr needs the complete State to delete it.
HistoryStore::~HistoryStore() = default;

const std::string& HistoryStore::Location() const {
    return state_->db.location;
}

int HistoryStore::SchemaVersion() {
    return kHistorySchema;
}

int HistoryStore::SchemaOnDisk() const {
    return state_->schema;
}

const HistoryConnection& HistoryStore::Connection() const {
    RequireCurrentSchema();
    return state_->db;
}

// Called before writes and before the connection is handed out. The plain readers do without it,
// as they handle earlier schemas themselves.
void HistoryStore::RequireCurrentSchema() const {
    if (state_->schema != kHistorySchema)
        throw HistoryError("history " + Location() + " holds schema " + std::to_string(state_->schema) +
                           " and was opened for reading; nothing was written");
}

// Inserts the run as Running together with this host and process id, which is what later lets
// IsDeadHere tell whether its writer still lives. An empty project is stored as NULL, so it
// matches no project filter. The id comes back from the INSERT itself through RETURNING, with no
// second query that another writer could slip in front of.
long long HistoryStore::BeginRun(RunKind kind, const std::string& target, const std::string& sources,
                                 const std::string& options, bool details, const std::string& project) {
    RequireCurrentSchema();
    State& s = *state_;
    QSqlQuery query =
        s.db.Run(QStringLiteral("INSERT INTO history_runs (kind, started, target, sources, options, details, state, "
                                "host, pid, project) VALUES (:kind, :started, :target, :sources, :options, :details, "
                                ":state, :host, :pid, :project) RETURNING id"),
                 {{":kind", s.Kind(kind)},
                  {":started", Q(NowUtc())},
                  {":target", s.Text(target)},
                  {":sources", s.Text(sources)},
                  {":options", s.Text(options)},
                  {":details", details ? 1 : 0},
                  {":state", s.StateValue(RunState::Running)},
                  {":host", QSysInfo::machineHostName()},
                  {":pid", static_cast<int>(::getpid())},
                  {":project", project.empty() ? NullText() : s.Text(project)}},
                 "starting a run");
    if (!query.next()) throw HistoryError("history " + Location() + ": a new run got no id");
    const long long id = query.value(0).toLongLong();
    // Ends the INSERT statement, which stays open while its returned row is being read, before the
    // connection is used for the run's rows.
    query.finish();
    s.nextSeq[id] = 0;
    return id;
}

namespace {

// Adds to the stored count inside the UPDATE, so it needs no earlier read. It also moves finished
// to the present with each batch, so a run that dies midway keeps the time of its last stored
// batch; FinishRun sets the final time. Call it in the transaction that inserts the rows, or count
// and rows can disagree.
void CountRows(const HistoryConnection& db, long long run, long long rows) {
    db.Run(QStringLiteral("UPDATE history_runs SET row_count = row_count + :rows, finished = :now WHERE id = :id"),
           {{":rows", rows}, {":now", Q(NowUtc())}, {":id", run}}, "counting rows");
}

} // namespace

void HistoryStore::AddLinkRows(long long run, const std::vector<CheckedLink>& rows) {
    // An empty batch returns before the schema check and opens no transaction, so finished is not
    // touched either.
    if (rows.empty()) return;
    RequireCurrentSchema();
    State& s = *state_;
    // A reference into a std::map stays valid while other runs are added, so it can be held across
    // the transaction.
    long long& seq = s.nextSeq[run];
    const long long first = seq;
    s.db.InTransaction([&] {
        InsertLinkRows(s.db, run, first, rows);
        CountRows(s.db, run, static_cast<long long>(rows.size()));
    });
    // Moved on only once the transaction has returned. With seq at 40 and 25 rows the batch starts
    // at 40 and the next one at 65; if the transaction throws, seq is still 40 and the same places
    // can be used again.
    seq = first + static_cast<long long>(rows.size());
}

// Two counts run side by side here: the list advances by one per phrase, while row_count grows by
// what InsertPhrases returns. Three phrases for which it returns 30 move the list by 3 and the row
// count by 30.
void HistoryStore::AddPhrases(long long run, const std::vector<PhraseResults>& phrases) {
    if (phrases.empty()) return;
    RequireCurrentSchema();
    State& s = *state_;
    long long& seq = s.nextSeq[run];
    const long long first = seq;
    s.db.InTransaction([&] { CountRows(s.db, run, InsertPhrases(s.db, run, first, phrases)); });
    seq = first + static_cast<long long>(phrases.size());
}

// The list advances by one per entry of serps, but row_count grows by the caller's rows, since the
// number of rows its command wrote cannot be told from the entries' count.
void HistoryStore::AddRankSerps(long long run, const std::vector<RankSerp>& serps, long long rows) {
    if (serps.empty()) return;
    RequireCurrentSchema();
    State& s = *state_;
    long long& seq = s.nextSeq[run];
    const long long first = seq;
    s.db.InTransaction([&] {
        InsertRankSerps(s.db, run, first, serps);
        CountRows(s.db, run, rows);
    });
    seq = first + static_cast<long long>(serps.size());
}

void HistoryStore::FinishRun(long long run, RunState state) {
    RequireCurrentSchema();
    State& s = *state_;
    s.db.Run(QStringLiteral("UPDATE history_runs SET state = :state, finished = :now WHERE id = :id"),
             {{":state", s.StateValue(state)}, {":now", Q(NowUtc())}, {":id", run}}, "ending a run");
    // The run's list is closed: its place counter is dropped, so add no rows after this call.
    s.nextSeq.erase(run);
}

std::vector<RunRecord> HistoryStore::Runs(const RunFilter& filter) {
    const State& s = *state_;
    // The condition that is always true lets each filter below append its own " AND ..." without
    // knowing whether it is the first. The filters combine, so a run must meet all those that are
    // set.
    QString sql = QStringLiteral("SELECT %1 FROM history_runs WHERE 1 = 1").arg(s.RunColumns());
    std::vector<Binding> values;
    // Three cases: unset adds no condition and lists rank runs too, true keeps both kinds of link
    // check, false keeps keyword runs.
    if (filter.links) {
        // Rank runs are neither link checks nor keyword runs.
        sql += *filter.links ? QStringLiteral(" AND kind IN (:deeplink, :backlinks)") : QStringLiteral(" AND kind = :keywords");
        if (*filter.links) {
            values.emplace_back(QStringLiteral(":deeplink"), s.Kind(RunKind::DeepLink));
            values.emplace_back(QStringLiteral(":backlinks"), s.Kind(RunKind::Backlinks));
        } else {
            values.emplace_back(QStringLiteral(":keywords"), s.Kind(RunKind::Keywords));
        }
    }
    if (!filter.site.empty()) {
        // The placeholders have names of their own because the links filter may already have put
        // :deeplink and :backlinks into the same statement. The kinds are named again since a
        // keyword run's target is its phrases, not a site.
        sql += QStringLiteral(" AND kind IN (:siteDeeplink, :siteBacklinks) AND target = :target");
        values.emplace_back(QStringLiteral(":siteDeeplink"), s.Kind(RunKind::DeepLink));
        values.emplace_back(QStringLiteral(":siteBacklinks"), s.Kind(RunKind::Backlinks));
        values.emplace_back(QStringLiteral(":target"), s.Text(SiteTarget(filter.site)));
    }
    if (!filter.project.empty()) {
        // A store before projects holds no project's run.
        if (s.schema < 3) return {};
        sql += QStringLiteral(" AND project = :project");
        // Compared in stored form, so the filter must be encoded just as BeginRun encoded the
        // project.
        values.emplace_back(QStringLiteral(":project"), s.Text(filter.project));
    }
    sql += QStringLiteral(" ORDER BY id DESC");
    QSqlQuery query = s.db.Run(sql, values, "listing runs");
    std::vector<RunRecord> runs;
    while (query.next())
        runs.push_back(s.ReadRun(query));
    return runs;
}

std::optional<RunRecord> HistoryStore::Run(long long id) {
    const State& s = *state_;
    QSqlQuery query = s.db.Run(
        QStringLiteral("SELECT %1 FROM history_runs WHERE id = :id").arg(s.RunColumns()), {{":id", id}},
        "reading a run");
    if (!query.next()) return std::nullopt;
    return s.ReadRun(query);
}

std::vector<CheckedLink> HistoryStore::LinkRows(long long run) {
    const State& s = *state_;
    // Schema 1 lays out its rows differently and has its own reader, which is given the prefix of
    // the table names; later schemas share one.
    return s.schema == 1 ? SelectSchemaOneLinkRows(s.db, QStringLiteral("history_"), run) : SelectLinkRows(s.db, run);
}

void HistoryStore::ForEachLinkRowStatus(long long run, const LinkRowStatusSink& row) {
    const State& s = *state_;
    if (s.schema != 1) return SelectLinkRowStatuses(s.db, run, row);
    // A schema-1 store (read, never written) keeps its one reader of whole rows.
    for (const CheckedLink& link : SelectSchemaOneLinkRows(s.db, QStringLiteral("history_"), run))
        row(link.url, link.checked ? std::optional<LinkStatus>(link.status) : std::nullopt);
}

std::vector<PhraseResults> HistoryStore::Phrases(long long run) {
    const State& s = *state_;
    return s.schema == 1 ? SelectSchemaOnePhrases(s.db, QStringLiteral("history_"), run) : SelectPhrases(s.db, run);
}

std::vector<RankSerp> HistoryStore::RankSerps(long long run) {
    const State& s = *state_;
    // Stores below schema 4 are answered with an empty list before any query touches the rank
    // tables.
    if (s.schema < 4) return {};
    return SelectRankSerps(s.db, run);
}

std::vector<StoredRankSerp> HistoryStore::EarlierRankSerps(const std::string& phrase, const RankMarket& market,
                                                           long long before) {
    const State& s = *state_;
    if (s.schema < 4) return {};
    // The kind and state are passed already encoded for this store's schema, so the query can
    // restrict itself to complete rank runs without knowing the encoding.
    return SelectEarlierRankSerps(s.db, phrase, market, before, s.Kind(RunKind::Rank),
                                  s.StateValue(RunState::Complete));
}

// Earlier means a lower id, not an earlier start time. Both link kinds are searched whatever the
// given run's kind, so a deep link run can have a backlinks run as its predecessor if the target
// is the same.
std::optional<RunRecord> HistoryStore::PreviousLinkRun(const RunRecord& run, bool anyState) {
    const State& s = *state_;
    std::vector<Binding> values = {
        {":id", run.id},
        {":deeplink", s.Kind(RunKind::DeepLink)},
        {":backlinks", s.Kind(RunKind::Backlinks)},
        {":target", s.Text(run.target)}};
    // Any state: whether the target was checked before at all.
    if (!anyState) values.emplace_back(QStringLiteral(":complete"), s.StateValue(RunState::Complete));
    QSqlQuery query = s.db.Run(QStringLiteral("SELECT %1 FROM history_runs WHERE id < :id AND kind IN (:deeplink, :backlinks) AND "
                                              "target = :target%2 ORDER BY id DESC LIMIT 1")
                                   .arg(s.RunColumns(),
                                        anyState ? QString() : QStringLiteral(" AND state = :complete")),
                               values, "finding the previous run");
    if (!query.next()) return std::nullopt;
    return s.ReadRun(query);
}

// Looks for the phrase through the runs that hold it in history_phrases, so the other phrases of
// the run found may differ. The phrase is bound with RowText, the encoding of that table, not with
// Text.
std::optional<RunRecord> HistoryStore::PreviousRunWithPhrase(long long before, const std::string& phrase) {
    const State& s = *state_;
    QSqlQuery query = s.db.Run(
        QStringLiteral("SELECT %1 FROM history_runs WHERE id < :before AND kind = :keywords AND state = :complete AND "
                       "id IN (SELECT run FROM history_phrases WHERE phrase = :phrase) ORDER BY id DESC LIMIT 1")
            .arg(s.RunColumns()),
        {{":before", before},
         {":keywords", s.Kind(RunKind::Keywords)},
         {":complete", s.StateValue(RunState::Complete)},
         {":phrase", s.RowText(phrase)}},
        "finding the previous run");
    if (!query.next()) return std::nullopt;
    return s.ReadRun(query);
}

long long HistoryStore::PruneKeep(long long keep) {
    return RemoveRuns(RunsBeyondNewest(keep));
}

long long HistoryStore::PruneOlderThan(long long days) {
    return RemoveRuns(RunsOlderThan(days));
}

// Counts runs of every kind and state, newest id first, and lists those past the first keep. With
// ids 9, 7, 4, 3 and keep 2, the runs 9 and 7 are passed over and 4 and 3 returned; keep 0 lists
// them all.
std::vector<long long> HistoryStore::RunsBeyondNewest(long long keep) {
    RequireCurrentSchema();
    std::vector<long long> ids;
    QSqlQuery query = state_->db.Run(QStringLiteral("SELECT id FROM history_runs ORDER BY id DESC"), {}, "listing runs");
    long long seen = 0;
    while (query.next())
        if (++seen > keep) ids.push_back(query.value(0).toLongLong());
    query.finish();
    return ids;
}

std::vector<long long> HistoryStore::RunsOlderThan(long long days) {
    // Checked before any date arithmetic or query, so a count out of range ends with nothing read
    // or removed.
    if (days < 0 || days > kMaxPruneDays)
        throw HistoryError("history " + Location() + ": cannot remove runs older than " + std::to_string(days) +
                           " days (0 to " + std::to_string(kMaxPruneDays) + "); nothing was removed");
    RequireCurrentSchema();
    // Written in the same form as NowUtc, so the text comparison in the query compares times. The
    // comparison is strict: with days 0 the cutoff is the present second, and a run started within
    // that second is not listed.
    const std::string cutoff = QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate).toStdString();
    std::vector<long long> ids;
    QSqlQuery query = state_->db.Run(
        QStringLiteral("SELECT id FROM history_runs WHERE started < :cutoff ORDER BY id DESC"), {{":cutoff", Q(cutoff)}},
        "listing runs");
    while (query.next())
        ids.push_back(query.value(0).toLongLong());
    query.finish();
    return ids;
}

long long HistoryStore::RemoveRuns(const std::vector<long long>& ids) {
    // Besides having nothing to delete, an empty list must not set off the VACUUM below, which can
    // be slow on a large store.
    if (ids.empty()) return 0;
    RequireCurrentSchema();
    const HistoryConnection& db = state_->db;
    // One transaction covers all the ids, so a failure partway leaves every run with its rows. The
    // rows go first and the runs after them.
    db.InTransaction([&] {
        for (long long id : ids)
            for (const QString& table : {QStringLiteral("history_links"), QStringLiteral("history_results"),
                                         QStringLiteral("history_phrases"), QStringLiteral("history_rank_results"),
                                         QStringLiteral("history_rank_features"), QStringLiteral("history_rank_slots")})
                db.Run(QStringLiteral("DELETE FROM %1 WHERE run = :id").arg(table), {{":id", id}}, "removing rows");
        for (long long id : ids)
            db.Run(QStringLiteral("DELETE FROM history_runs WHERE id = :id"), {{":id", id}}, "removing a run");
    });
    // The freed pages go back to the file system (SQLite) or the server (PostgreSQL).
    if (db.postgres) {
        // Stands after the transaction because neither database allows VACUUM inside one. A
        // failure here comes when the runs are already gone for good.
        db.Statement("VACUUM history_links, history_results, history_phrases, history_rank_slots, "
                     "history_rank_results, history_rank_features, history_runs");
    } else {
        db.Statement("VACUUM");
        // In write-ahead mode the VACUUM itself goes through the log; this moves the result into
        // the main file and cuts the log to zero length, unless another connection is holding it
        // up.
        db.Statement("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // The number of ids handed in, not of rows the DELETE statements hit, so an id given twice
    // counts twice.
    return static_cast<long long>(ids.size());
}

} // namespace veltrane
