#include "store/HistoryConnection.h"

#include "store/PostgresDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace veltrane {

namespace {

// "VELT" in the SQLite header's application id, so a history is known before any table is read.
constexpr int kApplicationId = 0x56454c54;
constexpr int kBusyTimeoutMs = 15000;

struct PostgresAddress {
    QString user, host, database;
    int port = 5432;
    QString sslmode; // libpq's; empty: PGSSLMODE, else libpq's default
};

// postgresql://USER@HOST[:PORT]/DBNAME; a password in it is refused, since it would stand
// in command lines and settings.
PostgresAddress ParsePostgresAddress(const std::string& location) {
    const QUrl url(Q(location), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw HistoryError("history " + location + ": not an address of the form postgresql://USER@HOST[:PORT]/DBNAME");
    if (!url.password().isEmpty())
        throw HistoryError("history: the PostgreSQL address must not hold a password; give it in PGPASSWORD or "
                           "~/.pgpass");
    PostgresAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(5432);
    address.database = url.path().mid(1);
    address.sslmode = QUrlQuery(url).queryItemValue(QStringLiteral("sslmode"), QUrl::FullyDecoded);
    static const QStringList kSslModes = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    if (!address.sslmode.isEmpty() && !kSslModes.contains(address.sslmode))
        throw HistoryError("history " + location + ": sslmode must be one of " + kSslModes.join(", ").toStdString());
    if (address.database.isEmpty() || address.database.contains('/'))
        throw HistoryError("history " + location +
                           ": the address names no database (postgresql://USER@HOST[:PORT]/DBNAME)");
    return address;
}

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
    // Our own driver: values go as parameters, and no wait on the server is unbounded.
    QSqlDatabase db = QSqlDatabase::addDatabase(new PostgresDriver, name);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    if (!address.sslmode.isEmpty()) db.setConnectOptions(QStringLiteral("sslmode=") + address.sslmode);
    // No password here: libpq takes it from PGPASSWORD or ~/.pgpass.
    if (!db.open())
        throw HistoryError("history " + location + " cannot be reached (" + db.lastError().text().toStdString() +
                           ")");
    Statement("SET client_min_messages TO WARNING");
}

void HistoryConnection::Fail(const std::string& what, const QSqlError& error) const {
    std::string text = error.text().toStdString();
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
