#pragma once

// A connection of a test's own to a history store, beside the program's: statements run
// behind the store's back, values and rows read as they lie in the tables.

#include "store/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

class RawStore final {
public:
    explicit RawStore(const std::string& location) : name_(QStringLiteral("raw-%1").arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(IsPostgresLocation(location) ? "QPSQL" : "QSQLITE", name_);
        if (IsPostgresLocation(location)) {
            const QUrl url(QString::fromStdString(location));
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(QString::fromStdString(location));
        }
        EXPECT_TRUE(db.open()) << location;
    }
    ~RawStore() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    void Exec(const std::string& sql, const std::vector<QVariant>& values = {}) {
        QSqlQuery query(QSqlDatabase::database(name_));
        // PostgreSQL prepares no DDL.
        if (values.empty()) {
            ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
            return;
        }
        ASSERT_TRUE(query.prepare(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << sql << ": " << query.lastError().text().toStdString();
    }
    QVariant Value(const std::string& sql) {
        QSqlQuery query(QSqlDatabase::database(name_));
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
        return query.next() ? query.value(0) : QVariant();
    }
    // Every row of table, in the order of its columns.
    std::vector<std::vector<QVariant>> Rows(const std::string& table) {
        QSqlQuery query(QSqlDatabase::database(name_));
        EXPECT_TRUE(query.exec(QString::fromStdString("SELECT * FROM " + table)));
        std::vector<std::vector<QVariant>> rows;
        while (query.next()) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < query.record().count(); ++c)
                row.push_back(query.value(c));
        }
        return rows;
    }

private:
    QString name_;
    static inline int count_ = 0;
};

} // namespace veltrane
