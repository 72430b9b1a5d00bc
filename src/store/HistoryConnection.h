#pragma once

// The history's one database connection (Qt SQL: SQLite, or PostgreSQL through our own
// driver, PostgresDriver) with the few calls the store makes: prepared statements with named bindings, scalars and transactions. Every
// failure becomes a HistoryError that names the store.

#include "store/HistoryStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

QString Q(std::string_view text);
std::string S(const QVariant& value);
// A bound NULL of the column's type.
QVariant NullInt();
QVariant NullText();

// One named value of a statement: {":url", url}.
using Binding = std::pair<QString, QVariant>;

struct HistoryConnection final {
    std::string location;
    QString name;
    bool postgres = false;
    // An SQLite store opened for reading only: it may be a file the user cannot write.
    bool readOnly = false;

    HistoryConnection(std::string location, bool postgres);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    // forReading: a store that is made already is opened read-only.
    void OpenSqlite(bool forReading = false);
    void OpenPostgres();
    QSqlDatabase Db() const;

    [[noreturn]] void Fail(const std::string& what, const QSqlError& error) const;
    QSqlQuery Prepare(const QString& sql) const;
    void Exec(QSqlQuery& query, const std::string& what) const;
    QSqlQuery Run(const QString& sql, const std::vector<Binding>& values = {}, const std::string& what = "a query") const;
    // The first column of the first row (an invalid value when none), the statement done with.
    QVariant Value(const QString& sql, const std::vector<Binding>& values = {}) const;
    long long Scalar(const QString& sql, const std::vector<Binding>& values = {}) const;
    void Statement(std::string_view sql) const;

    // SQLite takes the write lock at once, so two writers wait for each other rather than fail.
    void Begin() const;
    void Commit() const;
    void Rollback() const;
    template <typename Fn>
    void InTransaction(Fn&& fn) const {
        Begin();
        try {
            fn();
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }
};

} // namespace veltrane
