/*
 * Keeps the history of runs in SQLite or PostgreSQL through Qt's SQL module. Opening a store
 * checks that the database belongs to it, brings the schema up to date and marks runs whose
 * process has gone. A run is written by BeginRun, then AddLinkRows or AddPhrases as often as
 * needed, then FinishRun; a counter held in memory numbers its rows across those calls. The
 * reading methods select by run, order by those numbers and rebuild the structs. Everything goes
 * through one Connection, which turns a failed statement into a HistoryError, ROLLBACK excepted.
 */
#include "store/HistoryStore.h"

#include "core/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace veltrane {

namespace {

// Raise this only together with a new entry at the end of Migrations(): PrepareSchema runs every
// entry between the version on disk and this one, and finds each by its version less one.
constexpr int kSchemaVersion = 1;
// "VELT" in the SQLite header's application id, so a history is known before any table is read.
constexpr int kApplicationId = 0x56454c54;
// How long SQLite waits for another connection's lock before a statement fails, in milliseconds:
// 15 seconds. It is used for SQLite only.
constexpr int kBusyTimeoutMs = 15000;
// Rows per INSERT statement.
constexpr std::size_t kRowsPerStatement = 200;

// Indexed by the value of RunKind, so the order must follow the enum. The names are stored in
// history_runs and 'keywords' is also spelled out in the queries below, so changing one would
// leave existing rows unmatched.
constexpr std::array<std::string_view, 3> kKindNames = {"keywords", "deeplink", "backlinks"};
// Indexed by the value of RunState, under the same rule: same order as the enum, and the same
// words as the SQL literals such as 'running' and 'complete'.
constexpr std::array<std::string_view, 4> kStateNames = {"running", "complete", "interrupted", "failed"};

// The length is passed on because a string_view need not end in a zero byte. An empty std::string
// gives an empty QString and not a null one, which lets it go into the NOT NULL columns.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A NULL column comes out as an empty string here; where NULL must stay distinct from empty text,
// OptionalText is used.
std::string S(const QVariant& value) {
    return value.toString().toStdString();
}

// An absent value is bound as a null that still carries its type, so NULL and an empty string stay
// apart in the table and OptionalText can tell them apart on reading.
QVariant NullableText(const std::optional<std::string>& text) {
    return text ? QVariant(Q(*text)) : QVariant(QMetaType::fromType<QString>());
}

QVariant NullableInt(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

std::optional<std::string> OptionalText(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return S(value);
}

std::optional<int> OptionalInt(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toInt();
}

// Whole seconds in UTC, at a fixed width. That makes the text sort in time order, which
// PruneOlderThan relies on when it compares started as a string.
std::string NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// Undoes Joined for the rel and robots columns. For "a bc" the first find gives 1, so "a" is taken
// and start becomes 2; the next find gives npos and the rest, "bc", is the last part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    // Without this an empty column would come back as a list of one empty string, and a link with
    // no rel values would no longer equal what was stored.
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // When no separator is left, end is npos and the length is far too large; substr cuts it
        // to what remains.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string Joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// The tables of each schema version, in the two dialects. A migration to version n runs
// kMigrations[n - 1]; version 1 creates everything.
struct Migration {
    std::vector<std::string_view> sqlite;
    std::vector<std::string_view> postgres;
};

// Built once, on first use. The two lists of an entry create the same columns and keys; they
// differ in the id type, the width of run numbers and SQLite's WITHOUT ROWID, which stores rows in
// primary key order. A column added to one dialect must be added to the other, since the queries
// below are shared.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> migrations = {
        {{"CREATE TABLE IF NOT EXISTS history_runs (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, started TEXT NOT "
          "NULL, finished TEXT, target TEXT NOT NULL, sources TEXT NOT NULL, options TEXT NOT NULL, details INTEGER "
          "NOT NULL, state TEXT NOT NULL, row_count INTEGER NOT NULL DEFAULT 0, host TEXT, pid INTEGER)",
          "CREATE TABLE IF NOT EXISTS history_links (run INTEGER NOT NULL, seq INTEGER NOT NULL, url TEXT NOT NULL, "
          "status INTEGER, link_text TEXT, page_rank INTEGER, http_status INTEGER, final_url TEXT, rel TEXT, "
          "robots TEXT, link_type INTEGER, anchor_text TEXT, PRIMARY KEY (run, seq)) WITHOUT ROWID",
          "CREATE TABLE IF NOT EXISTS history_phrases (run INTEGER NOT NULL, seq INTEGER NOT NULL, phrase TEXT NOT "
          "NULL, statistics TEXT NOT NULL, avg_backlinks TEXT, avg_site_links TEXT, avg_page_rank TEXT, PRIMARY KEY "
          "(run, seq)) WITHOUT ROWID",
          "CREATE TABLE IF NOT EXISTS history_results (run INTEGER NOT NULL, phrase_seq INTEGER NOT NULL, seq "
          "INTEGER NOT NULL, position INTEGER NOT NULL, title TEXT NOT NULL, url TEXT NOT NULL, backlinks TEXT NOT "
          "NULL, site_links TEXT NOT NULL, page_rank TEXT NOT NULL, PRIMARY KEY (run, phrase_seq, seq)) WITHOUT "
          "ROWID"},
         {"CREATE TABLE IF NOT EXISTS history_runs (id BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL, started TEXT NOT "
          "NULL, finished TEXT, target TEXT NOT NULL, sources TEXT NOT NULL, options TEXT NOT NULL, details INTEGER "
          "NOT NULL, state TEXT NOT NULL, row_count BIGINT NOT NULL DEFAULT 0, host TEXT, pid INTEGER)",
          "CREATE TABLE IF NOT EXISTS history_links (run BIGINT NOT NULL, seq INTEGER NOT NULL, url TEXT NOT NULL, "
          "status INTEGER, link_text TEXT, page_rank INTEGER, http_status INTEGER, final_url TEXT, rel TEXT, "
          "robots TEXT, link_type INTEGER, anchor_text TEXT, PRIMARY KEY (run, seq))",
          "CREATE TABLE IF NOT EXISTS history_phrases (run BIGINT NOT NULL, seq INTEGER NOT NULL, phrase TEXT NOT "
          "NULL, statistics TEXT NOT NULL, avg_backlinks TEXT, avg_site_links TEXT, avg_page_rank TEXT, PRIMARY KEY "
          "(run, seq))",
          "CREATE TABLE IF NOT EXISTS history_results (run BIGINT NOT NULL, phrase_seq INTEGER NOT NULL, seq "
          "INTEGER NOT NULL, position INTEGER NOT NULL, title TEXT NOT NULL, url TEXT NOT NULL, backlinks TEXT NOT "
          "NULL, site_links TEXT NOT NULL, page_rank TEXT NOT NULL, PRIMARY KEY (run, phrase_seq, seq))"}},
    };
    return migrations;
}

