#include "store/HistoryConnection.h"

#include "core/CsvFile.h"
#include "store/HistoryAddress.h"
#include "store/HistoryOpenLock.h"
#include "store/PostgresDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

#include <atomic>

namespace veltrane {

namespace {

// "VELT" in the SQLite header's application id, so a history is known before any table is read.
constexpr int kApplicationId = 0x56454c54;
constexpr int kBusyTimeoutMs = 15000;

} // namespace

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QVariant& value) {
    return value.toString().toStdString();
}

QVariant NullInt() {
    return QVariant(QMetaType::fromType<qlonglong>());
}

QVariant NullText() {
    return QVariant(QMetaType::fromType<QString>());
}

HistoryConnection::HistoryConnection(std::string where, bool isPostgres)
    : location(std::move(where)), postgres(isPostgres) {
    static std::atomic<int> connectionCount{0};
    name = QStringLiteral("veltrane-history-%1").arg(++connectionCount);
}

HistoryConnection::~HistoryConnection() {
    if (QSqlDatabase::contains(name)) {
        Db().close();
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase HistoryConnection::Db() const {
    return QSqlDatabase::database(name, false);
}

namespace {
void ConnectSqlite(HistoryConnection& connection, bool immutable) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.name);
    const QString path = Q(connection.location);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (connection.readOnly) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (immutable) {
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
    } else {
        db.setDatabaseName(path);
    }
    db.setConnectOptions(options);
    if (!db.open()) connection.Fail("opening", db.lastError());
}

void DisconnectSqlite(const HistoryConnection& connection) {
    connection.Db().close();
    QSqlDatabase::removeDatabase(connection.name);
}

// A reader of a store in write-ahead log mode needs NAME-shm beside it: one that a process
// writing the store keeps, or one it makes itself. Where it can do neither (a folder it may
// not write, and nobody has the store open), the file is read as immutable, which is safe
// only while no log holds changes the file lacks.
void ProbeReadOnly(HistoryConnection& connection) {
    QSqlQuery probe(connection.Db());
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next()) return;
    const QSqlError error = probe.lastError();
    probe = QSqlQuery();
    // Only a refusal to make or write the shared memory file calls for the immutable read
    // (SQLITE_READONLY, SQLITE_CANTOPEN); a busy or damaged store is told as it is.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code != 8 && code != 14) connection.Fail("reading", error);
    const QString text = error.text();
    const QFileInfo log(Q(connection.location + "-wal"));
    if (log.exists() && log.size() > 0)
        throw HistoryError("history " + connection.location + " cannot be read: " + connection.location +
                           "-wal holds changes that only a program that may write beside it can read (" +
                           text.toStdString() + ")");
    DisconnectSqlite(connection);
    ConnectSqlite(connection, true);
}

} // namespace

void HistoryConnection::OpenSqlite(bool forReading) {
    const QString path = Q(location);
    // A file that is no database is told by SQLite on the first read, which changes nothing.
    // (It is not opened here apart: closing any descriptor of a file would drop every lock
    // this process holds on it, SQLite's too.)
    if (!QFileInfo::exists(path) && !QDir().mkpath(QFileInfo(path).absolutePath()))
        throw HistoryError("history " + location + ": cannot create its folder");
    const HistoryOpenLock turn(location, kBusyTimeoutMs);
    // A store not made yet is made by its first opener, reader or not.
    readOnly = forReading && QFileInfo(path).size() > 0;
    ConnectSqlite(*this, false);
    if (readOnly) ProbeReadOnly(*this);

    long long tableCount = Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (readOnly && tableCount == 0) {
        DisconnectSqlite(*this);
        readOnly = false;
        ConnectSqlite(*this, false);
        tableCount = Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    const int appId = static_cast<int>(Scalar(QStringLiteral("PRAGMA application_id")));
    if (appId != kApplicationId && (appId != 0 || tableCount > 0))
        throw HistoryError("history " + location +
                           " is not a Veltrane history (an SQLite database of something else); it was left as it is");
    // The write-ahead log stays with the file once set; a new store sets it.
    if (appId == 0) {
        Statement("PRAGMA journal_mode=WAL");
        Statement("PRAGMA application_id=" + std::to_string(kApplicationId));
    }
    Statement("PRAGMA synchronous=NORMAL");
}

void HistoryConnection::OpenPostgres() {
    const PostgresAddress address = ParsePostgresAddress(location);
    // Our own driver: values go as parameters, and no wait on the server is unbounded.
    QSqlDatabase db = QSqlDatabase::addDatabase(new PostgresDriver, name);
    db.setHostName(Q(address.host));
    db.setPort(address.port);
    db.setUserName(Q(address.user));
    db.setDatabaseName(Q(address.database));
    if (!address.sslmode.empty()) db.setConnectOptions(Q("sslmode=" + address.sslmode));
    // No password here: libpq takes it from PGPASSWORD or ~/.pgpass.
    if (!db.open())
        throw HistoryError("history " + location + " cannot be reached (" +
                           ShowControlBytes(db.lastError().text().toStdString()) + ")");
    Statement("SET client_min_messages TO WARNING");
}

void HistoryConnection::Fail(const std::string& what, const QSqlError& error) const {
    // The server's own words reach a terminal: its control bytes are shown, not sent.
    const std::string text = ShowControlBytes(error.text().toStdString());
    if (text.find("not a database") != std::string::npos)
        throw HistoryError("history " + location +
                           " is not a Veltrane history (not an SQLite database); it was left as it is");
    if (text.find("readonly database") != std::string::npos)
        throw HistoryError("history " + location + " cannot be written (" + text + ")");
    if (text.find("malformed") != std::string::npos)
        throw HistoryError("history " + location + " is damaged (" + text + "); it was left as it is");
    throw HistoryError("history " + location + ": " + what + " failed: " + text);
}

QSqlQuery HistoryConnection::Prepare(const QString& sql) const {
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) Fail("preparing a query", query.lastError());
    return query;
}

void HistoryConnection::Exec(QSqlQuery& query, const std::string& what) const {
    if (!query.exec()) Fail(what, query.lastError());
}

QSqlQuery HistoryConnection::Run(const QString& sql, const std::vector<Binding>& values, const std::string& what) const {
    QSqlQuery query = Prepare(sql);
    for (const auto& [placeholder, value] : values)
        query.bindValue(placeholder, value);
    Exec(query, what);
    return query;
}

QVariant HistoryConnection::Value(const QString& sql, const std::vector<Binding>& values) const {
    QSqlQuery query = Run(sql, values);
    QVariant value = query.next() ? query.value(0) : QVariant();
    query.finish();
    return value;
}

long long HistoryConnection::Scalar(const QString& sql, const std::vector<Binding>& values) const {
    const QVariant value = Value(sql, values);
    return value.isValid() ? value.toLongLong() : 0;
}

void HistoryConnection::Statement(std::string_view sql) const {
    QSqlQuery query(Db());
    if (!query.exec(Q(sql))) Fail(std::string(sql.substr(0, 40)), query.lastError());
}

void HistoryConnection::Begin() const {
    Statement(postgres ? "BEGIN" : "BEGIN IMMEDIATE");
}

void HistoryConnection::Commit() const {
    Statement("COMMIT");
}

void HistoryConnection::Rollback() const {
    QSqlQuery query(Db());
    query.exec(QStringLiteral("ROLLBACK"));
}

} // namespace veltrane
