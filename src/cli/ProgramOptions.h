#pragma once

// The options every command and the windows take: the three service hosts and the data
// sources, the latter from the source catalogue.

#include "cli/OptionParser.h"
#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// --search-host, --link-index-host, --pagerank-host HOST[:PORT].
std::vector<OptionSpec> HostOptions(ServiceHosts& hosts);
// Each kind's choice (--authority, --search, --links) and each source's base address
// (--moz-url, ...), as the catalogue lists them.
std::vector<OptionSpec> SourceOptions(ServiceSources& sources);

// Reads an environment variable; nothing when it is unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvironmentLookup ProcessEnvironment();

// Sets each host and base address whose variable (OptionVariable) is set, as its option would (an option
// given later wins). Returns the first refused value's message, naming the variable; empty
// when all were taken.
std::string ApplyServiceVariables(const EnvironmentLookup& environment, ServiceHosts& hosts,
                                  ServiceSources& sources);

// The commands' help lines of both.
std::vector<OptionSpec> ProgramOptionsHelp();

// host or host:port made of letters, digits, '-', '.', and a port of 1 to 65535.
bool IsValidHostOption(const std::string& value);

} // namespace veltrane