// Qt keeps connections under process-wide names, and adding a name that is in use replaces the
// earlier connection. The counter gives each store its own name, and is atomic so that stores may
// be opened from several threads.
std::atomic<int> connectionCount{0};

struct PostgresAddress {
    QString user, host, database;
    int port = 5432;
};

// postgresql://USER@HOST[:PORT]/DBNAME; a password in it is refused, since it would stand
// in command lines and settings.
PostgresAddress ParsePostgresAddress(const std::string& location) {
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // correct it and might connect somewhere else.
    const QUrl url(Q(location), QUrl::StrictMode);
    const std::string shown = location;
    if (!url.isValid() || url.host().isEmpty())
        throw HistoryError("history " + shown + ": not an address of the form postgresql://USER@HOST[:PORT]/DBNAME");
    if (!url.password().isEmpty())
        throw HistoryError("history: the PostgreSQL address must not hold a password; give it in PGPASSWORD or "
                           "~/.pgpass");
    PostgresAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(5432);
    // The path begins with a slash, which is dropped: "/runs" gives "runs". An address ending at
    // the host or in a bare slash leaves an empty name, and "/a/b" leaves "a/b"; the check below
    // refuses both.
    address.database = url.path().mid(1);
    if (address.database.isEmpty() || address.database.contains('/'))
        throw HistoryError("history " + shown + ": the address names no database (postgresql://USER@HOST[:PORT]/DBNAME)");
    return address;
}

} // namespace

// The value is used as an index with no range check, so it must be one of the declared kinds.
std::string_view RunKindName(RunKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// The inverse of RunKindName, by exact, case-sensitive match; an unknown name gives nullopt and
// leaves the fallback to the caller.
std::optional<RunKind> RunKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name) return static_cast<RunKind>(i);
    return std::nullopt;
}

std::string_view RunStateName(RunState state) {
    return kStateNames[static_cast<std::size_t>(state)];
}

// The same division that the queries make with kind <> 'keywords'; a new kind counts as a link
// check in both places unless both are changed.
bool IsLinkRun(RunKind kind) {
    return kind != RunKind::Keywords;
}

std::vector<std::string> RunListTitles() {
    return {"id", "kind", "started", "finished", "target", "rows", "state"};
}

// One cell for each title of RunListTitles, in the same order. A run with no end time gives an
// empty cell, so the columns stay aligned.
std::vector<std::string> RunListCells(const RunRecord& run) {
    return {std::to_string(run.id), std::string(RunKindName(run.kind)), run.started, run.finished, run.target,
            std::to_string(run.rows), std::string(RunStateName(run.state))};
}

