#pragma once

// The keys of the data services: an environment variable when set, else the system
// keyring (through QtKeychain), else a key typed in this session. Keys are never written
// to the settings file, a log or a message.

#include "core/ServiceKeys.h"

#include <QString>
#include <array>
#include <mutex>

namespace veltrane {

class KeyStore final : public KeyProvider {
public:
    // useKeyring false: environment and session only (tests, and where no keyring is wanted).
    explicit KeyStore(bool useKeyring = true);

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
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable bool keyringAnswers_ = true;
    mutable std::array<std::string, kKeyedServices.size()> keys_;
};

} // namespace veltrane
