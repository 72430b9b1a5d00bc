#include "store/PostgresSession.h"

#include "core/CsvFile.h"
#include "core/StopRequest.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

// A wait looks at the stop request this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

std::optional<long> PositiveNumber(const char* text) {
    if (!text || !*text) return std::nullopt;
    long value = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc() || last != end || value <= 0) return std::nullopt;
    return value;
}

// A server's or libpq's text on one line, its control bytes shown, never acting on a terminal.
std::string Shown(std::string_view text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space) {
            blank = !line.empty();
            continue;
        }
        if (blank) line.push_back(' ');
        blank = false;
        line.push_back(c);
    }
    return ShowControlBytes(line);
}

std::string Seconds(std::chrono::seconds limit) {
    return std::to_string(limit.count()) + " s";
}

// The connect time-out libpq was given (PGCONNECT_TIMEOUT, a service file), else ours. libpq
// itself enforces it only in its blocking calls.
std::chrono::seconds ConnectTimeout(PGconn* conn) {
    std::chrono::seconds limit = kPostgresConnectTimeout;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, "connect_timeout") == 0)
            if (const auto value = PositiveNumber(option->val)) limit = std::chrono::seconds(*value);
    PQconninfoFree(options);
    return limit;
}

std::chrono::seconds StatementTimeoutFromEnvironment() {
    const auto value = PositiveNumber(std::getenv(kStatementTimeoutVariable));
    return value ? std::chrono::seconds(*value) : kPostgresStatementTimeout;
}

// Notices ("relation already exists, skipping") are no failures; libpq would print them raw.
void IgnoreNotice(void*, const char*) {}

bool IsFailure(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR || status == PGRES_FATAL_ERROR;
}

// A COPY would hold the connection until its data went; the store never starts one.
bool IsCopy(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

PostgresFailure ServerFailure(const PGresult* result) {
    PostgresFailure failure;
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    std::string text = primary ? primary : PQresultErrorMessage(result);
    if (detail) text += std::string(" (") + detail + ")";
    if (text.empty()) text = std::string("the server answered ") + PQresStatus(PQresultStatus(result));
    failure.message = Shown(text);
    if (code) failure.code = Shown(code);
    return failure;
}

// Asks the server to drop the statement, on a connection of the request's own. The server
// that did not answer may not take that either, so the request goes from a thread of its
// own and is waited for a moment only (not at all once the process is asked again to stop).
void SendCancel(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel) return;
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    try {
        std::thread([cancel, taken] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
            taken->set_value();
        }).detach();
    } catch (const std::system_error&) {
        PQfreeCancel(cancel);
        return;
    }
    if (ProcessStopRequests() < 2) done.wait_for(kCancelWait);
}

} // namespace

struct PostgresSession::Wait {
    Clock::time_point deadline;
    std::chrono::seconds limit;
    std::optional<Clock::time_point> stopDeadline;
    bool stopped = false;

    // Whether the socket became ready for events before the time-out or a stop request.
    bool For(int socket, short events) {
        for (;;) {
            const auto now = Clock::now();
            const int requests = ProcessStopRequests();
            if (requests >= 2) {
                stopped = true;
                return false;
            }
            if (requests == 1 && !stopDeadline) stopDeadline = now + kStopGrace;
            const auto end = stopDeadline ? std::min(deadline, *stopDeadline) : deadline;
            if (now >= end) {
                stopped = stopDeadline && *stopDeadline <= deadline;
                return false;
            }
            const auto slice = std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now),
                                        std::chrono::milliseconds(kWaitSlice));
            pollfd descriptor{socket, events, 0};
            const int ready = ::poll(&descriptor, 1, static_cast<int>(slice.count()));
            // An error on the socket is ready too: libpq reports it on its next call.
            if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
        }
    }
};

void PgResultDeleter::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

PostgresSession::PostgresSession() : statementTimeout_(StatementTimeoutFromEnvironment()) {}

PostgresSession::~PostgresSession() {
    Close();
}