bool IsPostgresLocation(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// The first source that is set wins, and its text is returned unchanged, so both the option and
// VELTRANE_DB may hold a PostgreSQL address. An empty variable counts as unset, and XDG_DATA_HOME
// is used only when it is an absolute path.
std::string HistoryLocation(const std::string& dbOption) {
    if (!dbOption.empty()) return dbOption;
    if (const char* env = std::getenv("VELTRANE_DB"); env && *env) return env;
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/veltrane/history.sqlite";
}

// The state behind one HistoryStore. It holds the name of the Qt connection and no handle, because
// QSqlDatabase::removeDatabase needs every handle and query on the connection to be gone first.
struct HistoryStore::Connection {
    std::string location;
    QString name;
    bool postgres = false;
    std::map<long long, long long> nextSeq; // per run: the next row's place in its list

    // Looks the connection up afresh for each use; false stops Qt from opening it as a side
    // effect.
    QSqlDatabase Db() const { return QSqlDatabase::database(name, false); }

    // Throws for every failed statement. Two SQLite errors, a file that is no database and a
    // damaged one, are recognised by their message text and get wording of their own; the rest
    // name the step in what.
    [[noreturn]] void Fail(const std::string& what, const QSqlError& error) const {
        std::string text = error.text().toStdString();
        if (text.find("not a database") != std::string::npos)
            throw HistoryError("history " + location +
                               " is not a Veltrane history (not an SQLite database); it was left as it is");
        if (text.find("malformed") != std::string::npos)
            throw HistoryError("history " + location + " is damaged (" + text + "); it was left as it is");
        throw HistoryError("history " + location + ": " + what + " failed: " + text);
    }

    // Forward-only has to be set before the query runs. It spares Qt from caching rows, and means
    // that results can be read just once, in order, with next().
    QSqlQuery Prepare(const QString& sql) const {
        QSqlQuery query(Db());
        query.setForwardOnly(true);
        if (!query.prepare(sql)) Fail("preparing a query", query.lastError());
        return query;
    }
    void Exec(QSqlQuery& query, const std::string& what) const {
        if (!query.exec()) Fail(what, query.lastError());
    }
    // Values are bound by position, so they must stand in the order of the question marks. The
    // query comes back executed but before its first row, so the caller must call next() before
    // reading.
    QSqlQuery Run(const QString& sql, const std::vector<QVariant>& values = {}, const std::string& what = "a query") const {
        QSqlQuery query = Prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        Exec(query, what);
        return query;
    }
    // The first column of the first row (0 when none), the statement done with at once.
    long long Scalar(const QString& sql) const {
        QSqlQuery query = Run(sql);
        const long long value = query.next() ? query.value(0).toLongLong() : 0;
        query.finish();
        return value;
    }
    // For SQL that takes no values. It is executed directly, and its first 40 characters name it
    // in an error message.
    void Statement(std::string_view sql) const {
        QSqlQuery query(Db());
        if (!query.exec(Q(sql))) Fail(std::string(sql.substr(0, 40)), query.lastError());
    }

    // SQLite takes the write lock at once, so two writers wait for each other rather than fail.
    void Begin() const { Statement(postgres ? "BEGIN" : "BEGIN IMMEDIATE"); }
    void Commit() const { Statement("COMMIT"); }
    // The result is ignored on purpose: this runs while another exception is being handled, and a
    // second one would hide the error that matters. It may also find no transaction left to roll
    // back.
    void Rollback() const {
        QSqlQuery query(Db());
        query.exec(QStringLiteral("ROLLBACK"));
    }
    // Runs fn between BEGIN and COMMIT. A failure in fn or in the COMMIT itself rolls back and
    // passes the exception on. BEGIN stands outside the try, since there is nothing to undo when
    // it fails. Calls must not be nested, as SQLite refuses a BEGIN inside a transaction.
    template <typename Fn>
    void InTransaction(Fn&& fn) {
        Begin();
        try {
            fn();
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }

    void OpenSqlite();
    void OpenPostgres();
    int SchemaOnDisk() const;
    void PrepareSchema();
    void MarkDeadRunsInterrupted();
};

void HistoryStore::Connection::OpenSqlite() {
    const QString path = Q(location);
    // A file that is no database is told by SQLite on the first read, which changes nothing.
    // (It is not opened here apart: closing any descriptor of a file would drop every lock
    // this process holds on it, SQLite's too.)
    if (!QFileInfo::exists(path) && !QDir().mkpath(QFileInfo(path).absolutePath()))
        throw HistoryError("history " + location + ": cannot create its folder");
    // From here on the name is registered with Qt, and the constructor's catch block removes it if
    // a later step throws. The connect options must be set before open() to have an effect.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) Fail("opening", db.lastError());

    // Both values are read before anything is written. An id of 0 with no tables is a new or empty
    // file and is taken over; our own id is accepted; a foreign id, or an id of 0 with tables
    // present, is refused with the file untouched.
    const int appId = static_cast<int>(Scalar(QStringLiteral("PRAGMA application_id")));
    const long long tableCount = Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (appId != kApplicationId && (appId != 0 || tableCount > 0))
        throw HistoryError("history " + location +
                           " is not a Veltrane history (an SQLite database of something else); it was left as it is");
    // The write-ahead log stays with the file once set; a new store sets it.
    if (appId == 0) {
        // The id is written after the journal mode. If the program stops between the two, the file
        // still has id 0 and no tables, so the next open does both steps again.
        Statement("PRAGMA journal_mode=WAL");
        Statement("PRAGMA application_id=" + std::to_string(kApplicationId));
    }
    // Unlike the journal mode this holds for the connection only, so each open sets it. With a
    // write-ahead log, NORMAL can lose the last commits in a power cut but does not damage the
    // file.
    Statement("PRAGMA synchronous=NORMAL");
}

void HistoryStore::Connection::OpenPostgres() {
    // Parsed before a connection is added, so a bad address leaves nothing registered with Qt.
    const PostgresAddress address = ParsePostgresAddress(location);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw HistoryError("history " + location + ": this machine lacks Qt's PostgreSQL driver");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    // No password here: libpq takes it from PGPASSWORD or ~/.pgpass.
    if (!db.open())
        throw HistoryError("history " + location + " cannot be reached (" + db.lastError().text().toStdString() +
                           ")");
    // Keeps the server from sending a notice for each CREATE TABLE IF NOT EXISTS that finds its
    // table already there.
    Statement("SET client_min_messages TO WARNING");
}

// Gives 0 both when history_meta is missing and when it has no 'schema' row yet, so a store whose
// creation stopped halfway is handled like a new one.
int HistoryStore::Connection::SchemaOnDisk() const {
    // On PostgreSQL the search is limited to the current schema, where unqualified CREATE TABLE
    // statements put their tables; a table of that name in another schema must not count.
    const QString exists = postgres ? QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'history_meta' "
                                                     "AND schemaname = current_schema()")
                                    : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_meta'");
    if (Scalar(exists) == 0) return 0;
    return static_cast<int>(Scalar(QStringLiteral("SELECT value FROM history_meta WHERE name = 'schema'")));
}

// Opening an up-to-date store only reads, so readers never hold up a run that is writing.
void HistoryStore::Connection::PrepareSchema() {
    auto refuseNewer = [&](int version) {
        if (version > kSchemaVersion)
            throw HistoryError("history " + location + " was written by a newer Veltrane (schema " +
                               std::to_string(version) + ", this program knows " + std::to_string(kSchemaVersion) +
                               "); it was left as it is");
    };
    // A first look without a transaction. A newer store is refused before any write, and an
    // up-to-date one is left at once without taking the write lock.
    const int seen = SchemaOnDisk();
    refuseNewer(seen);
    if (seen == kSchemaVersion) return;
    // Made before the transaction so that the version can be recorded inside it. Until the INSERT
    // below, the table is empty and SchemaOnDisk still gives 0.
    Statement("CREATE TABLE IF NOT EXISTS history_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    InTransaction([&] {
        // Another program may have migrated it meanwhile.
        const int version = SchemaOnDisk();
        refuseNewer(version);
        // A new store has version 0, so next is 1 and entry 0 runs. The statements and the
        // recorded version are committed together, so a failure leaves the old version with its
        // old tables.
        for (int next = version + 1; next <= kSchemaVersion; ++next) {
            const Migration& migration = Migrations()[static_cast<std::size_t>(next - 1)];
            for (std::string_view sql : postgres ? migration.postgres : migration.sqlite)
                Statement(sql);
        }
        // Someone else finished the migration between the two looks. The return leaves only the
        // lambda; InTransaction then commits a transaction that changed nothing.
        if (version == kSchemaVersion) return;
        Run(version == 0 ? QStringLiteral("INSERT INTO history_meta (name, value) VALUES ('schema', ?)")
                         : QStringLiteral("UPDATE history_meta SET value = ? WHERE name = 'schema'"),
            {QString::number(kSchemaVersion)}, "recording the schema");
    });
}

