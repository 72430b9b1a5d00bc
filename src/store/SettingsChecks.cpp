/*
 * Checks a service address and a history location before they are saved, returning a message for a
 * bad value and nothing for a good one.
 */
#include "store/SettingsChecks.h"

#include "core/ServiceSources.h"
#include "store/HistoryAddress.h"
#include "store/HistoryStore.h"

namespace veltrane {

std::optional<std::string> BaseAddressProblem(std::string_view serviceTitle, std::string& url) {
    // Changes url in place, so the caller should save the string it passed in.
    if (NormaliseBaseUrl(url)) return std::nullopt;
    return "The " + std::string(serviceTitle) + " base address must be an http or https address with a host.";
}

std::optional<std::string> HistoryLocationProblem(const std::string& location) {
    if (!IsPostgresLocation(location)) return std::nullopt;
    const PostgresAddressReading reading = ReadPostgresAddress(location);
    switch (reading.problem) {
    case AddressProblem::None:
        return std::nullopt;
    // This message does not repeat the address, which would show the password.
    case AddressProblem::Password:
        return "The history address must not hold a password: give it in PGPASSWORD or ~/.pgpass.";
    default:
        return "The history address " + MaskedLocation(location) + " cannot be used: " + reading.reason + ".";
    }
}

} // namespace veltrane
