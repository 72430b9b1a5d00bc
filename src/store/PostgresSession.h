#pragma once

// One libpq connection of the history whose every wait is bounded. Connecting polls the
// socket under a connect time-out; each statement goes with its values as parameters
// ($1..$n, never inside the SQL text) and waits under a statement time-out, after which it is
// cancelled and the connection closed. Every wait also ends when the process is asked to
// stop: soon (kStopGrace) after the first request, so that a healthy server still takes the
// run's last rows and its end, and at once at the second.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace veltrane {

// Used when PGCONNECT_TIMEOUT (read by libpq) names no positive number of seconds.
inline constexpr std::chrono::seconds kPostgresConnectTimeout{10};
// How long one statement may go unanswered; the variable (whole seconds) changes it.
inline constexpr std::chrono::seconds kPostgresStatementTimeout{30};
inline constexpr const char* kStatementTimeoutVariable = "VELTRANE_HISTORY_TIMEOUT";
// How long a wait goes on once the process is asked to stop.
inline constexpr std::chrono::seconds kStopGrace{2};
// How long a time-out waits for the server to take the cancel request.
inline constexpr std::chrono::seconds kCancelWait{1};

struct PgResultDeleter {
    void operator()(pg_result* result) const noexcept;
};
using PgResult = std::unique_ptr<pg_result, PgResultDeleter>;

// One parameter: its bytes (none for NULL) in text form, or binary when binary is set, and
// its type's oid (0: the server infers it from where it stands, as for a quoted literal).
struct PostgresParameter {
    std::optional<std::string> bytes;
    unsigned type = 0;
    bool binary = false;
};

// Why a call failed: a message fit for a terminal, and the SQLSTATE when the server gave one.
struct PostgresFailure {
    std::string message;
    std::string code;
};

class PostgresSession final {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;

    PostgresSession();
    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // options: libpq keywords and values (host, port, user, dbname, sslmode, ...).
    bool Connect(const Options& options, PostgresFailure& failure);
    bool Connected() const { return conn_ != nullptr; }
    void Close();
    // The statement's result (a command's or the rows'), or null with failure set.
    PgResult Execute(const std::string& sql, const std::vector<PostgresParameter>& parameters,
                     PostgresFailure& failure);
    pg_conn* Handle() const { return conn_; }

private:
    struct Wait;

    bool Lost(PostgresFailure& failure);
    bool GaveUp(const Wait& wait, PostgresFailure& failure);
    bool Send(const std::string& sql, const std::vector<PostgresParameter>& parameters, Wait& wait,
              PostgresFailure& failure);
    PgResult Receive(Wait& wait, PostgresFailure& failure);

    pg_conn* conn_ = nullptr;
    // Why the connection was closed under the store, for the statements that come after.
    std::string closedBecause_;
    std::chrono::seconds statementTimeout_;
};

} // namespace veltrane