// A process id means something only on the machine that gave it out, so only runs recorded with
// this host name are examined. The ids are gathered and the SELECT finished before the first
// UPDATE.
void HistoryStore::Connection::MarkDeadRunsInterrupted() {
    QSqlQuery query = Run(QStringLiteral("SELECT id, pid FROM history_runs WHERE state = 'running' AND host = ?"),
                          {QSysInfo::machineHostName()});
    std::vector<long long> dead;
    while (query.next()) {
        const pid_t pid = static_cast<pid_t>(query.value(1).toLongLong());
        // A run of this very process may belong to another store object that is still writing it.
        if (pid == ::getpid()) continue;
        // Signal 0 sends nothing and only tests whether the process exists. ESRCH means that it
        // does not; another error, such as EPERM for another user's process, means that it does.
        // Values of 0 or less are caught first, because kill would take them for process groups; a
        // NULL pid reads as 0.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) dead.push_back(query.value(0).toLongLong());
    }
    query.finish();
    // The state is tested again in the UPDATE, so a run that ended after the SELECT keeps the
    // state its own process gave it.
    for (long long id : dead)
        Run(QStringLiteral("UPDATE history_runs SET state = 'interrupted' WHERE id = ? AND state = 'running'"), {id},
            "marking a run interrupted");
}

