#pragma once

// The options every command and the windows take: the three service hosts and the data
// sources, the latter from the source catalogue.

#include "cli/OptionParser.h"
#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"

#include <string>
#include <vector>

namespace veltrane {

// --search-host, --link-index-host, --pagerank-host HOST[:PORT].
std::vector<OptionSpec> HostOptions(ServiceHosts& hosts);
// Each kind's choice (--authority, --search, --links) and each source's base address
// (--moz-url, ...), as the catalogue lists them.
std::vector<OptionSpec> SourceOptions(ServiceSources& sources);

// The commands' help lines of both.
std::vector<OptionSpec> ProgramOptionsHelp();

// host or host:port made of letters, digits, '-', '.', and a port of 1 to 65535.
bool IsValidHostOption(const std::string& value);

} // namespace veltrane