void PostgresSession::Close() {
    // Non-blocking, so the goodbye to a server that reads nothing waits on nothing.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

bool PostgresSession::Connect(const Options& options, PostgresFailure& failure) {
    Close();
    closedBecause_.clear();
    failure = {};
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : options) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn_) {
        failure.message = "out of memory";
        return false;
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    const std::chrono::seconds limit = ConnectTimeout(conn_);
    Wait wait{Clock::now() + limit, limit, std::nullopt};
    PostgresPollingStatusType status = PQstatus(conn_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            failure.message = Shown(PQerrorMessage(conn_));
            Close();
            return false;
        }
        // The socket can change as libpq tries the next address or falls back from TLS.
        if (!wait.For(PQsocket(conn_), status == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
            failure.message = wait.stopped ? "the program was asked to stop before the server answered"
                                           : "the server did not answer in " + Seconds(limit) +
                                                 "; PGCONNECT_TIMEOUT sets this limit in seconds";
            Close();
            return false;
        }
        status = PQconnectPoll(conn_);
    }
    if (PQsetnonblocking(conn_, 1) != 0) {
        failure.message = Shown(PQerrorMessage(conn_));
        Close();
        return false;
    }
    return true;
}

PgResult PostgresSession::Execute(const std::string& sql, const std::vector<PostgresParameter>& parameters,
                                  PostgresFailure& failure) {
    failure = {};
    if (!conn_) {
        failure.message =
            closedBecause_.empty() ? "not connected" : "the connection was closed earlier: " + closedBecause_;
        return nullptr;
    }
    Wait wait{Clock::now() + statementTimeout_, statementTimeout_, std::nullopt};
    if (!Send(sql, parameters, wait, failure)) return nullptr;
    return Receive(wait, failure);
}

bool PostgresSession::Send(const std::string& sql, const std::vector<PostgresParameter>& parameters, Wait& wait,
                           PostgresFailure& failure) {
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const PostgresParameter& parameter : parameters) {
        types.push_back(parameter.type);
        values.push_back(parameter.bytes ? parameter.bytes->data() : nullptr);
        lengths.push_back(parameter.bytes ? static_cast<int>(parameter.bytes->size()) : 0);
        formats.push_back(parameter.binary ? 1 : 0);
    }
    if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(parameters.size()), types.data(), values.data(),
                          lengths.data(), formats.data(), 0) == 0)
        return Lost(failure);
    for (;;) {
        const int left = PQflush(conn_);
        if (left == 0) return true;
        if (left < 0) return Lost(failure);
        // Reading what the server sends meanwhile keeps both sides from waiting on each other.
        if (!wait.For(PQsocket(conn_), POLLIN | POLLOUT)) return GaveUp(wait, failure);
        if (PQconsumeInput(conn_) == 0) return Lost(failure);
    }
}

PgResult PostgresSession::Receive(Wait& wait, PostgresFailure& failure) {
    PgResult kept;
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!wait.For(PQsocket(conn_), POLLIN)) {
                GaveUp(wait, failure);
                return nullptr;
            }
            if (PQconsumeInput(conn_) == 0) {
                Lost(failure);
                return nullptr;
            }
        }
        PgResult next(PQgetResult(conn_));
        if (!next) break;
        const bool copying = IsCopy(next.get());
        // The first failure is the one to tell; else the last statement's result.
        if (!kept || !IsFailure(kept.get()) || copying) kept = std::move(next);
        if (copying) break;
    }
    if (!kept) {
        failure.message = "the server gave no result";
        return nullptr;
    }
    if (IsCopy(kept.get())) {
        failure.message = "the server began a COPY, which the history never asks for";
        closedBecause_ = failure.message;
        Close();
        return nullptr;
    }
    if (!IsFailure(kept.get())) return kept;
    failure = ServerFailure(kept.get());
    if (PQstatus(conn_) == CONNECTION_BAD) {
        closedBecause_ = failure.message;
        Close();
    }
    return nullptr;
}

// libpq failed (not the statement): its message; a broken connection is closed for good.
bool PostgresSession::Lost(PostgresFailure& failure) {
    failure.message = Shown(PQerrorMessage(conn_));
    if (failure.message.empty()) failure.message = "the connection failed";
    if (PQstatus(conn_) == CONNECTION_BAD) {
        closedBecause_ = failure.message;
        Close();
    }
    return false;
}

bool PostgresSession::GaveUp(const Wait& wait, PostgresFailure& failure) {
    failure.message = wait.stopped ? "the program was asked to stop while the server had not answered; the statement "
                                     "was cancelled and the connection closed"
                                   : "the server did not answer in " + Seconds(wait.limit) +
                                         "; the statement was cancelled and the connection closed; " +
                                         kStatementTimeoutVariable + " sets this limit in seconds";
    SendCancel(conn_);
    closedBecause_ = failure.message;
    Close();
    return false;
}

} // namespace veltrane
