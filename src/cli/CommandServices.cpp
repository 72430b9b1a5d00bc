/*
 * Sets up the data services for one command run and reports at its end which of them failed.
 * PrepareServices reads the needed keys first, then composes the services with them and ties their
 * transfers to the interrupt flag. The command works through the returned CommandServices, and
 * ReportFailures finally turns recorded failures into messages and an exit status. A Qt
 * application object is made only where none exists, either briefly for the keyring or for the
 * length of a command.
 */
#include "cli/CommandServices.h"

#include "keywords/KeywordRun.h"
#include "net/Fetch.h"
#include "store/KeyStore.h"

#include <cstdio>

namespace veltrane {

namespace {

// A keyring is asked only where a session bus runs; without one (a server, a scheduler)
// the environment variables are the keys.
bool KeyringReachable() {
    // Tests only that the variable is set; the bus itself is not contacted.
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// The application object of a command that has none, made once for the process.
std::unique_ptr<QCoreApplication> MakeCoreApplication(const std::string& program) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static. Callers check that no application exists first, since a second call rewrites
    // argv0 under the earlier one.
    static int argc = 1;
    static std::string argv0;
    static char* argv[2] = {nullptr, nullptr};
    argv0 = program;
    argv[0] = argv0.data();
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

bool ReadKeys(const std::vector<KeyedService>& needed, const std::string& program, FixedKeys& keys) {
    KeyStore store(KeyringReachable());
    std::unique_ptr<QCoreApplication> keyringApp;
    for (KeyedService service : needed) {
        const bool fromEnvironment = store.FromEnvironment(service);
        // The keyring's answers come through an event loop.
        if (!fromEnvironment && KeyringReachable() && !QCoreApplication::instance())
            keyringApp = MakeCoreApplication(program);
        std::string key = store.Key(service);
        // The first missing key ends the reading; keys found before it stay in the caller's
        // FixedKeys.
        if (key.empty()) {
            std::fprintf(stderr, "veltrane: %s needs a key: set %s%s\n", std::string(ServiceName(service)).c_str(),
                         std::string(KeyVariable(service)).c_str(),
                         KeyringReachable() ? " or store it with Settings... in the main window"
                                            : " (no keyring is reachable without a session bus)");
            return false;
        }
        keys.Set(service, std::move(key));
    }
    return true;
}

PageRankFetcher CommandServices::PageRank() const {
    // The lambda captures a copy of the pointer and not this, so it does not refer back to the
    // CommandServices, which may be moved.
    return [lookup = run.authority](const std::string& url) { return lookup->PageRankOf(url); };
}

int CommandServices::ReportFailures(int status, const InterruptFlags& interrupt) const {
    // Only a status of done can be lowered to incomplete; a run that already failed keeps its own
    // status.
    if (status != kExitDone || interrupt.stop.load()) return status;
    std::vector<std::optional<SourceFailure>> failures{run.authority->Outcome()};
    // The tallies exist only for runs that use search, so either may be null.
    if (searchTally) failures.push_back(searchTally->Failure());
    if (linkIndexTally) failures.push_back(linkIndexTally->Failure());
    if (!linksFailure.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", linksFailure.c_str());
        status = kExitIncomplete;
    }
    for (const std::optional<SourceFailure>& failure : failures) {
        if (!failure) continue;
        std::fprintf(stderr, "veltrane: %s\n", failure->Line().c_str());
        status = kExitIncomplete;
    }
    return status;
}

std::optional<CommandServices> PrepareServices(const ServiceSources& sources, const ServiceHosts& hosts,
                                               SourceUse use, const std::string& program,
                                               InterruptFlags& interrupt) {
    CommandServices services;
    if (!ReadKeys(KeysNeeded(sources, use), program, services.keys)) return std::nullopt;
    // A second Ctrl-C ends the services' waits and transfers too.
    ServiceTransport transport;
    // The transport holds a pointer to the flag, so interrupt must stay alive as long as the
    // services use it.
    transport.cancel = &interrupt.cancel;
    services.run = ComposeRunServices(sources, hosts, services.keys, use, transport);
    if (use.search) {
        services.searchTally = std::make_unique<SourceTally>(SearchSourceTitle(sources.search, hosts.search));
        services.linkIndexTally = std::make_unique<SourceTally>(LinkIndexTitle(hosts.linkIndex));
    }
    return services;
}

std::unique_ptr<QCoreApplication> EnsureCoreApplication(const std::string& program, bool noHistory) {
    // A null result is no failure: it means that no application is needed or that one already
    // exists.
    if (noHistory || QCoreApplication::instance()) return nullptr;
    return MakeCoreApplication(program);
}

LinkCheckEngine::Fetcher PageFetcherForChecks() {
    return [](const FetchRequest& request) { return Fetch(request); };
}

} // namespace veltrane
