// The key store against a real gnome-keyring on a private session bus, in a home folder that
// has no keyring yet. A keyring that answers late (a prompt the user takes a while over; here
// the daemon is paused) must find the program still alive when it does.

#include "store/KeyStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

namespace veltrane {
namespace {

void WaitEvents(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

class PrivateKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_->path());

        bus_ = std::make_unique<QProcess>();
        bus_->setProcessEnvironment(env);
        bus_->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_->waitForStarted(5000)) << "dbus-daemon (package dbus) is needed";
        QByteArray address;
        for (int i = 0; i < 50 && !address.contains('\n'); ++i) {
            bus_->waitForReadyRead(100);
            address += bus_->readAllStandardOutput();
        }
        address = address.trimmed();
        ASSERT_FALSE(address.isEmpty());
        // This process's own connection to the session bus is made on first use, after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

        keyring_ = std::make_unique<QProcess>();
        keyring_->setProcessEnvironment(env);
        keyring_->start(QStringLiteral("gnome-keyring-daemon"), {"--unlock", "--foreground", "--components=secrets"});
        ASSERT_TRUE(keyring_->waitForStarted(5000)) << "gnome-keyring-daemon is needed";
        keyring_->write("login-password");
        keyring_->waitForBytesWritten(5000); // no event loop runs here to write it later
        keyring_->closeWriteChannel();
        ASSERT_TRUE(WaitForSecretService(env)) << "the keyring never took its name on the bus: "
                                               << keyring_->readAllStandardError().toStdString();
    }

    static bool WaitForSecretService(const QProcessEnvironment& env) {
        for (int i = 0; i < 100; ++i) {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"),
                      {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
            ask.waitForFinished(2000);
            if (ask.readAllStandardOutput().contains("boolean true")) return true;
            QThread::msleep(100);
        }
        return false;
    }

    static void TearDownTestSuite() {
        for (auto* process : {keyring_.get(), bus_.get()}) {
            if (!process) continue;
            ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished(5000);
        }
        keyring_.reset();
        bus_.reset();
        home_.reset();
    }

    // Pauses the keyring for ms, from now.
    static void PauseKeyringFor(int ms) {
        const auto pid = static_cast<pid_t>(keyring_->processId());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        QTimer::singleShot(ms, [pid] { ::kill(pid, SIGCONT); });
    }

    static inline std::unique_ptr<QTemporaryDir> home_;
    static inline std::unique_ptr<QProcess> bus_;
    static inline std::unique_ptr<QProcess> keyring_;
};

TEST_F(PrivateKeyring, AKeyIsWrittenAndReadBack) {
    KeyStore keys;
    ASSERT_TRUE(keys.KeyringAnswers());
    EXPECT_TRUE(keys.Store(KeyedService::SerpApi, "first-key"));
    EXPECT_EQ(KeyStore().Key(KeyedService::SerpApi), "first-key") << "a second session reads it from the keyring";
}

// The write outlives the wait: the call reports no answer, the key is kept for the session, and
// the keyring's late answer lands on a job that is still there (it used to be freed, and the
// program died in Qt Core when the user answered the prompt).
TEST_F(PrivateKeyring, AnAnswerAfterTheWaitFindsTheJobAlive) {
    KeyStore keys(true, KeyringWaits{5000, 300});
    ASSERT_TRUE(keys.KeyringAnswers());
    PauseKeyringFor(1500);
    EXPECT_FALSE(keys.Store(KeyedService::Serper, "late-key"));
    EXPECT_EQ(keys.Key(KeyedService::Serper), "late-key") << "the session keeps it";
    WaitEvents(3000); // the keyring resumes and answers the job
    EXPECT_EQ(KeyStore().Key(KeyedService::Serper), "late-key") << "the late write reached the keyring";
}

// A prompt that takes a few seconds is waited for: the key is stored, not kept for the session only.
TEST_F(PrivateKeyring, AWriteWaitsForAPromptOfSomeSeconds) {
    KeyStore keys;
    ASSERT_TRUE(keys.KeyringAnswers());
    PauseKeyringFor(2000);
    EXPECT_TRUE(keys.Store(KeyedService::MozToken, "patient-key"));
    EXPECT_TRUE(keys.KeyringAnswers());
    EXPECT_EQ(KeyStore().Key(KeyedService::MozToken), "patient-key");
}

} // namespace
} // namespace veltrane