HistoryStore::HistoryStore(const std::string& location) : db_(std::make_unique<Connection>()) {
    Connection& c = *db_;
    c.location = location;
    c.postgres = IsPostgresLocation(location);
    c.name = QStringLiteral("veltrane-history-%1").arg(++connectionCount);
    // A constructor that throws gets no destructor call, so the connection is removed here. The
    // check for its name covers failures that come before it was added. Ownership is checked
    // first, then the schema, then dead runs, which need history_runs to exist.
    try {
        if (c.postgres)
            c.OpenPostgres();
        else
            c.OpenSqlite();
        c.PrepareSchema();
        c.MarkDeadRunsInterrupted();
    } catch (...) {
        if (QSqlDatabase::contains(c.name)) {
            c.Db().close();
            QSqlDatabase::removeDatabase(c.name);
        }
        throw;
    }
}

// Db() yields a temporary that is gone at the end of its line, so no handle is left when
// removeDatabase runs.
HistoryStore::~HistoryStore() {
    if (QSqlDatabase::contains(db_->name)) {
        db_->Db().close();
        QSqlDatabase::removeDatabase(db_->name);
    }
}

const std::string& HistoryStore::Location() const {
    return db_->location;
}

int HistoryStore::SchemaVersion() {
    return kSchemaVersion;
}

// Host and process id are stored with the run so that a later open can tell whether its writer is
// still alive. RETURNING gives the new id in both dialects without a second query.
long long HistoryStore::BeginRun(RunKind kind, const std::string& target, const std::string& sources,
                                 const std::string& options, bool details) {
    QSqlQuery query = db_->Run(
        QStringLiteral("INSERT INTO history_runs (kind, started, target, sources, options, details, state, host, pid) "
                       "VALUES (?, ?, ?, ?, ?, ?, 'running', ?, ?) RETURNING id"),
        {Q(RunKindName(kind)), Q(NowUtc()), Q(target), Q(sources), Q(options), details ? 1 : 0,
         QSysInfo::machineHostName(), static_cast<int>(::getpid())},
        "starting a run");
    if (!query.next()) throw HistoryError("history " + db_->location + ": a new run got no id");
    const long long id = query.value(0).toLongLong();
    // SQLite commits a statement outside a transaction only when it is done, so the query is
    // finished before the run is filled.
    query.finish();
    // Rows must be added through the object that began the run, because the counter is kept only
    // in its memory.
    db_->nextSeq[id] = 0;
    return id;
}

namespace {

// "(?, ?, ...), (...)" for rows rows of columns columns.
QString Placeholders(std::size_t rows, std::size_t columns) {
    QString one = QStringLiteral("(");
    for (std::size_t c = 0; c < columns; ++c)
        one += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    one += QStringLiteral(")");
    // Two rows of three columns give "(?, ?, ?), (?, ?, ?)".
    QString all;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) all += QStringLiteral(", ");
        all += one;
    }
    return all;
}

