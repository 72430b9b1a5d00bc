#pragma once

// The keys of the data services: an environment variable when set, else the system
// keyring (through QtKeychain), else a key typed in this session. Keys are never written
// to the settings file, a log or a message.

#include "core/ServiceKeys.h"

#include <QString>
#include <array>
#include <mutex>

namespace veltrane {

// How long the keyring is waited for. A read that gets no answer marks the keyring absent; a
// write may wait on a prompt the keyring shows (a new keyring's password), so it waits longer.
struct KeyringWaits {
    int readMs = 5000;
    int writeMs = 120000;
};

// A secret the keyring keeps under name for this program (a project's SMTP password, a
// webhook's signing secret); empty when there is none or no keyring answers in readMs.
std::string KeyringSecret(const std::string& name, int readMs = 5000);
// Keeps secret under name in the keyring (an empty secret removes the entry); false when no
// keyring answered in writeMs, which may include a prompt for a new keyring's password.
bool StoreKeyringSecret(const std::string& name, const std::string& secret, int writeMs = 120000);

class KeyStore final : public KeyProvider {
public:
    // useKeyring false: environment and session only (tests, and where no keyring is wanted).
    explicit KeyStore(bool useKeyring = true, KeyringWaits waits = {});

    // Environment, then keyring, then session. The keyring is read on first use, in the
    // user-interface thread; worker threads get FixedKeys made there.
    std::string Key(KeyedService service) const override;
    bool FromEnvironment(KeyedService service) const;
    bool HasKey(KeyedService service) const { return !Key(service).empty(); }

    // Keeps the key for the session and writes it to the keyring; false when no keyring
    // answered (the key then lasts for this session only). An empty key removes it.
    bool Store(KeyedService service, const std::string& key);

    // False once a keyring read or write got no answer.
    bool KeyringAnswers() const;

private:
    void LoadFromKeyring() const;

    const bool useKeyring_;
    const KeyringWaits waits_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable bool keyringAnswers_ = true;
    mutable std::array<std::string, kKeyedServices.size()> keys_;
};

} // namespace veltrane
