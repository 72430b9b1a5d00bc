#include "store/HistoryConnection.h"

#include "core/CsvFile.h"
#include "store/HistoryAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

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

void HistoryConnection::OpenSqlite() {
    const QString path = Q(location);
    // A file that is no database is told by SQLite on the first read, which changes nothing.
    // (It is not opened here apart: closing any descriptor of a file would drop every lock
    // this process holds on it, SQLite's too.)
    if (!QFileInfo::exists(path) && !QDir().mkpath(QFileInfo(path).absolutePath()))
        throw HistoryError("history " + location + ": cannot create its folder");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) Fail("opening", db.lastError());

    const int appId = static_cast<int>(Scalar(QStringLiteral("PRAGMA application_id")));
    const long long tableCount = Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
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
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw HistoryError("history " + location + ": this machine lacks Qt's PostgreSQL driver");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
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
