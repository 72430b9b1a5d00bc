/*
 * Builds the option entries that fill in service hosts and data sources, and lets environment
 * variables set hosts and addresses through the same callbacks. Each callback checks its value and
 * writes to the caller's struct only when the value passes. ApplyServiceVariables runs such
 * entries over a lookup function, so a variable is held to the same rules as its option. The
 * callbacks refer to the caller's structs, which must outlive the entries.
 */
#include "cli/ProgramOptions.h"

#include "core/SourceCatalogue.h"

#include <cctype>
#include <cstdlib>

namespace veltrane {

namespace {

OptionSpec HostOption(std::string name, std::string& target) {
    OptionSpec option;
    option.names = {name};
    option.takesValue = true;
    option.missingValue = name + " needs a value (host or host:port)";
    option.apply = [name, &target](const std::string& value, std::string& error) {
        if (IsValidHostOption(value))
            target = value;
        else
            error = "not a host or host:port for " + name + ": " + value;
    };
    return option;
}

OptionSpec ChoiceOption(const SourceKindEntry& kind, ServiceSources& sources) {
    OptionSpec option;
    option.names = {std::string(kind.option)};
    option.takesValue = true;
    option.apply = [&kind, &sources](const std::string& value, std::string& error) {
        for (const SourceEntry* source : SourcesOf(kind.kind))
            if (source->name == value) return Choose(sources, kind.kind, source->value);
        error = std::string(kind.option) + " must be " + SourceNamesText(kind.kind) + ", not: " + value;
    };
    return option;
}

OptionSpec AddressOption(const SourceAddress& address, ServiceSources& sources) {
    OptionSpec option;
    option.names = {std::string(address.option)};
    option.takesValue = true;
    option.apply = [&address, &sources](const std::string& value, std::string& error) {
        // NormaliseBaseUrl works on a copy, so the field gets the address as that call leaves it
        // and the error quotes the value as it was given.
        std::string url = value;
        if (NormaliseBaseUrl(url))
            sources.*address.field = url;
        else
            error = std::string(address.option) + " needs an http or https address with a host, not: " + value;
    };
    return option;
}

} // namespace

std::vector<OptionSpec> HostOptions(ServiceHosts& hosts) {
    return {HostOption("--search-host", hosts.search), HostOption("--link-index-host", hosts.linkIndex),
            HostOption("--pagerank-host", hosts.pageRank)};
}

std::vector<OptionSpec> SourceOptions(ServiceSources& sources) {
    std::vector<OptionSpec> options;
    // The callbacks keep references to these kinds and addresses, so the tables they come from
    // must outlive the returned options.
    for (const SourceKindEntry& kind : SourceKinds())
        options.push_back(ChoiceOption(kind, sources));
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses)
            options.push_back(AddressOption(address, sources));
    return options;
}

EnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
}

std::string ApplyServiceVariables(const EnvironmentLookup& environment, ServiceHosts& hosts,
                                  ServiceSources& sources) {
    // The choices of ChoiceOption are left out: a variable can set a host or an address, but not
    // which source is used.
    std::vector<OptionSpec> options = HostOptions(hosts);
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses)
            options.push_back(AddressOption(address, sources));
    for (const OptionSpec& option : options) {
        const std::string variable = OptionVariable(option.names.front());
        const std::optional<std::string> value = environment(variable);
        if (!value) continue;
        // Values taken before a refused one stay written, so after an error the structs may be
        // partly changed.
        std::string error;
        option.apply(*value, error);
        if (!error.empty()) return variable + " (for " + option.names.front() + "): " + error;
    }
    return {};
}

std::vector<OptionSpec> ProgramOptionsHelp() {
    return {HelpOnly({"--search-host, --link-index-host, --pagerank-host HOST[:PORT]",
                      "the services, as for the windows (or VELTRANE_SEARCH_HOST,\n"
                      "VELTRANE_LINK_INDEX_HOST, VELTRANE_PAGERANK_HOST; each --NAME-url\n"
                      "also as VELTRANE_NAME_URL, as source demo.env sets them)"}),
            HelpOnly({"--ca-file PATH", "a CA bundle trusted beside the system's (else VELTRANE_CA_FILE)"}),
            HelpOnly({"", SourceOptionsUsage()})};
}

bool IsValidHostOption(const std::string& value) {
    if (value.empty()) return false;
    // Without a colon, substr(0, npos) is the whole value. "a:b:80" splits at the last colon, and
    // the host "a:b" then fails on its own colon, so a bare IPv6 address is refused too.
    const auto colon = value.rfind(':');
    const std::string host = value.substr(0, colon);
    if (host.empty()) return false;
    // unsigned char matters: std::isalnum is undefined for the negative values a plain char may
    // hold.
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    if (colon == std::string::npos) return true;
    const std::string port = value.substr(colon + 1);
    // At most five characters, all digits, means std::stol below can neither throw nor overflow.
    // "65535" passes; "0" and "65536" fail at the range check.
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    const long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

} // namespace veltrane
