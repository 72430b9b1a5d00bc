/*
 * Runs Qt SQL statements over libpq. The driver owns one PostgresSession, and each result object
 * it creates sends its statements through that session. A prepared statement has its placeholders
 * numbered first, then its bound values turned into typed parameters, and is then executed; a
 * direct statement skips both steps. The rows are held on the client as text and decoded by column
 * type when a cell is asked for. Session failures become QSqlError values with the server's code,
 * and result objects borrow the driver, so it must outlive their use of it.
 */
#include "store/PostgresDriver.h"

#include "store/PostgresSession.h"

#include <libpq-fe.h>

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <charconv>
#include <cmath>
#include <limits>

namespace veltrane {

namespace {

// The type oids of pg_type.h that the history reads and binds.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Qt hands a prepared statement over with its named placeholders as "?", in order; the
// server numbers them. A "?" inside a quoted literal or name stays as it is.
std::string NumberedPlaceholders(const QString& sql) {
    const QByteArray bytes = sql.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes.size()) + 16);
    char quote = 0;
    int number = 0;
    // Going byte by byte is enough: in UTF-8 no byte of a multi-byte character equals a quote or a
    // question mark.
    for (const char c : bytes) {
        if (quote) {
            // A doubled quote closes and reopens at once, so the "?" in 'it''s ?' is still seen as
            // quoted.
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
            out += "$" + std::to_string(++number);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// ULongLong is not listed: it takes the text branch of ToParameter as untyped digits, so a value
// above the signed range does not wrap.
bool IsInteger(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// NULL as Qt's own drivers bind it: a null variant, or a null string or byte array.
bool IsNullValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    // In Qt 6 a variant's isNull() does not look into the string it holds, hence the separate
    // tests. An empty string that is not null is bound as empty text.
    if (value.typeId() == QMetaType::QString) return value.toString().isNull();
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().isNull();
    return false;
}

// A bound value as a parameter, typed as the same value written as a literal would be: a
// number as a number, a text as an untyped string the server reads by where it stands.
// False when PostgreSQL cannot hold the value.
bool ToParameter(const QVariant& value, PostgresParameter& parameter, QString& error) {
    const int type = value.typeId();
    parameter = {};
    if (IsNullValue(value)) {
        // The bytes stay unset, which Send passes on as NULL. Type 0 leaves it to the server to
        // infer the type.
        parameter.type = IsInteger(type)             ? kInt8Oid
                         : type == QMetaType::Double ? kFloat8Oid
                         : type == QMetaType::Bool   ? kBoolOid
                                                     : 0;
        return true;
    }
    if (type == QMetaType::Bool) {
        parameter.bytes = value.toBool() ? "t" : "f";
        parameter.type = kBoolOid;
    } else if (IsInteger(type)) {
        const qlonglong number = value.toLongLong();
        parameter.bytes = std::to_string(number);
        // PostgreSQL types integer literals this way: 2147483647 goes as int4, 2147483648 as int8.
        const bool small = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        parameter.type = small ? kInt4Oid : kInt8Oid;
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        // NaN and the infinities are spelled as PostgreSQL reads them. Seventeen significant
        // digits bring any other double back unchanged.
        parameter.bytes = std::isnan(number)   ? "NaN"
                          : std::isinf(number) ? (number > 0 ? "Infinity" : "-Infinity")
                                               : QByteArray::number(number, 'g', 17).toStdString();
        parameter.type = kFloat8Oid;
    } else if (type == QMetaType::QByteArray) {
        parameter.bytes = value.toByteArray().toStdString();
        parameter.type = kByteaOid;
        // Binary format sends the bytes as they are with their length, so they need no escaping
        // and may include zero bytes.
        parameter.binary = true;
    } else {
        const QByteArray text = value.toString().toUtf8();
        // libpq ignores the length of a text-format parameter and stops at the first NUL, so the
        // value would arrive cut short without an error.
        if (text.contains('\0')) {
            error = QStringLiteral("a text value holds a NUL byte, which PostgreSQL text cannot hold; the statement "
                                   "was not sent");
            return false;
        }
        parameter.bytes = text.toStdString();
    }
    return true;
}

// Record, null cells and CellValue must agree on a column's type, so a type added here needs its
// case in CellValue too. An oid is unsigned 32-bit and would not fit int; types not listed, such
// as numeric, stay text.
QMetaType MetaTypeOf(Oid type) {
    switch (type) {
    case kBoolOid:
        return QMetaType::fromType<bool>();
    case kByteaOid:
        return QMetaType::fromType<QByteArray>();
    case kInt2Oid:
    case kInt4Oid:
        return QMetaType::fromType<int>();
    case kInt8Oid:
    case kOidOid:
        return QMetaType::fromType<qlonglong>();
    case kFloat4Oid:
    case kFloat8Oid:
        return QMetaType::fromType<double>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// A cell in text form as the value of its column's type.
QVariant CellValue(Oid type, const char* text, int length) {
    const char* end = text + length;
    switch (type) {
    case kBoolOid:
        return QVariant(length > 0 && text[0] == 't');
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid: {
        long long number = 0;
        // If the text does not parse, number keeps its 0.
        std::from_chars(text, end, number);
        return MetaTypeOf(type).id() == QMetaType::Int ? QVariant(static_cast<int>(number)) : QVariant(number);
    }
    case kFloat4Oid:
    case kFloat8Oid: {
        // Not strtod: the process's locale may write its decimals with a comma.
        double number = 0;
        // from_chars accepts no leading plus sign, so one is stepped over.
        std::from_chars(text[0] == '+' ? text + 1 : text, end, number);
        return QVariant(number);
    }
    case kByteaOid: {
        std::size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        // QByteArray copies the bytes, so libpq's buffer can be freed right after.
        QByteArray value(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

// Keeps the whole result of one statement in memory. Fetching only moves a row number and never
// goes back to the server, so rows can be visited in any order.
class PostgresResult final : public QSqlResult {
public:
    explicit PostgresResult(const PostgresDriver* driver) : QSqlResult(driver), driver_(driver) {}

    // The pointer stays owned by this object and dies with the next statement, so a caller must
    // neither clear nor keep it.
    QVariant handle() const override { return QVariant::fromValue(static_cast<void*>(result_.get())); }

protected:
    // The text goes out without numbering, so a "?" in it reaches the server as written.
    bool reset(const QString& sql) override {
        setQuery(sql);
        return Run(sql.toUtf8().toStdString(), {});
    }
    // Nothing is sent here, so a syntax error shows only at exec().
    bool prepare(const QString& sql) override {
        Clear();
        setQuery(sql);
        prepared_ = NumberedPlaceholders(sql);
        return true;
    }
    bool exec() override {
        std::vector<PostgresParameter> parameters(static_cast<std::size_t>(boundValues().size()));
        // Bound value i fills placeholder $i+1, relying on Qt keeping the values in the order of
        // the "?" marks.
        for (qsizetype i = 0; i < boundValues().size(); ++i) {
            QString error;
            if (!ToParameter(boundValues().at(i), parameters[static_cast<std::size_t>(i)], error)) {
                // Drops the rows of an earlier execution, so that they cannot be taken for the
                // answer to this one.
                Clear();
                setLastError(QSqlError(QString(), error, QSqlError::StatementError));
                return false;
            }
        }
        return Run(prepared_, parameters);
    }
    QVariant data(int field) override {
        if (!Holds(field)) return {};
        const Oid type = PQftype(result_.get(), field);
        // A null cell still carries its column's type; a position outside the result gives an
        // invalid variant instead.
        if (PQgetisnull(result_.get(), at(), field)) return QVariant(MetaTypeOf(type));
        return CellValue(type, PQgetvalue(result_.get(), at(), field), PQgetlength(result_.get(), at(), field));
    }
    bool isNull(int field) override { return !Holds(field) || PQgetisnull(result_.get(), at(), field); }
    bool fetch(int row) override {
        if (!result_ || row < 0 || row >= PQntuples(result_.get())) return false;
        setAt(row);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    // An empty result asks for row -1, which fetch refuses.
    bool fetchLast() override { return result_ && fetch(PQntuples(result_.get()) - 1); }
    int size() override { return result_ && isSelect() ? PQntuples(result_.get()) : -1; }
    int numRowsAffected() override {
        const char* count = result_ ? PQcmdTuples(result_.get()) : "";
        // libpq gives an empty string for commands that count no rows, such as CREATE TABLE, and
        // these report -1; an UPDATE of three rows gives "3".
        return *count ? std::atoi(count) : -1;
    }
    QSqlRecord record() const override {
        QSqlRecord record;
        if (!result_) return record;
        // Columns are described even when no row came back, so an empty SELECT still has its full
        // record.
        for (int field = 0; field < PQnfields(result_.get()); ++field)
            record.append(
                QSqlField(QString::fromUtf8(PQfname(result_.get(), field)), MetaTypeOf(PQftype(result_.get(), field))));
        return record;
    }
    // Frees the rows early; afterwards Holds is false for every field and size() is -1.
    void detachFromResultSet() override { result_.reset(); }

private:
    bool Holds(int field) const {
        return result_ && at() >= 0 && at() < PQntuples(result_.get()) && field >= 0 &&
               field < PQnfields(result_.get());
    }
    void Clear() {
        result_.reset();
        // The position before the first row makes the next step forward land on row 0.
        setAt(QSql::BeforeFirstRow);
        setSelect(false);
        setActive(false);
    }
    bool Run(const std::string& sql, const std::vector<PostgresParameter>& parameters) {
        // Clearing first means a failed statement leaves an inactive result with no rows.
        Clear();
        PostgresFailure failure;
        result_ = driver_->Session().Execute(sql, parameters, failure);
        if (!result_) {
            setLastError(QSqlError(QString(), Text(failure.message), QSqlError::StatementError, Text(failure.code)));
            return false;
        }
        // Decided by the answer and not by the statement's text, so an INSERT with RETURNING
        // counts as a select and its rows can be read.
        setSelect(PQresultStatus(result_.get()) == PGRES_TUPLES_OK);
        setActive(true);
        return true;
    }

    const PostgresDriver* driver_;
    PgResult result_;
    // Kept between calls, so one prepare() can serve many exec() calls with new values.
    std::string prepared_;
};

} // namespace

PostgresDriver::PostgresDriver() : session_(std::make_unique<PostgresSession>()) {}

// Defined here because the header only declares PostgresSession, and unique_ptr needs the complete
// type to delete it.
PostgresDriver::~PostgresDriver() = default;

bool PostgresDriver::hasFeature(DriverFeature feature) const {
    // NamedPlaceholders must stay out: its absence makes Qt rewrite named bindings to "?", the
    // only form NumberedPlaceholders understands. QuerySize is backed by size() of the result.
    switch (feature) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
        return true;
    default:
        return false;
    }
}

bool PostgresDriver::open(const QString& db, const QString& user, const QString& password, const QString& host,
                          int port, const QString& options) {
    close();
    // When a keyword is repeated libpq takes the last value, so the connect options appended below
    // can override these and the arguments.
    PostgresSession::Options libpq = {
        {"dbname", db.toStdString()}, {"client_encoding", "UTF8"}, {"fallback_application_name", "veltrane"}};
    // Empty arguments are left out, so libpq falls back on its environment variables and defaults.
    if (!host.isEmpty()) libpq.emplace_back("host", host.toStdString());
    if (port > 0) libpq.emplace_back("port", std::to_string(port));
    if (!user.isEmpty()) libpq.emplace_back("user", user.toStdString());
    if (!password.isEmpty()) libpq.emplace_back("password", password.toStdString());
    for (const QString& option : options.split(u';', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so a value may contain more of them: "sslmode=require"
        // gives sslmode and require. A piece with no "=" or no name before it is dropped.
        const qsizetype equals = option.indexOf(u'=');
        if (equals > 0)
            libpq.emplace_back(option.left(equals).trimmed().toStdString(),
                               option.mid(equals + 1).trimmed().toStdString());
    }
    PostgresFailure failure;
    if (!session_->Connect(libpq, failure)) {
        setLastError(QSqlError(QString(), Text(failure.message), QSqlError::ConnectionError, Text(failure.code)));
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

// Results already fetched stay readable, since a PGresult does not depend on its connection.
void PostgresDriver::close() {
    session_->Close();
    setOpen(false);
    setOpenError(false);
}

QSqlResult* PostgresDriver::createResult() const {
    return new PostgresResult(this);
}

// Only success matters here, so the result is freed at once. After a time-out has closed the
// session this fails too, and the message repeats why it was closed.
bool PostgresDriver::Command(const char* sql) {
    PostgresFailure failure;
    if (session_->Execute(sql, {}, failure)) return true;
    setLastError(QSqlError(QString(), Text(failure.message), QSqlError::TransactionError, Text(failure.code)));
    return false;
}

bool PostgresDriver::beginTransaction() {
    return Command("BEGIN");
}

bool PostgresDriver::commitTransaction() {
    return Command("COMMIT");
}

bool PostgresDriver::rollbackTransaction() {
    return Command("ROLLBACK");
}

QString PostgresDriver::escapeIdentifier(const QString& identifier, IdentifierType) const {
    // A name already in quotes is returned as it is. The size test keeps a lone quote, which both
    // starts and ends with one, from passing as quoted.
    if (identifier.startsWith(u'"') && identifier.endsWith(u'"') && identifier.size() > 1) return identifier;
    QString quoted = identifier;
    // Inner quotes are doubled: my"col becomes "my""col".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The connection remains the session's own, and close() or a time-out frees it, so ask again
// instead of storing the pointer.
QVariant PostgresDriver::handle() const {
    return QVariant::fromValue(static_cast<void*>(session_->Handle()));
}

} // namespace veltrane