// Binds exactly 12 values, in the column order of the INSERT in AddLinkRows. A statement covers
// many links, so one value too many or too few here would shift every link after it.
void BindLink(QSqlQuery& query, long long run, long long seq, const CheckedLink& link) {
    query.addBindValue(run);
    query.addBindValue(seq);
    query.addBindValue(Q(link.url));
    // An unchecked link keeps only its address. The 8 nulls here and the one after them fill the
    // other 9 columns, and the NULL status is what LinkRows later reads as unchecked.
    if (!link.checked) {
        for (int k = 0; k < 8; ++k)
            query.addBindValue(QVariant(QMetaType::fromType<int>()));
        query.addBindValue(QVariant(QMetaType::fromType<QString>()));
        return;
    }
    const LinkFacts& facts = link.details;
    // When no fact was gathered the text columns stay NULL; once there is at least one, an empty
    // text is stored as empty. LinkRows reads both as empty.
    const bool anyFacts = facts != LinkFacts{};
    query.addBindValue(static_cast<int>(link.status));
    query.addBindValue(link.linkText.empty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(Q(link.linkText)));
    query.addBindValue(NullableInt(link.pageRank));
    query.addBindValue(NullableInt(facts.httpStatus));
    query.addBindValue(anyFacts ? QVariant(Q(facts.finalUrl)) : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(anyFacts ? QVariant(Q(Joined(facts.rel, ' '))) : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(anyFacts ? QVariant(Q(Joined(facts.robots, ' '))) : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(facts.linkType ? QVariant(static_cast<int>(*facts.linkType)) : QVariant(QMetaType::fromType<int>()));
    query.addBindValue(anyFacts ? QVariant(Q(facts.anchorText)) : QVariant(QMetaType::fromType<QString>()));
}

} // namespace

// Stores the rows in statements of up to 200 rows within one transaction, so a batch goes in whole
// or not at all. With 450 rows the counts are 200, 200 and 50: the first two share one prepared
// query, and the last gets its own because its SQL has fewer placeholders.
void HistoryStore::AddLinkRows(long long run, const std::vector<CheckedLink>& rows) {
    if (rows.empty()) return;
    // The reference stays valid during the call, as a std::map does not move its elements.
    long long& seq = db_->nextSeq[run];
    const long long first = seq;
    db_->InTransaction([&] {
        std::optional<QSqlQuery> full;
        for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
            const std::size_t count = std::min(kRowsPerStatement, rows.size() - start);
            const QString sql = QStringLiteral("INSERT INTO history_links (run, seq, url, status, link_text, "
                                               "page_rank, http_status, final_url, rel, robots, link_type, anchor_text) "
                                               "VALUES ") +
                                Placeholders(count, 12);
            std::optional<QSqlQuery> partial;
            if (count == kRowsPerStatement && !full) full.emplace(db_->Prepare(sql));
            if (count != kRowsPerStatement) partial.emplace(db_->Prepare(sql));
            QSqlQuery& query = count == kRowsPerStatement ? *full : *partial;
            // Executing a query sets Qt's bind position back to the start, so the second full
            // block overwrites the values of the first.
            for (std::size_t i = 0; i < count; ++i)
                BindLink(query, run, first + static_cast<long long>(start + i), rows[start + i]);
            db_->Exec(query, "storing rows");
        }
        // The end time moves forward with each batch. A run that is later marked interrupted
        // therefore keeps the time of its last stored rows, since marking it leaves finished
        // alone.
        db_->Run(QStringLiteral("UPDATE history_runs SET row_count = row_count + ?, finished = ? WHERE id = ?"),
                 {static_cast<qlonglong>(rows.size()), Q(NowUtc()), run}, "counting rows");
    });
    // Moved on only after the commit. When the transaction fails the exception skips this line,
    // and the numbers can be used again.
    seq = first + static_cast<long long>(rows.size());
}

// Two counts run here: the run's counter grows by the phrases, while row_count grows by their
// results. Two phrases with 10 and 7 results move the counter by 2 and add 17 to row_count.
void HistoryStore::AddPhrases(long long run, const std::vector<PhraseResults>& phrases) {
    if (phrases.empty()) return;
    long long& seq = db_->nextSeq[run];
    const long long first = seq;
    db_->InTransaction([&] {
        long long results = 0;
        for (std::size_t p = 0; p < phrases.size(); ++p) {
            const PhraseResults& phrase = phrases[p];
            // Numbering continues from earlier calls, so after three stored phrases the next gets
            // 3. Its results carry the same number in phrase_seq, and their own seq starts at 0
            // for each phrase.
            const long long phraseSeq = first + static_cast<long long>(p);
            db_->Run(QStringLiteral("INSERT INTO history_phrases (run, seq, phrase, statistics, avg_backlinks, "
                                    "avg_site_links, avg_page_rank) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {run, phraseSeq, Q(phrase.phrase), Q(phrase.statistics), NullableText(phrase.averageBacklinks),
                      NullableText(phrase.averageSiteLinks), NullableText(phrase.averagePageRank)},
                     "storing a phrase");
            for (std::size_t r = 0; r < phrase.results.size(); ++r) {
                const KeywordResult& result = phrase.results[r];
                db_->Run(QStringLiteral("INSERT INTO history_results (run, phrase_seq, seq, position, title, url, "
                                        "backlinks, site_links, page_rank) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {run, phraseSeq, static_cast<qlonglong>(r), result.position, Q(result.title), Q(result.url),
                          Q(result.backlinks), Q(result.siteLinks), Q(result.pageRank)},
                         "storing a result");
                ++results;
            }
        }
        db_->Run(QStringLiteral("UPDATE history_runs SET row_count = row_count + ?, finished = ? WHERE id = ?"),
                 {results, Q(NowUtc()), run}, "counting rows");
    });
    seq = first + static_cast<long long>(phrases.size());
}

// The last call for a run. Its counter is dropped, so adding rows afterwards would number them
// from 0 again and collide with the stored keys.
void HistoryStore::FinishRun(long long run, RunState state) {
    db_->Run(QStringLiteral("UPDATE history_runs SET state = ?, finished = ? WHERE id = ?"),
             {Q(RunStateName(state)), Q(NowUtc()), run}, "ending a run");
    db_->nextSeq.erase(run);
}

namespace {

// ReadRun takes these columns by position, so any change here must be made there too.
constexpr auto kRunColumns = "id, kind, started, finished, target, sources, options, details, state, row_count";

// Expects a query placed on a row. An unknown kind is read as Backlinks, and an unknown state
// leaves the default of RunRecord, Running.
RunRecord ReadRun(const QSqlQuery& query) {
    RunRecord run;
    run.id = query.value(0).toLongLong();
    run.kind = RunKindFromName(S(query.value(1))).value_or(RunKind::Backlinks);
    run.started = S(query.value(2));
    run.finished = query.value(3).isNull() ? std::string() : S(query.value(3));
    run.target = S(query.value(4));
    run.sources = S(query.value(5));
    run.options = S(query.value(6));
    run.details = query.value(7).toInt() != 0;
    const std::string state = S(query.value(8));
    for (std::size_t i = 0; i < kStateNames.size(); ++i)
        if (kStateNames[i] == state) run.state = static_cast<RunState>(i);
    run.rows = query.value(9).toLongLong();
    return run;
}

} // namespace

std::vector<RunRecord> HistoryStore::Runs(const RunFilter& filter) {
    // The condition that always holds lets each filter below begin with AND, whichever of them are
    // set.
    QString sql = QStringLiteral("SELECT %1 FROM history_runs WHERE 1 = 1").arg(QLatin1String(kRunColumns));
    std::vector<QVariant> values;
    if (filter.links) sql += *filter.links ? QStringLiteral(" AND kind <> 'keywords'") : QStringLiteral(" AND kind = 'keywords'");
    // A site filter implies link checks, since a keyword run keeps its phrases in target.
    // SiteTarget brings the given site to the form in which targets are stored; links set to false
    // together with a site matches nothing.
    if (!filter.site.empty()) {
        sql += QStringLiteral(" AND kind <> 'keywords' AND target = ?");
        values.emplace_back(Q(SiteTarget(filter.site)));
    }
    sql += QStringLiteral(" ORDER BY id DESC");
    QSqlQuery query = db_->Run(sql, values, "listing runs");
    std::vector<RunRecord> runs;
    while (query.next())
        runs.push_back(ReadRun(query));
    return runs;
}

std::optional<RunRecord> HistoryStore::Run(long long id) {
    QSqlQuery query = db_->Run(QStringLiteral("SELECT %1 FROM history_runs WHERE id = ?").arg(QLatin1String(kRunColumns)),
                               {id}, "reading a run");
    if (!query.next()) return std::nullopt;
    return ReadRun(query);
}

std::vector<CheckedLink> HistoryStore::LinkRows(long long run) {
    QSqlQuery query = db_->Run(QStringLiteral("SELECT url, status, link_text, page_rank, http_status, final_url, rel, "
                                              "robots, link_type, anchor_text FROM history_links WHERE run = ? ORDER BY seq"),
                               {run}, "reading rows");
    std::vector<CheckedLink> rows;
    while (query.next()) {
        CheckedLink link;
        link.url = S(query.value(0));
        // A checked link has a status whatever its result, so NULL here can only mean that it was
        // stored unchecked; the other fields then keep their defaults.
        link.checked = !query.value(1).isNull();
        if (link.checked) {
            link.status = static_cast<LinkStatus>(query.value(1).toInt());
            link.linkText = S(query.value(2));
            link.pageRank = OptionalInt(query.value(3));
            link.details.httpStatus = OptionalInt(query.value(4));
            link.details.finalUrl = S(query.value(5));
            link.details.rel = Split(S(query.value(6)), ' ');
            link.details.robots = Split(S(query.value(7)), ' ');
            if (!query.value(8).isNull()) link.details.linkType = static_cast<LinkType>(query.value(8).toInt());
            link.details.anchorText = S(query.value(9));
        }
        rows.push_back(std::move(link));
    }
    return rows;
}

// Reads all phrases first, then all results in one further query, instead of one query per phrase.
std::vector<PhraseResults> HistoryStore::Phrases(long long run) {
    std::vector<PhraseResults> phrases;
    QSqlQuery heads = db_->Run(QStringLiteral("SELECT phrase, statistics, avg_backlinks, avg_site_links, avg_page_rank "
                                              "FROM history_phrases WHERE run = ? ORDER BY seq"),
                               {run}, "reading phrases");
    while (heads.next()) {
        PhraseResults phrase;
        phrase.phrase = S(heads.value(0));
        phrase.statistics = S(heads.value(1));
        phrase.averageBacklinks = OptionalText(heads.value(2));
        phrase.averageSiteLinks = OptionalText(heads.value(3));
        phrase.averagePageRank = OptionalText(heads.value(4));
        phrases.push_back(std::move(phrase));
    }
    QSqlQuery results = db_->Run(QStringLiteral("SELECT phrase_seq, position, title, url, backlinks, site_links, "
                                                "page_rank FROM history_results WHERE run = ? ORDER BY phrase_seq, seq"),
                                 {run}, "reading results");
    while (results.next()) {
        // The stored number serves directly as an index. That works because AddPhrases numbers the
        // phrases of a run from 0 without gaps and the first query sorts by that number. A result
        // whose number has no phrase is skipped.
        const auto p = static_cast<std::size_t>(results.value(0).toLongLong());
        if (p >= phrases.size()) continue;
        PhraseResults& phrase = phrases[p];
        KeywordResult& result = phrase.AddResult(results.value(1).toInt(), S(results.value(2)), S(results.value(3)),
                                                 S(results.value(6)));
        result.backlinks = S(results.value(4));
        result.siteLinks = S(results.value(5));
    }
    return phrases;
}

// Deep link and backlink runs are taken together, so the run found may be of the other link kind.
// Age is judged by id, which grows with each new run, and runs that did not complete are passed
// over.
std::optional<RunRecord> HistoryStore::PreviousLinkRun(const RunRecord& run) {
    QSqlQuery query = db_->Run(QStringLiteral("SELECT %1 FROM history_runs WHERE id < ? AND kind <> 'keywords' AND "
                                              "target = ? AND state = 'complete' ORDER BY id DESC LIMIT 1")
                                   .arg(QLatin1String(kRunColumns)),
                               {run.id, Q(run.target)}, "finding the previous run");
    if (!query.next()) return std::nullopt;
    return ReadRun(query);
}

// The run with id before is itself excluded. The phrase must match the stored text exactly, and
// the subquery finds it wherever it stands in a run's list.
std::optional<RunRecord> HistoryStore::PreviousRunWithPhrase(long long before, const std::string& phrase) {
    QSqlQuery query = db_->Run(
        QStringLiteral("SELECT %1 FROM history_runs WHERE id < ? AND kind = 'keywords' AND state = 'complete' AND id IN "
                       "(SELECT run FROM history_phrases WHERE phrase = ?) ORDER BY id DESC LIMIT 1")
            .arg(QLatin1String(kRunColumns)),
        {before, Q(phrase)}, "finding the previous run");
    if (!query.next()) return std::nullopt;
    return ReadRun(query);
}

long long HistoryStore::PruneKeep(long long keep) {
    std::vector<long long> ids;
    QSqlQuery query = db_->Run(QStringLiteral("SELECT id FROM history_runs ORDER BY id DESC"), {}, "listing runs");
    long long seen = 0;
    while (query.next())
        if (++seen > keep) ids.push_back(query.value(0).toLongLong());
    query.finish();
    return RemoveRuns(ids);
}

long long HistoryStore::PruneOlderThan(long long days) {
    const std::string cutoff =
        QDateTime::currentDateTimeUtc().addSecs(-days * 86400).toString(Qt::ISODate).toStdString();
    std::vector<long long> ids;
    QSqlQuery query = db_->Run(QStringLiteral("SELECT id FROM history_runs WHERE started < ?"), {Q(cutoff)},
                               "listing runs");
    while (query.next())
        ids.push_back(query.value(0).toLongLong());
    query.finish();
    return RemoveRuns(ids);
}

// The tables declare no foreign keys, so deleting a run does not remove its rows by itself; each
// table is cleared by run id, all in one transaction.
long long HistoryStore::RemoveRuns(const std::vector<long long>& ids) {
    if (ids.empty()) return 0;
    db_->InTransaction([&] {
        for (long long id : ids)
            for (const QString& table : {QStringLiteral("history_links"), QStringLiteral("history_results"),
                                         QStringLiteral("history_phrases")})
                db_->Run(QStringLiteral("DELETE FROM %1 WHERE run = ?").arg(table), {id}, "removing rows");
        for (long long id : ids)
            db_->Run(QStringLiteral("DELETE FROM history_runs WHERE id = ?"), {id}, "removing a run");
    });
    // The freed pages go back to the file system (SQLite) or the server (PostgreSQL).
    if (db_->postgres) {
        // VACUUM cannot run inside a transaction on either database, so it comes after the commit.
        // If it fails, the exception reaches the caller although the runs are already gone.
        db_->Statement("VACUUM history_links, history_results, history_phrases, history_runs");
    } else {
        db_->Statement("VACUUM");
        // With a write-ahead log, VACUUM writes the rebuilt pages to the log first. The checkpoint
        // moves them into the database file and cuts the log to zero length, and only then does
        // the space on disk shrink.
        db_->Statement("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return static_cast<long long>(ids.size());
}

} // namespace veltrane
