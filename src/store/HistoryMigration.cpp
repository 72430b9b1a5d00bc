#include "store/HistoryMigration.h"

#include "store/HistoryRows.h"
#include "store/HistorySchema.h"

#include <QFile>

namespace veltrane {

namespace {

constexpr std::array<std::string_view, 4> kSchemaOneTables = {"runs", "links", "phrases", "results"};
const QString kOldPrefix = QStringLiteral("history_v1_");
// The advisory lock that PostgreSQL openers preparing the schema share ("VELT").
constexpr long long kSchemaLockKey = 0x56454c54;

// The number history_meta holds: 0 for a store without tables.
int SchemaNumber(const HistoryConnection& db) {
    const QString exists =
        db.postgres ? QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'history_meta' AND schemaname = "
                                     "current_schema()")
                    : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_meta'");
    if (db.Scalar(exists) == 0) return 0;
    const QVariant value = db.Value(QStringLiteral("SELECT value FROM history_meta WHERE name = 'schema'"));
    if (!value.isValid()) return 0;
    const auto number = ParseSchemaNumber(S(value));
    if (!number)
        throw HistoryError("history " + db.location + " is damaged (its schema number reads \"" + S(value) +
                           "\"); it was left as it is");
    if (*number > kHistorySchema)
        throw HistoryError("history " + db.location + " was written by a newer Veltrane (schema " +
                           std::to_string(*number) + ", this program knows " + std::to_string(kHistorySchema) +
                           "); it was left as it is");
    return *number;
}

// A code this program writes (a run state that came later) is listed in history_codes before a
// run holds it, so that the table keeps naming every code the store holds. Only a store that
// lacks one is written to.
void AddMissingCodes(const HistoryConnection& db) {
    if (db.Scalar(QStringLiteral("SELECT count(*) FROM history_codes")) >=
        static_cast<long long>(HistoryCodes().size()))
        return;
    db.InTransaction([&] {
        for (const std::string& sql : CreateSchemaStatements(db.postgres ? SqlDialect::Postgres : SqlDialect::Sqlite))
            if (sql.starts_with("INSERT INTO history_codes")) db.Statement(sql);
    });
}

void CreateCurrentTables(const HistoryConnection& db) {
    for (const std::string& sql : CreateSchemaStatements(db.postgres ? SqlDialect::Postgres : SqlDialect::Sqlite))
        db.Statement(sql);
}

// The runs keep their ids, so every reference to a run (a script's, a report's) stays true.
void CopyRuns(const HistoryConnection& db, std::vector<std::pair<long long, RunKind>>& runs) {
    // Read whole first: a PostgreSQL connection holds one result at a time.
    std::vector<std::vector<QVariant>> rows;
    QSqlQuery old = db.Run(QStringLiteral("SELECT id, kind, started, finished, target, sources, options, details, "
                                          "state, row_count, host, pid FROM %1runs ORDER BY id")
                               .arg(kOldPrefix),
                           {}, "reading the runs");
    while (old.next()) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < 12; ++c)
            row.push_back(old.value(c));
    }
    old.finish();
    const QString insert = QStringLiteral(
        "INSERT INTO history_runs (id, kind, started, finished, target, sources, options, details, state, row_count, "
        "host, pid) VALUES (:id, :kind, :started, :finished, :target, :sources, :options, :details, :state, :rows, "
        ":host, :pid)");
    for (const auto& row : rows) {
        const RunKind kind = RunKindFromName(S(row[1])).value_or(RunKind::Backlinks);
        RunState state = RunState::Failed;
        for (const RunState candidate : {RunState::Running, RunState::Complete, RunState::Interrupted, RunState::Failed,
                                          RunState::Incomplete})
            if (RunStateName(candidate) == S(row[8])) state = candidate;
        db.Run(insert,
               {{":id", row[0]},
                {":kind", RunKindCode(kind)},
                {":started", row[2]},
                {":finished", row[3].isNull() ? NullText() : row[3]},
                {":target", StoredValue(S(row[4]))},
                {":sources", StoredValue(S(row[5]))},
                {":options", StoredValue(S(row[6]))},
                {":details", row[7]},
                {":state", RunStateCode(state)},
                {":rows", row[9]},
                {":host", row[10].isNull() ? NullText() : row[10]},
                {":pid", row[11].isNull() ? NullInt() : row[11]}},
               "copying a run");
        runs.emplace_back(row[0].toLongLong(), kind);
    }
    if (db.postgres)
        db.Statement("SELECT setval(pg_get_serial_sequence('history_runs', 'id'), "
                     "COALESCE((SELECT max(id) FROM history_runs), 0) + 1, false)");
}

