#include "store/KeyStore.h"

#include "core/SourceCatalogue.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace veltrane {

namespace {

const QString kKeyringService = QStringLiteral("Veltrane");
// A keyring that does not answer within this time counts as absent.
constexpr int kKeyringWaitMs = 5000;

QString KeyName(KeyedService service) {
    const std::string_view name = KeyEntry(service).keyringName;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Runs a keychain job to its end (or the wait limit); true when the keyring answered.
bool RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done) loop.exec();
    if (!done) return false;
    const auto error = job.error();
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

KeyStore::KeyStore(bool useKeyring) : useKeyring_(useKeyring) {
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
        QKeychain::ReadPasswordJob job(kKeyringService);
        job.setInsecureFallback(false);
        job.setKey(KeyName(service));
        if (!RunJob(job)) {
            answered = false;
            break; // one silent keyring is enough to know
        }
        found[static_cast<std::size_t>(service)] = job.textData().toStdString();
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
    bool answered = false;
    if (key.empty()) {
        QKeychain::DeletePasswordJob job(kKeyringService);
        job.setInsecureFallback(false);
        job.setKey(KeyName(service));
        answered = RunJob(job);
    } else {
        QKeychain::WritePasswordJob job(kKeyringService);
        job.setInsecureFallback(false);
        job.setKey(KeyName(service));
        job.setTextData(QString::fromStdString(key));
        answered = RunJob(job);
    }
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
