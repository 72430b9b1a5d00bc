#include "store/KeyStore.h"

#include "core/SourceCatalogue.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace veltrane {

namespace {

const QString kKeyringService = QStringLiteral("Veltrane");

QString KeyName(KeyedService service) {
    const std::string_view name = KeyEntry(service).keyringName;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Runs a keychain job until it answers or waitMs pass; true when the keyring answered, and then
// answered(job) reads what it needs. A job still running after the wait is left to finish on
// its own and deletes itself then: the keyring calls back into its job whenever it answers (a
// prompt for a new keyring's password can take a minute), so the job must never die first.
bool RunJob(std::unique_ptr<QKeychain::Job> owned, int waitMs,
            const std::function<void(const QKeychain::Job&)>& answered = {}) {
    QKeychain::Job* job = owned.get();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool done = false;
    {
        QEventLoop loop;
        // Both connections end with the loop, so a late answer finds nothing of this frame.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        job->start();
        loop.exec();
    }
    if (!done) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        (void)owned.release();
        return false;
    }
    const auto error = job->error();
    const bool ok = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    if (ok && answered) answered(*job);
    return ok;
}

} // namespace

std::string KeyringSecret(const std::string& name, int readMs) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(kKeyringService);
    job->setKey(QString::fromStdString(name));
    std::string secret;
    RunJob(std::move(job), readMs,
           [&secret](const QKeychain::Job& done) {
               secret = static_cast<const QKeychain::ReadPasswordJob&>(done).textData().toStdString();
           });
    return secret;
}

bool StoreKeyringSecret(const std::string& name, const std::string& secret, int writeMs) {
    std::unique_ptr<QKeychain::Job> job;
    if (secret.empty()) {
        job = std::make_unique<QKeychain::DeletePasswordJob>(kKeyringService);
    } else {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(kKeyringService);
        write->setTextData(QString::fromStdString(secret));
        job = std::move(write);
    }
    job->setKey(QString::fromStdString(name));
    return RunJob(std::move(job), writeMs);
}

KeyStore::KeyStore(bool useKeyring, KeyringWaits waits) : useKeyring_(useKeyring), waits_(waits) {
    if (!useKeyring_) {
        loaded_ = true;
        keyringAnswers_ = false;
    }
}

bool KeyStore::FromEnvironment(KeyedService service) const {
    return !EnvironmentKeys().Key(service).empty();
}

void KeyStore::LoadFromKeyring() const {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) return;
        loaded_ = true;
    }
    bool answered = true;
    std::array<std::string, kKeyedServices.size()> found;
    for (KeyedService service : kKeyedServices) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kKeyringService);
        job->setKey(KeyName(service));
        std::string& key = found[static_cast<std::size_t>(service)];
        if (!RunJob(std::move(job), waits_.readMs, [&key](const QKeychain::Job& done) {
                key = static_cast<const QKeychain::ReadPasswordJob&>(done).textData().toStdString();
            })) {
            answered = false;
            break; // one silent keyring is enough to know
        }
    }
    std::lock_guard lock(mutex_);
    keyringAnswers_ = answered;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (keys_[i].empty()) keys_[i] = std::move(found[i]);
}

std::string KeyStore::Key(KeyedService service) const {
    if (std::string fromEnvironment = EnvironmentKeys().Key(service); !fromEnvironment.empty()) return fromEnvironment;
    LoadFromKeyring();
    std::lock_guard lock(mutex_);
    return keys_[static_cast<std::size_t>(service)];
}

bool KeyStore::Store(KeyedService service, const std::string& key) {
    LoadFromKeyring();
    {
        std::lock_guard lock(mutex_);
        keys_[static_cast<std::size_t>(service)] = key;
        if (!useKeyring_) return false;
    }
    // A keyring that never answered a read is not waited for again; one that did may be
    // showing a prompt, which the user needs time for.
    if (!KeyringAnswers()) return false;
    std::unique_ptr<QKeychain::Job> job;
    if (key.empty()) {
        job = std::make_unique<QKeychain::DeletePasswordJob>(kKeyringService);
    } else {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(kKeyringService);
        write->setTextData(QString::fromStdString(key));
        job = std::move(write);
    }
    job->setKey(KeyName(service));
    const bool answered = RunJob(std::move(job), waits_.writeMs);
    std::lock_guard lock(mutex_);
    if (!answered) keyringAnswers_ = false;
    return answered;
}

bool KeyStore::KeyringAnswers() const {
    LoadFromKeyring();
    std::lock_guard lock(mutex_);
    return keyringAnswers_;
}

} // namespace veltrane
