#pragma once

// A Qt SQL driver of our own for the history on PostgreSQL, on libpq through PostgresSession.
// The store keeps QSqlQuery with named bindings, as on SQLite, but every bound value reaches
// the server as a parameter of the statement (never as text inside it), and no wait on the
// server is unbounded. Qt's own PostgreSQL driver sends the values inside an EXECUTE
// statement's text and waits on the server without a time-out.
//
// Registered with QSqlDatabase::addDatabase(new PostgresDriver, name), which owns it. The
// connect options ("sslmode=require;...") go to libpq as they are.

#include <QSqlDriver>

#include <memory>

namespace veltrane {

class PostgresSession;

class PostgresDriver final : public QSqlDriver {
public:
    PostgresDriver();
    ~PostgresDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;
    QVariant handle() const override;

    PostgresSession& Session() const { return *session_; }

private:
    bool Command(const char* sql);

    std::unique_ptr<PostgresSession> session_;
};

} // namespace veltrane
