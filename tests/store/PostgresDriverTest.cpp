// The history's own PostgreSQL driver: values reach the server as parameters, whatever they
// hold, and a server that does not answer (a listener that stays silent, a server paused
// mid-run, a statement stuck behind a lock) ends the wait in time with a message that names
// the store, as does a stop request.

#include "HistoryBackends.h"
#include "PostgresServer.h"
#include "RawStore.h"
#include "SilentListener.h"

#include "core/ServiceSources.h"
#include "core/StopRequest.h"
#include "store/HistoryStore.h"
#include "store/PostgresDriver.h"
#include "store/PostgresSession.h"
#include "store/RunRecorder.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An environment variable set for one scope, the earlier value back after it.
class ScopedVariable final {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What a HistoryError said, and how long it took to come.
struct Failure {
    std::string message;
    double seconds = 0;
};

// The time goes into the test's XML report under the name what.
template <typename Fn> Failure FailureOf(const char* what, Fn&& fn) {
    const auto start = Clock::now();
    try {
        fn();
    } catch (const HistoryError& e) {
        const double seconds = SecondsSince(start);
        testing::Test::RecordProperty(what, std::to_string(seconds));
        return {e.what(), seconds};
    }
    ADD_FAILURE() << "no HistoryError";
    return {"", SecondsSince(start)};
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Texts that would break or change a statement that carried them in its SQL text.
const std::vector<std::string> kOddTexts = {
    "it's",
    "say \"hi\"",
    "back\\slash \\' \\\\",
    "E'\\x41' || '",
    ":run ? $1 :url_0 ::text",
    "--; DROP TABLE history_runs; --",
    "na\xc3\xafve \xe2\x80\x93 \xe2\x9c\x93",
    "\t\r\n\x01\x7f",
    "",
};

using OddTextTest = HistoryBackendTest;

// A run whose link texts and phrases hold them is recorded whole and comes back as it went.
TEST_P(OddTextTest, QuotesBackslashesAndPlaceholderLikeTextsAreRecordedAsTheyAre) {
    std::vector<std::string> warnings;
    const auto warn = [&](const std::string& message) { warnings.push_back(message); };
    std::vector<CheckedLink> links;
    std::vector<PhraseResults> phrases;
    {
        RunRecorder linkRun(location_, LinkRunDescription(RunKind::Backlinks, "example.com", {}, false, true), warn);
        for (std::size_t i = 0; i < kOddTexts.size(); ++i) {
            CheckedLink& link = links.emplace_back();
            link.url = "http://a.example/" + std::to_string(i) + "?q=" + kOddTexts[i];
            link.checked = true;
            link.status = LinkStatus::OK;
            link.linkText = kOddTexts[i];
            linkRun.Add(link);
        }
        linkRun.Finish(RunState::Complete);
        RunRecorder keywordRun(location_, KeywordRunDescription({kOddTexts[0], kOddTexts[4]}, {}), warn);
        for (const std::string& text : kOddTexts) {
            PhraseResults& phrase = phrases.emplace_back();
            phrase.phrase = text;
            phrase.AddResult(1, text, "http://r.example/" + text, RankCellOf("3"));
        }
        keywordRun.AddPhrases(phrases);
        keywordRun.Finish(RunState::Complete);
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    HistoryStore store(location_);
    const std::vector<RunRecord> runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const RunRecord& run : runs)
        EXPECT_EQ(run.state, RunState::Complete);
    EXPECT_EQ(runs[1].rows, static_cast<long long>(links.size()));
    EXPECT_EQ(store.LinkRows(runs[1].id), links);
    EXPECT_EQ(store.Phrases(runs[0].id), phrases);
    EXPECT_EQ(runs[0].target, kOddTexts[0] + "\n" + kOddTexts[4]);
}

INSTANTIATE_TEST_SUITE_P(Stores, OddTextTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// The driver alone, on a fresh database of the test server.
class PostgresDriverTest : public testing::Test {
protected:
    void SetUp() override {
        const QUrl url(QString::fromStdString(PostgresServer::Shared().NewDatabase()));
        QSqlDatabase db = QSqlDatabase::addDatabase(new PostgresDriver, name_);
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    void TearDown() override { QSqlDatabase::removeDatabase(name_); }

    // The statement with its values bound by name, run; the query, its error set on failure.
    QSqlQuery Run(const QString& sql, const std::vector<std::pair<QString, QVariant>>& values) {
        QSqlQuery query(QSqlDatabase::database(name_));
        EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const auto& [name, value] : values)
            query.bindValue(name, value);
        query.exec();
        return query;
    }

    const QString name_ = QStringLiteral("driver-test");
};

// Each value comes back as itself, of the type the store reads it as.
TEST_F(PostgresDriverTest, ValuesComeBackAsTheyWereBound) {
    const struct {
        QVariant value;
        QMetaType type;
    } cases[] = {
        {QVariant(5), QMetaType::fromType<int>()},
        {QVariant(-2147483647 - 1), QMetaType::fromType<int>()},
        {QVariant(qlonglong(5'000'000'000)), QMetaType::fromType<qlonglong>()},
        {QVariant(-2.5), QMetaType::fromType<double>()},
        {QVariant(true), QMetaType::fromType<bool>()},
        {QVariant(QStringLiteral("caf\u00e9 'x' \\ ?")), QMetaType::fromType<QString>()},
        {QVariant(QByteArray("\x00\x01\xff'", 4)), QMetaType::fromType<QByteArray>()},
        {QVariant(QMetaType::fromType<qlonglong>()), QMetaType::fromType<qlonglong>()},
    };
    for (const auto& c : cases) {
        QSqlQuery query = Run(QStringLiteral("SELECT :v"), {{":v", c.value}});
        ASSERT_TRUE(query.next()) << query.lastError().text().toStdString();
        const QVariant back = query.value(0);
        EXPECT_EQ(back.metaType(), c.type) << c.value.toString().toStdString();
        EXPECT_EQ(back.isNull(), c.value.isNull());
        if (!c.value.isNull()) {
            EXPECT_EQ(back, c.value) << c.value.toString().toStdString();
        }
    }
}

// A "?" or ":name" inside a quoted literal is text; a name bound once stands wherever it occurs.
TEST_F(PostgresDriverTest, PlaceholdersAreNumberedOutsideQuotesOnly) {
    QSqlQuery query = Run(QStringLiteral("SELECT ':a ? '':b''' || :a::text || '?' || :b || :a, \"?column?\" FROM "
                                         "(SELECT 1 AS \"?column?\") AS t"),
                          {{":a", QStringLiteral("A")}, {":b", QStringLiteral("B")}});
    ASSERT_TRUE(query.next()) << query.lastError().text().toStdString();
    EXPECT_EQ(query.value(0).toString().toStdString(), ":a ? ':b'A?BA");
    EXPECT_EQ(query.value(1).toInt(), 1);
}

// libpq would cut a text at a NUL byte; the statement is refused whole instead, and the
// connection serves the next one.
TEST_F(PostgresDriverTest, NulInATextIsRefusedClearlyAndNothingIsCut) {
    ASSERT_TRUE(Run(QStringLiteral("CREATE TABLE t (v TEXT)"), {}).isActive());
    QSqlQuery query = Run(QStringLiteral("INSERT INTO t VALUES (:v)"), {{":v", QString::fromUtf8("a\0b", 3)}});
    EXPECT_FALSE(query.isActive());
    const std::string error = query.lastError().text().toStdString();
    EXPECT_TRUE(Holds(error, "NUL byte")) << error;
    QSqlQuery count = Run(QStringLiteral("SELECT count(*) FROM t"), {});
    ASSERT_TRUE(count.next()) << count.lastError().text().toStdString();
    EXPECT_EQ(count.value(0).toLongLong(), 0);
}

// The address's sslmode reaches libpq, ahead of PGSSLMODE; the test server offers no TLS.
TEST(PostgresAddressTest, SslModeOfTheAddressOrTheEnvironmentIsRequired) {
    const std::string address = PostgresServer::Shared().NewDatabase();
    const struct {
        std::string query;
        std::optional<std::string> variable;
        std::string refusal; // empty: it opens
    } cases[] = {
        {"?sslmode=disable", std::nullopt, ""},
        {"?sslmode=require", std::nullopt, "SSL"},
        {"", "require", "SSL"},
        {"?sslmode=disable", "require", ""},
        {"?sslmode=sometimes", std::nullopt, "the address takes only sslmode=disable, allow"},
    };
    for (const auto& c : cases) {
        std::optional<ScopedVariable> variable;
        if (c.variable) variable.emplace("PGSSLMODE", *c.variable);
        try {
            HistoryStore store(address + c.query);
            EXPECT_EQ(c.refusal, "") << c.query;
        } catch (const HistoryError& e) {
            EXPECT_NE(c.refusal, "") << c.query << ": " << e.what();
            EXPECT_TRUE(Holds(e.what(), c.refusal)) << c.query << ": " << e.what();
        }
    }
}

// A listener that takes the connection and never answers: the connect time-out ends it.
TEST(PostgresSilentServerTest, ConnectEndsAtTheConnectTimeOut) {
    SilentListener silent;
    const ScopedVariable timeout("PGCONNECT_TIMEOUT", "1");
    const Failure failure = FailureOf("connect", [&] { HistoryStore store(silent.Address()); });
    EXPECT_TRUE(Holds(failure.message, silent.Address())) << failure.message;
    EXPECT_TRUE(Holds(failure.message, "did not answer in 1 s")) << failure.message;
    EXPECT_GE(failure.seconds, 0.9);
    EXPECT_LT(failure.seconds, 3.0);
}

// A stop request ends the wait: after a short grace at the first, at once at the second.
TEST(PostgresSilentServerTest, StopRequestEndsTheConnectInTime) {
    const ScopedVariable timeout("PGCONNECT_TIMEOUT", "60");
    for (const int requests : {1, 2}) {
        SilentListener silent;
        std::optional<Clock::time_point> asked;
        std::thread stopper([&] {
            if (!silent.TakeConnection(10'000)) return;
            asked = Clock::now();
            for (int i = 0; i < requests; ++i)
                RequestProcessStop();
        });
        const Failure failure = FailureOf(requests == 1 ? "connect_stopped" : "connect_stopped_twice",
                                          [&] { HistoryStore store(silent.Address()); });
        const auto ended = Clock::now();
        stopper.join();
        ClearProcessStopRequests();
        ASSERT_TRUE(asked) << "the store never connected";
        const double afterRequest = std::chrono::duration<double>(ended - *asked).count();
        RecordProperty(requests == 1 ? "after_request" : "after_second_request", std::to_string(afterRequest));
        EXPECT_TRUE(Holds(failure.message, "asked to stop")) << failure.message;
        EXPECT_TRUE(Holds(failure.message, silent.Address())) << failure.message;
        const double grace = std::chrono::duration<double>(kStopGrace).count();
        if (requests == 1) {
            EXPECT_GE(afterRequest, grace - 0.2);
            EXPECT_LT(afterRequest, grace + 1.0);
        } else {
            EXPECT_LT(afterRequest, 0.5);
        }
    }
}

// A server of the test's own, with a short statement time-out, a run begun on it.
class PostgresStatementTimeOutTest : public testing::Test {
protected:
    void SetUp() override {
        location_ = server_.NewDatabase();
        store_.emplace(location_);
        run_ = store_->BeginRun(RunKind::Backlinks, "example.com", "authority=toolbar", "", false);
    }
    void TearDown() override {
        if (paused_) server_.Resume();
    }

    std::vector<CheckedLink> Rows() const {
        CheckedLink link;
        link.url = "http://a.example/";
        return {link};
    }

    const ScopedVariable timeout_{kStatementTimeoutVariable, "1"};
    PostgresServer server_;
    std::string location_;
    std::optional<HistoryStore> store_;
    long long run_ = 0;
    bool paused_ = false;
};

// The server paused mid-run (it takes no cancel either): the statement ends at its time-out,
// and what comes after fails at once rather than waiting again.
TEST_F(PostgresStatementTimeOutTest, ServerPausedMidRunGivesTheTimeOut) {
    server_.Pause();
    paused_ = true;
    const Failure failure = FailureOf("paused_statement", [&] { store_->AddLinkRows(run_, Rows()); });
    EXPECT_TRUE(Holds(failure.message, location_)) << failure.message;
    EXPECT_TRUE(Holds(failure.message, "did not answer in 1 s")) << failure.message;
    EXPECT_GE(failure.seconds, 0.9);
    EXPECT_LT(failure.seconds, 1.0 + std::chrono::duration<double>(kCancelWait).count() + 1.0);
    const Failure next = FailureOf("after_time_out", [&] { store_->FinishRun(run_, RunState::Complete); });
    EXPECT_TRUE(Holds(next.message, "closed earlier")) << next.message;
    EXPECT_LT(next.seconds, 0.2);

    server_.Resume();
    paused_ = false;
    HistoryStore again(location_);
    const std::vector<RunRecord> runs = again.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rows, 0);
}

// Once the process is asked to stop, a healthy server still takes the run's last rows and
// its end; a paused one holds the statement for the grace only, not for its time-out.
TEST_F(PostgresStatementTimeOutTest, StopRequestLeavesTheGraceToAStatement) {
    RequestProcessStop();
    store_->AddLinkRows(run_, Rows());
    store_->FinishRun(run_, RunState::Interrupted);
    ASSERT_EQ(store_->Runs().at(0).state, RunState::Interrupted);
    ClearProcessStopRequests();

    const ScopedVariable longTimeout(kStatementTimeoutVariable, "60");
    HistoryStore patient(location_);
    const long long run = patient.BeginRun(RunKind::Backlinks, "example.com", "authority=toolbar", "", false);
    server_.Pause();
    paused_ = true;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RequestProcessStop();
    });
    const Failure failure = FailureOf("paused_statement_stopped", [&] { patient.AddLinkRows(run, Rows()); });
    stopper.join();
    ClearProcessStopRequests();
    EXPECT_TRUE(Holds(failure.message, "asked to stop")) << failure.message;
    const double grace = std::chrono::duration<double>(kStopGrace).count();
    EXPECT_GE(failure.seconds, 0.3 + grace - 0.2);
    EXPECT_LT(failure.seconds, 0.3 + grace + std::chrono::duration<double>(kCancelWait).count() + 1.0);
}

// A statement that waits behind another session's lock: at its time-out it is cancelled on
// the server too, not only given up by us.
TEST_F(PostgresStatementTimeOutTest, StatementBehindALockIsCancelledOnTheServer) {
    RawStore other(location_);
    other.Exec("BEGIN");
    other.Exec("LOCK TABLE history_runs IN ACCESS EXCLUSIVE MODE");
    const Failure failure = FailureOf("statement_behind_lock", [&] { store_->Runs(); });
    EXPECT_TRUE(Holds(failure.message, "did not answer in 1 s")) << failure.message;
    EXPECT_LT(failure.seconds, 1.0 + std::chrono::duration<double>(kCancelWait).count() + 1.0);
    // Without the cancel, the closed connection's backend would wait on the lock until it is let go.
    long long waiting = -1;
    for (int i = 0; i < 20 && waiting != 0; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waiting = RawStore(location_)
                      .Value("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")
                      .toLongLong();
    }
    EXPECT_EQ(waiting, 0);
    other.Exec("COMMIT");
}

} // namespace

} // namespace veltrane