void MigrateFromSchemaOne(const HistoryConnection& db) {
    for (std::string_view table : kSchemaOneTables)
        db.Statement("ALTER TABLE history_" + std::string(table) + " RENAME TO " + kOldPrefix.toStdString() +
                     std::string(table));
    CreateCurrentTables(db);
    std::vector<std::pair<long long, RunKind>> runs;
    CopyRuns(db, runs);
    for (const auto& [id, kind] : runs) {
        // Each run's rows go over through the typed rows, read by the rules that wrote them.
        if (IsLinkRun(kind))
            InsertLinkRows(db, id, 0, SelectSchemaOneLinkRows(db, kOldPrefix, id));
        else
            InsertPhrases(db, id, 0, SelectSchemaOnePhrases(db, kOldPrefix, id));
    }
    for (std::string_view table : kSchemaOneTables)
        db.Statement("DROP TABLE " + kOldPrefix.toStdString() + std::string(table));
}

bool RunsHaveProjectColumn(const HistoryConnection& db) {
    return db.Scalar(db.postgres ? QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name = "
                                                  "'history_runs' AND column_name = 'project' AND table_schema = "
                                                  "current_schema()")
                                 : QStringLiteral("SELECT count(*) FROM pragma_table_info('history_runs') WHERE name = "
                                                  "'project'")) > 0;
}

// Schema 3 only adds: the runs' project column, and the tables and codes of projects, alerts
// and the outbox. Every run and row stays where it is.
void MigrateFromSchemaTwo(const HistoryConnection& db) {
    if (!RunsHaveProjectColumn(db)) db.Statement("ALTER TABLE history_runs ADD COLUMN project TEXT");
    CreateCurrentTables(db);
}

// A consistent copy of the file as it stands, write-ahead log included, put in place whole.
void BackUpFile(const HistoryConnection& db) {
    const QString backup = Q(SchemaOneBackupPath(db.location));
    const QString partial = backup + QStringLiteral(".partial");
    QFile::remove(partial);
    db.Run(QStringLiteral("VACUUM INTO :path"), {{":path", partial}}, "copying the history before its migration");
    QFile::remove(backup);
    if (!QFile::rename(partial, backup))
        throw HistoryError("history " + db.location + ": cannot keep its copy " + backup.toStdString() +
                           "; it was left as it is");
}

} // namespace

std::string SchemaOneBackupPath(const std::string& location) {
    return location + ".schema1.bak";
}

int PrepareSchema(const HistoryConnection& db, HistoryAccess access) {
    // Opening an up-to-date store only reads, so readers never hold up a run that is writing.
    const int seen = SchemaNumber(db);
    if (seen == kHistorySchema) {
        if (access == HistoryAccess::Write && !db.readOnly) AddMissingCodes(db);
        return seen;
    }
    if (seen >= 1 && access == HistoryAccess::Read) return seen;
    // Tables without a schema number: a read-only reader cannot complete them, and they are
    // never seen part-made, since they are made in one transaction.
    if (db.readOnly)
        throw HistoryError("history " + db.location +
                           " is damaged (it has tables but no schema number); it was left as it is");
    if (seen == 1 && !db.postgres) BackUpFile(db);
    db.InTransaction([&] {
        // Openers that find no current schema take turns: SQLite's write lock is taken at
        // BEGIN; on PostgreSQL they wait for each other here, and each looks again.
        if (db.postgres) db.Statement("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")");
        db.Statement("CREATE TABLE IF NOT EXISTS history_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
        const int version = SchemaNumber(db);
        if (version == kHistorySchema) return;
        if (version == 1)
            MigrateFromSchemaOne(db);
        else if (version == 2)
            MigrateFromSchemaTwo(db);
        else
            CreateCurrentTables(db); // a new store; schema 3 gains the rank tables, 4 the report mail's
        db.Run(version == 0 ? QStringLiteral("INSERT INTO history_meta (name, value) VALUES ('schema', :schema)")
                            : QStringLiteral("UPDATE history_meta SET value = :schema WHERE name = 'schema'"),
               {{":schema", QString::number(kHistorySchema)}}, "recording the schema");
    });
    return kHistorySchema;
}

} // namespace veltrane
